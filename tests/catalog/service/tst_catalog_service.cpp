/*
 * Runs CatalogService through whole synchronisations of M3U and Xtream providers and checks what
 * ends up in its database, what progress it reports and which error texts reach the caller. A test
 * activates a provider first, then prepares or synchronises the catalog, and then reads the tables
 * directly through the service's database. prepareCatalog downloads only when needed and can fall
 * back to an earlier catalog, while syncCatalog reports its failure, so the tests choose between
 * them with care. The remaining tests cover playback addresses, user agents and the guards around
 * the active provider. Expected texts are in Spanish, which init sets before each test.
 */
#include "catalog/service/catalog_service.h"
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/xtream_routes.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

#include <QCoroFuture>
#include <QTest>
#include <SQLiteCpp/Statement.h>

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::FixtureReply;
using vindrel::test::FixtureServer;

namespace {

const QString kProfile = QStringLiteral("default");

// Records each progress report in two lists that share an index, so messages.at(n) belongs with
// fractions.at(n). An empty fraction is a report that gave no share of the work done. The listener
// holds this, so the object must outlive the task it is passed to and must not be moved meanwhile.
struct Progress {
    QStringList messages;
    QList<std::optional<double>> fractions;
    ProgressListener listener() {
        return [this](const CatalogProgress& p) {
            messages << p.message;
            fractions << p.fraction;
        };
    }
};

// Builds an M3U text whose entry names start with the prefix, so that a test can tell from a
// stored name which list it came from. playlist(4, "a") gives "a 0" to "a 3" in groups G0, G1, G2
// and G0 again.
QByteArray playlist(int entries, const QString& prefix) {
    QByteArray out = "#EXTM3U\n";
    for (int i = 0; i < entries; ++i) {
        out += QStringLiteral("#EXTINF:-1 tvg-id=\"%1%2\" group-title=\"G%3\",%1 %2\n")
                   .arg(prefix)
                   .arg(i)
                   .arg(i % 3)
                   .toUtf8();
        out += QStringLiteral("http://127.0.0.1/%1/%2.ts\n").arg(prefix).arg(i).toUtf8();
    }
    return out;
}

// Blocks until the query has run and returns the first column of its first row, so the statement
// must yield a row, as COUNT(*) does. The text is copied into the lambda because the query need
// not run before the call to run returns.
qint64 countRows(CatalogDatabase& db, const char* sql) {
    auto f = db.run([sql = QByteArray(sql)](SQLite::Database& d) {
        SQLite::Statement st(d, sql.constData());
        st.executeStep();
        return st.getColumn(0).getInt64();
    });
    f.waitForFinished();
    return f.result();
}

// Sorted by name so that two snapshots can be compared as lists, whatever order the rows were
// written in.
QStringList streamNames(CatalogDatabase& db) {
    auto f = db.run([](SQLite::Database& d) {
        SQLite::Statement st(d, "SELECT name FROM streams ORDER BY name");
        QStringList names;
        while (st.executeStep())
            names << QString::fromUtf8(st.getColumn(0).getText());
        return names;
    });
    f.waitForFinished();
    return f.result();
}

// Runs the task to its end and turns any exception into the text a user would see. The marker
// returned on success makes a comparison fail with a readable message when an expected error did
// not come.
QString failureText(QCoro::Task<void>&& task) {
    try {
        waitForTask(std::move(task));
    } catch (...) {
        return describeError(std::current_exception());
    }
    return QStringLiteral("<no failure>");
}

CatalogItem makeItem(const QString& id, const QString& name, ContentType type) {
    CatalogItem item;
    item.id = id;
    item.name = name;
    item.content_type = type;
    return item;
}

// A coroutine's arguments live in its frame; a capturing lambda's captures would not.
QCoro::Task<void> prepareAndKeepFailure(CatalogService* service, QString* failure) {
    // Nothing leaves this coroutine as an exception, so a test may start it, go on with other work
    // and later poll the string. The string stays empty if preparing succeeds, and it has to
    // outlive the task.
    try {
        co_await service->prepareCatalog();
    } catch (...) {
        *failure = describeError(std::current_exception());
    }
}

// Calling database() inside a coroutine puts an exception from it into the task, where failureText
// can catch it. Called directly in the argument, it would be thrown before failureText began.
QCoro::Task<void> awaitHasCatalog(CatalogService* service) {
    co_await service->database().hasCatalog();
}

} // namespace

class CatalogServiceTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { appLanguageNotifier().setValue(AppLanguage::es); }

    void m3uWithGuideEndToEnd() {
        fixture::FixtureProvider provider;
        provider.addRoutes(fixture::addAllRoutes);
        provider.start();
        const QString base = QString::fromStdString(provider.baseUrl());
        test::TempDir dir;
        test::FakeClock clock(QDateTime::currentDateTimeUtc());
        CatalogService service(dir.path(), clock);
        // The address sets the size of the generated list, and the 1200 entries asked for here are
        // what the final message and the row count must show.
        const M3uConfig config{
            "Lista", base + "/playlist.m3u?entries=1200&channels=20&guide=self", {}};
        waitForTask(service.activateProvider(config, kProfile));
        Progress progress;
        waitForTask(service.prepareCatalog(progress.listener()));

        QCOMPARE(progress.messages.first(), QStringLiteral("Preparando catálogo local"));
        QCOMPARE(progress.messages.at(1), QStringLiteral("Descargando la lista M3U"));
        QCOMPARE(progress.fractions.at(1), std::optional<double>(0.1));
        QVERIFY(progress.messages.at(2).startsWith(QStringLiteral("Lista M3U: ")));
        // While the list is being read there is a message but no fraction.
        QVERIFY(!progress.fractions.at(2));
        const auto guideAt =
            progress.messages.indexOf(QStringLiteral("Descargando guía de programas"));
        const auto readyAt =
            progress.messages.indexOf(QStringLiteral("Lista M3U preparada (1200 elementos)"));
        // indexOf gives -1 for a missing message, so these two checks also prove that both
        // messages exist, and readyAt can then be used as an index.
        QVERIFY(guideAt > 1);
        QVERIFY(readyAt > guideAt);
        QCOMPARE(progress.fractions.at(readyAt), std::optional<double>(0.95));
        QCOMPARE(progress.messages.last(), QStringLiteral("Catálogo completo y guardado"));
        QCOMPARE(progress.fractions.last(), std::optional<double>(1.0));

        QCOMPARE(countRows(service.database(), "SELECT COUNT(*) FROM streams"), qint64(1200));
        QVERIFY(countRows(service.database(), "SELECT COUNT(*) FROM epg_programs") > 0);
    }

    void freshCatalogIsNotDownloadedAgain() {
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text(playlist(10, "a")));
        test::TempDir dir;
        test::FakeClock clock(QDateTime::currentDateTimeUtc());
        CatalogService service(dir.path(), clock);
        waitForTask(service.activateProvider(M3uConfig{"L", server.url("/list.m3u").toString(), {}},
                                             kProfile));
        waitForTask(service.prepareCatalog());
        QCOMPARE(server.requestCount("/list.m3u"), 1);

        // After 71 hours the catalog is still fresh: a single message and no request. Two more
        // hours make 73, and the next prepareCatalog downloads the list again.
        clock.advance(71LL * 3600 * 1000);
        Progress progress;
        waitForTask(service.prepareCatalog(progress.listener()));
        QCOMPARE(progress.messages, QStringList{QStringLiteral("Catálogo local listo")});
        QCOMPARE(server.requestCount("/list.m3u"), 1);

        clock.advance(2LL * 3600 * 1000);
        waitForTask(service.prepareCatalog());
        QCOMPARE(server.requestCount("/list.m3u"), 2);
    }

    void failedSyncKeepsThePreviousCatalog_data() {
        QTest::addColumn<FixtureReply>("second");
        QTest::addColumn<QString>("direct");
        // The request itself succeeds here; the sync has to fail because the body holds no
        // playable entry.
        QTest::newRow("html page")
            << FixtureReply::text("<html><body>Service down</body></html>")
            << QStringLiteral("La lista M3U no contiene contenido reproducible.");
        // An entry takes at least 68 bytes, so 2000 of them come to over 136000 and the cut at
        // 40000 falls inside the body, after hundreds of complete entries. Those must not be taken
        // for the whole list.
        FixtureReply cut = FixtureReply::text(playlist(2000, "b"));
        cut.closeAfter = 40000;
        QTest::newRow("dropped connection")
            << cut
            << QStringLiteral(
                   "No se pudo conectar con la lista M3U. Revisa la dirección y tu conexión.");
        QTest::newRow("server error")
            << FixtureReply::text("oops", 500)
            << QStringLiteral("La lista M3U no está disponible ahora mismo.");
    }
    void failedSyncKeepsThePreviousCatalog() {
        QFETCH(FixtureReply, second);
        QFETCH(QString, direct);
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text(playlist(30, "a")));
        test::TempDir dir;
        test::FakeClock clock(QDateTime::currentDateTimeUtc());
        CatalogService service(dir.path(), clock);
        waitForTask(service.activateProvider(M3uConfig{"L", server.url("/list.m3u").toString(), {}},
                                             kProfile));
        waitForTask(service.prepareCatalog());
        // The snapshot holds names starting with "a", while the cut list's start with "b", so
        // comparing the names shows a partial replacement that a row count could miss.
        const QStringList before = streamNames(service.database());
        QCOMPARE(before.size(), 30);

        // Takes the place of the first reply for the same path, so the active provider stays the
        // same and only the answer changes.
        server.on("/list.m3u", second);
        // syncCatalog itself reports the failure's text...
        QCOMPARE(failureText(service.syncCatalog()), direct);
        QCOMPARE(streamNames(service.database()), before);
        // ...and preparing falls back to the previous catalog.
        Progress progress;
        // The clock has not moved since the first download, yet the message expected is the one
        // for a fallback, not the one for a fresh catalog. A failed sync therefore leaves the
        // catalog due for another try.
        waitForTask(service.prepareCatalog(progress.listener()));
        QCOMPARE(progress.messages.last(),
                 QStringLiteral("Usando el catálogo anterior; se actualizará más tarde"));
        QCOMPARE(streamNames(service.database()), before);
    }

    // The counterpart of the fallback above: the first download fails, no earlier catalog exists,
    // and prepareCatalog has to pass the error on.
    void failureWithoutPreviousCatalogReachesTheCaller() {
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text("nothing here"));
        test::TempDir dir;
        CatalogService service(dir.path());
        waitForTask(service.activateProvider(M3uConfig{"L", server.url("/list.m3u").toString(), {}},
                                             kProfile));
        QCOMPARE(failureText(service.prepareCatalog()),
                 QStringLiteral("La lista M3U no contiene contenido reproducible."));
    }

    void providerSwitchDuringSyncWritesNothingIntoTheNewFile() {
        FixtureServer server;
        // The body is about 246000 bytes, sent as some 60 chunks of 4096 with 5 ms between them,
        // so it takes around 300 ms. That leaves time to switch provider in the middle of it.
        FixtureReply slow = FixtureReply::text(playlist(3000, "old"));
        slow.chunkSize = 4096;
        slow.chunkDelay = std::chrono::milliseconds(5);
        server.on("/old.m3u", slow);
        server.on("/new.m3u", FixtureReply::text(playlist(7, "new")));
        test::TempDir dir;
        CatalogService service(dir.path());
        waitForTask(service.activateProvider(
            M3uConfig{"Old", server.url("/old.m3u").toString(), {}}, kProfile));

        QString oldFailure;
        // Started but not awaited: the task runs up to its first suspension and goes on whenever
        // the event loop turns. The string is declared before it, so it is destroyed after it.
        auto oldSync = prepareAndKeepFailure(&service, &oldFailure);
        // Switch once the old playlist is under way: its request has reached the server,
        // and its body takes far longer to come than the switch.
        QTRY_VERIFY(server.requestCount("/old.m3u") == 1);
        waitForTask(service.activateProvider(
            M3uConfig{"New", server.url("/new.m3u").toString(), {}}, kProfile));
        // The new provider's catalog is prepared without first waiting for the old sync to end, so
        // the two may overlap.
        waitForTask(service.prepareCatalog());
        // The macro keeps the event loop turning while it waits, which lets the old coroutine
        // resume and notice the switch. Only after that are the names read, so late writes by the
        // old sync would show up.
        QTRY_COMPARE(oldFailure, QStringLiteral("Se ha cambiado de proveedor."));
        const QStringList names = streamNames(service.database());
        QCOMPARE(names.size(), 7);
        for (const auto& n : names)
            QVERIFY2(n.startsWith(u"new"), qPrintable(n));
    }

    void xtreamEndToEnd() {
        fixture::FixtureProvider provider;
        provider.addRoutes([](fixture::FixtureProvider& p) { fixture::addXtreamRoutes(p); });
        // The port is kept because the second provider must later answer at the same address.
        const int port = provider.start();
        test::TempDir dir;
        CatalogService service(dir.path());
        const XtreamConfig config{QStringLiteral("http://127.0.0.1:%1").arg(port), "demo", "demo"};
        waitForTask(service.activateProvider(config, kProfile));
        waitForTask(service.validateActiveSource());
        Progress progress;
        waitForTask(service.prepareCatalog(progress.listener()));
        const QStringList expected{
            "Preparando catálogo local",
            "Descargando canales de TV en directo",
            "canales de TV en directo listo (200 elementos)",
            "Descargando películas",
            "películas listo (500 elementos)",
            "Descargando series",
            "series listo (100 elementos)",
            "Catálogo completo y guardado",
        };
        QCOMPARE(progress.messages, expected);
        // Three downloads share the range evenly: number i, counted from 0, starts at i/3 and ends
        // at (i+1)/3, so films go from 1/3 to 2/3. The comparison is exact, with no tolerance for
        // rounding.
        const QList<std::optional<double>> fractions{0.0,     0.0,     1 / 3.0, 1 / 3.0,
                                                     2 / 3.0, 2 / 3.0, 1.0,     1.0};
        QCOMPARE(progress.fractions, fractions);
        // 200 channels, 500 films and 100 series.
        QCOMPARE(countRows(service.database(), "SELECT COUNT(*) FROM streams"), qint64(800));

        // A later synchronisation whose server sends an HTML page keeps the catalog whole.
        provider.stop();
        // The service is still active on the old address, so the new server has to take over the
        // port, which is why the first one is stopped beforehand.
        fixture::FixtureProvider broken;
        fixture::XtreamFixtureOptions options;
        // Films come second, after the channels have been fetched, so this failure strikes when
        // part of the new data has already been staged.
        options.htmlErrorAction = "get_vod_streams";
        broken.addRoutes(
            [options](fixture::FixtureProvider& p) { fixture::addXtreamRoutes(p, options); });
        QCOMPARE(broken.start(port), port);
        // syncCatalog is called because prepareCatalog would find the catalog just downloaded and
        // ask for nothing.
        QCOMPARE(failureText(service.syncCatalog()),
                 QStringLiteral("Tu proveedor ha enviado datos que no se pueden leer."));
        QCOMPARE(countRows(service.database(), "SELECT COUNT(*) FROM streams"), qint64(800));
        QCOMPARE(countRows(service.database(),
                           "SELECT COUNT(*) FROM streams_staging WHERE content_type = 'live'"),
                 qint64(200)); // left for the next import to clear; never browsed
    }

    void xtreamAccountCheckAndSources() {
        fixture::FixtureProvider provider;
        fixture::XtreamFixtureOptions options;
        options.account = fixture::XtreamFixtureOptions::Account::rejected;
        provider.addRoutes(
            [options](fixture::FixtureProvider& p) { fixture::addXtreamRoutes(p, options); });
        const int port = provider.start();
        test::TempDir dir;
        CatalogService service(dir.path());
        // The address ends in a slash and the password holds characters that matter in a URL. In
        // the path expected below the slash is not doubled, and "p+/&" becomes "p+%2F&": only the
        // inner slash is escaped, since it would otherwise split the path.
        const XtreamConfig config{QStringLiteral("http://127.0.0.1:%1/").arg(port), "demo", "p+/&"};
        waitForTask(service.activateProvider(config, kProfile));
        // The rejected account stops neither the activation above nor the building of addresses
        // below; only the explicit check reports it.
        QCOMPARE(failureText(service.validateActiveSource()),
                 QStringLiteral("Las credenciales Xtream no son válidas."));

        const CatalogItem channel = makeItem("17", "Uno", ContentType::live);
        const PlaybackSource live = service.resolveItemSource(channel);
        QCOMPARE(live.url, QStringLiteral("http://127.0.0.1:%1/live/demo/p+%2F&/17.ts").arg(port));
        QCOMPARE(live.fallback_url,
                 std::optional<QString>(
                     QStringLiteral("http://127.0.0.1:%1/live/demo/p+%2F&/17.m3u8").arg(port)));
        QCOMPARE(live.headers.value("User-Agent"), kVlcUserAgent);
        QCOMPARE(live.alternate_headers->value("User-Agent"), kSmartersUserAgent);

        // The alternate that made a stream play becomes the provider's user agent for good.
        waitForTask(service.rememberWorkingUserAgent(*live.alternate_headers));
        // Activating again shows that the choice is kept with the provider and not just in the
        // current session.
        waitForTask(service.activateProvider(config, kProfile));
        QCOMPARE(service.userAgent(), kSmartersUserAgent);
        // The two user agents have changed places, so there is still a different one to try if the
        // remembered one stops working.
        QCOMPARE(service.resolveItemSource(channel).alternate_headers->value("User-Agent"),
                 kVlcUserAgent);

        const CatalogItem series = makeItem("5", "Serie", ContentType::series);
        try {
            // A series has no stream of its own, so resolving it must throw; reaching QFAIL means
            // that it returned a source.
            service.resolveItemSource(series);
            QFAIL("no failure");
        } catch (const UserFacingError& e) {
            QCOMPARE(e.message(), QStringLiteral("Las series se reproducen por episodio."));
        }
    }

    void m3uSourcesRefuseWhatCannotPlay() {
        test::TempDir dir;
        CatalogService service(dir.path());
        waitForTask(
            service.activateProvider(M3uConfig{"L", "http://127.0.0.1:9/x.m3u", {}}, kProfile));
        // The three items differ only in direct_source: unset, a local file and an http address.
        // Only the last may be resolved, so a playlist cannot make the player open a file on the
        // user's disk.
        const CatalogItem plain = makeItem("m3u_1", "Uno", ContentType::live);
        QVERIFY_THROWS_EXCEPTION(UserFacingError, service.resolveItemSource(plain));
        CatalogItem local = plain;
        local.direct_source = QStringLiteral("file:///etc/passwd");
        QVERIFY_THROWS_EXCEPTION(UserFacingError, service.resolveItemSource(local));
        CatalogItem good = plain;
        good.direct_source = QStringLiteral("http://h/live.ts");
        QCOMPARE(service.resolveItemSource(good).url, QStringLiteral("http://h/live.ts"));
    }

    // Follows one session from no provider through activation to reset. A missing provider or the
    // wrong kind of client is a StateError, while a token from an earlier activation is a
    // UserFacingError.
    void sessionGuards() {
        test::TempDir dir;
        CatalogService service(dir.path());
        QVERIFY_THROWS_EXCEPTION(StateError, service.requireActiveSource());
        QVERIFY_THROWS_EXCEPTION(StateError, service.requireM3uClient());
        waitForTask(
            service.activateProvider(M3uConfig{"L", "http://127.0.0.1:9/x.m3u", {}}, kProfile));
        const ProviderToken token = service.requireActiveSource();
        // Passes by not throwing, which shows that the token is valid until the next activation.
        // Work that awaits can keep such a token and check it afterwards.
        service.expectActiveSource(token);
        QVERIFY_THROWS_EXCEPTION(StateError, service.requireXtreamClient());
        // Activating the same provider again gives a new token.
        waitForTask(
            service.activateProvider(M3uConfig{"L", "http://127.0.0.1:9/x.m3u", {}}, kProfile));
        QVERIFY_THROWS_EXCEPTION(UserFacingError, service.expectActiveSource(token));
        waitForTask(service.reset());
        // A plain try block, because the text is compared as well as the type.
        try {
            service.requireActiveSource();
            QFAIL("no failure");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("No hay ningún proveedor activo."));
        }
        // After the reset the database is out of reach too, and the user gets the general text
        // instead of an internal one.
        QCOMPARE(failureText(awaitHasCatalog(&service)),
                 QStringLiteral("No se pudo completar la operación. Inténtalo de nuevo."));
    }
};

QTEST_GUILESS_MAIN(CatalogServiceTest)
#include "tst_catalog_service.moc"

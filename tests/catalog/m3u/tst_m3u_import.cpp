// Playlist download, background parse, probe and import into a real catalog file, over
// 127.0.0.1.
#include "catalog/database/catalog_database.h"
#include "catalog/m3u/m3u_client.h"
#include "catalog/m3u/m3u_import.h"
#include "common/translation.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/generators.h"
#include "support/catalog_db_support.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <QTest>

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::FixtureReply;
using vindrel::test::result;
using vindrel::test::runTask;
using vindrel::test::scalar;
using vindrel::test::textScalar;

namespace {

// Three entries with different URLs in three groups, so importing this leaves three streams and
// three categories. failedImportKeepsPreviousCatalog uses it as the earlier catalog and relies on
// both counts.
const QByteArray kSmallPlaylist =
    "#EXTM3U\n"
    "#EXTINF:-1 tvg-id=\"a\" group-title=\"News\",A\nhttp://127.0.0.1/a.ts\n"
    "#EXTINF:-1 group-title=\"Cine\",B\nhttp://127.0.0.1/b.mkv\n"
    "#EXTINF:-1 group-title=\"Series\",C\nhttp://127.0.0.1/c.mp4\n";

// Leaving out epg means that no guide is configured, so the playlist header is then the only
// source of a guide address.
M3uConfig configFor(const QString& url, std::optional<QString> epg = std::nullopt) {
    return M3uConfig{QStringLiteral("Fixture"), url, std::move(epg)};
}

// Runs the import to its end and folds the outcome into one string, so a single QCOMPARE covers
// it. Success and unexpected exceptions get texts of their own, which cannot match an expected
// user message and show up in the failure output.
QString userError(QCoro::Task<M3uImportResult> task) {
    try {
        runTask(std::move(task));
    } catch (const UserFacingError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("other failure: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

// Unlike userError(), success gives an empty string here, which is what the accepted rows of
// probe_data() expect. The limit is passed straight to probePlaylist().
QString probeError(M3uClient& client, std::chrono::milliseconds limit = kProbeHeadTimeout) {
    try {
        runTask(client.probePlaylist(limit));
    } catch (const UserFacingError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("other failure: ") + QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

// Qt Test runs the private slots on one object: initTestCase() once, then init() and cleanup()
// around every test function and every data row. The two servers and the directory therefore last
// for the whole run, while the catalog object is new for each row.
class M3uImportTest : public QObject {
    Q_OBJECT

    test::TempDir dir;
    test::FakeClock clock;
    test::FixtureServer server;
    fixture::FixtureProvider provider;
    // Declared last, so it is destroyed before the directory and the clock it was built with, even
    // if cleanup() did not run.
    std::unique_ptr<CatalogDatabase> db;

    // The path and query are appended as they are, so a parameter value with reserved characters
    // must arrive already percent-encoded, as the guide address in backgroundParse() does.
    QString providerUrl(const QString& pathAndQuery) const {
        return QString::fromStdString(provider.baseUrl()) + pathAndQuery;
    }
    // Dereferences db, so it works only between init() and cleanup().
    qint64 rows(const char* sql) { return scalar(*db, sql); }

  private slots:
    void initTestCase() {
        // The expected messages in this class are Spanish literals, so the language has to be set
        // before any test compares one.
        appLanguageNotifier().setValue(AppLanguage::es);
        provider.addRoutes(fixture::addAllRoutes);
        provider.start();
        // Registered once because several tests request it; the other playlists are registered by
        // the test that needs them.
        server.on(QStringLiteral("/small.m3u"), FixtureReply::text(kSmallPlaylist));
    }
    void init() {
        db = std::make_unique<CatalogDatabase>(dir.path(), clock);
        // result() waits until the catalog is open, so a test can query it at once. The tests hand
        // their own config to the import; this one only serves to open the catalog.
        result(db->open(configFor(QStringLiteral("http://127.0.0.1/test")),
                        QStringLiteral("profile")));
    }
    // Without this, init() would construct the next CatalogDatabase while the previous one was
    // still alive on the same directory, because make_unique runs before the old pointer is
    // released.
    void cleanup() { db.reset(); }

    void importsGeneratedPlaylist() {
        // The header and the configuration name different guides on purpose; with equal addresses
        // the precedence check further down would prove nothing.
        const M3uConfig config =
            configFor(providerUrl("/playlist.m3u?entries=1234&groups=7&channels=50&guide=self"),
                      QStringLiteral("http://127.0.0.1:1/configured.xml"));
        QList<CatalogProgress> messages;
        const M3uImportResult r = runTask(
            importM3uPlaylist(*db, config, [&](const CatalogProgress& p) { messages.append(p); }));

        // The three type counts below add up to this total: 988 + 123 + 123 = 1234. No generated
        // entry is lost or merged.
        QCOMPARE(r.entries, 1234);
        QCOMPARE(rows("SELECT COUNT(*) FROM streams WHERE content_type = 'live'"), 988);
        QCOMPARE(rows("SELECT COUNT(*) FROM streams WHERE content_type = 'vod'"), 123);
        QCOMPARE(rows("SELECT COUNT(*) FROM streams WHERE content_type = 'series'"), 123);
        QCOMPARE(rows("SELECT COUNT(*) FROM categories WHERE content_type = 'live'"), 7);
        // A finished import leaves nothing behind in staging.
        QCOMPARE(rows("SELECT COUNT(*) FROM streams_staging"), 0);
        // Entries keep playlist order.
        QCOMPARE(
            textScalar(
                *db,
                "SELECT name FROM streams WHERE content_type = 'live' ORDER BY sort_order LIMIT 1"),
            QStringLiteral("Channel 0, Late HD"));
        // The option after "|" replaces the earlier directive; a directive alone counts too.
        QCOMPARE(
            textScalar(*db, "SELECT user_agent FROM streams WHERE name = 'Channel 0, Late HD'"),
            QStringLiteral("Fixture Agent"));
        QCOMPARE(textScalar(*db, "SELECT user_agent FROM streams WHERE name = 'Channel 7 HD'"),
                 QStringLiteral("FixturePlayer/1.0"));
        // Joins two columns to check them in one query: 3 and 'default' give "3default". In SQL a
        // NULL on either side makes the whole result NULL, so a missing value fails the comparison
        // too.
        QCOMPARE(
            textScalar(
                *db,
                "SELECT catchup_days || catchup_mode FROM streams WHERE name = 'Channel 3 HD'"),
            QStringLiteral("3default"));
        QCOMPARE(
            textScalar(*db, "SELECT extension FROM streams WHERE content_type = 'vod' LIMIT 1"),
            QStringLiteral("mkv"));

        // The header's guide wins over the configured one.
        const QString headerGuide = providerUrl("/guide.xml.gz");
        QCOMPARE(r.guideUrl, std::optional<QString>(headerGuide));
        QCOMPARE(textScalar(*db, "SELECT value FROM metadata WHERE key = 'epg_url'"), headerGuide);

        // One message for the download and one for a full batch of 500 live entries. The 988 live
        // entries fill only one such batch, and the 123 films and 123 series never fill one.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages[0].message, QStringLiteral("Descargando la lista M3U"));
        QCOMPARE(messages[0].fraction, std::optional<double>(0.1));
        // The 500th live entry is the 624th of the playlist.
        QCOMPARE(messages[1].message, QStringLiteral("Lista M3U: 624 elementos"));
        QVERIFY(!messages[1].fraction);
        // Called directly, since this closing text is not among the messages the import itself
        // sent.
        QCOMPARE(m3uReadyProgress(1234).message,
                 QStringLiteral("Lista M3U preparada (1234 elementos)"));
    }

    // An empty configured cell stands for no configured guide, and an empty expected cell for no
    // guide at all.
    void guideUrlChoice_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("expected");
        QTest::newRow("configured when the header has none")
            << QByteArray("#EXTM3U") << "http://127.0.0.1:1/c.xml"
            << "http://127.0.0.1:1/c.xml";
        QTest::newRow("blank header attribute does not hide the configured one")
            << QByteArray("#EXTM3U url-tvg=\" \"") << "http://127.0.0.1:1/c.xml"
            << "http://127.0.0.1:1/c.xml";
        QTest::newRow("first of several")
            << QByteArray("#EXTM3U x-tvg-url=\"http://g/1.xml,http://g/2.xml\"") << ""
            << "http://g/1.xml";
        QTest::newRow("none at all") << QByteArray("#EXTM3U") << ""
                                     << "";
    }
    void guideUrlChoice() {
        QFETCH(QByteArray, header);
        QFETCH(QString, configured);
        QFETCH(QString, expected);
        // Replaces the route for every row. The one entry after the header is needed because a
        // playlist with nothing playable is refused before any guide could be compared.
        server.on(QStringLiteral("/guided.m3u"),
                  FixtureReply::text(header + "\n#EXTINF:-1,A\nhttp://127.0.0.1/a.ts\n"));
        // Turns the empty cell into nullopt, so the import sees a guide that is absent and not one
        // that is blank.
        const M3uImportResult r = runTask(importM3uPlaylist(
            *db,
            configFor(server.baseUrl() + QStringLiteral("/guided.m3u"),
                      configured.isEmpty() ? std::nullopt : std::optional<QString>(configured))));
        QCOMPARE(r.guideUrl.value_or(QString()), expected);
        QCOMPARE(textScalar(*db, "SELECT value FROM metadata WHERE key = 'epg_url'"), expected);
    }

    // Each row makes the import fail in a different way, and each time the catalog from the
    // previous import must survive unchanged. The expected text also shows that the right failure
    // was reached.
    void failedImportKeepsPreviousCatalog_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("providerChanges");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing playable")
            << "/empty.m3u" << false << "La lista M3U no contiene contenido reproducible.";
        QTest::newRow("status 404")
            << "/missing.m3u" << false << "La lista M3U no está disponible ahora mismo.";
        QTest::newRow("connection cut after several batches")
            << "/cut.m3u" << false
            << "No se pudo conectar con la lista M3U. Revisa la dirección y tu conexión.";
        QTest::newRow("provider changed") << "/big.m3u" << true << "Se ha cambiado de proveedor.";
    }
    void failedImportKeepsPreviousCatalog() {
        QFETCH(QString, path);
        QFETCH(bool, providerChanges);
        QFETCH(QString, expected);
        fixture::PlaylistOptions big;
        // Large enough that batches are already written when the connection drops or the provider
        // check throws.
        big.entries = 4000;
        const QByteArray bigBody =
            QByteArray::fromStdString(fixture::generateAll(*fixture::playlistGenerator(big)));
        server.on(QStringLiteral("/empty.m3u"),
                  FixtureReply::text("#EXTM3U\n#EXTINF:-1,A\nnot a url\n"));
        server.on(QStringLiteral("/missing.m3u"), FixtureReply::text("gone", 404));
        FixtureReply cut = FixtureReply::text(bigBody);
        // Closes the connection after three quarters of the body, so roughly 3,000 of the 4,000
        // entries arrive and the failure comes in the middle of the import.
        cut.closeAfter = bigBody.size() * 3 / 4;
        server.on(QStringLiteral("/cut.m3u"), cut);
        server.on(QStringLiteral("/big.m3u"), FixtureReply::text(bigBody));

        runTask(importM3uPlaylist(*db, configFor(server.baseUrl() + QStringLiteral("/small.m3u"))));
        // The inner ORDER BY fixes the order of the ids, so the two strings can be compared.
        // Comparing ids also catches rows that were swapped for others while the count stayed the
        // same.
        const QString before =
            textScalar(*db, "SELECT group_concat(id) FROM (SELECT id FROM streams ORDER BY id)");
        QCOMPARE(rows("SELECT COUNT(*) FROM streams"), 3);

        int checks = 0;
        ProviderStillActive check;
        if (providerChanges) {
            // The first two calls return and the third throws, so the change of provider is
            // noticed after the import has started. Capturing checks by reference is fine because
            // userError() finishes the task before this function returns.
            check = [&checks] {
                if (++checks > 2)
                    throw UserFacingError(
                        translate(QStringLiteral("Se ha cambiado de proveedor.")));
            };
        }
        QCOMPARE(userError(importM3uPlaylist(*db, configFor(server.baseUrl() + path), {}, check)),
                 expected);
        QCOMPARE(
            textScalar(*db, "SELECT group_concat(id) FROM (SELECT id FROM streams ORDER BY id)"),
            before);
        QCOMPARE(rows("SELECT COUNT(*) FROM categories"), 3);
        // The next import clears whatever staging rows the failed one left.
        runTask(importM3uPlaylist(*db, configFor(server.baseUrl() + QStringLiteral("/small.m3u"))));
        QCOMPARE(rows("SELECT COUNT(*) FROM streams"), 3);
    }

    // A row is identified by group and URL line. First and Second share both, so the later one
    // replaces the earlier; Third has the same URL in another group and keeps its own row. The
    // result still counts all three entries read, against two rows stored.
    void duplicateEntriesKeepOneRow() {
        server.on(
            QStringLiteral("/dup.m3u"),
            FixtureReply::text("#EXTINF:-1 group-title=\"G\",First\nhttp://127.0.0.1/same.ts\n"
                               "#EXTINF:-1 group-title=\"G\",Second\nhttp://127.0.0.1/same.ts\n"
                               "#EXTINF:-1 group-title=\"H\",Third\nhttp://127.0.0.1/same.ts\n"));
        const M3uImportResult r = runTask(
            importM3uPlaylist(*db, configFor(server.baseUrl() + QStringLiteral("/dup.m3u"))));
        QCOMPARE(r.entries, 3);
        QCOMPARE(rows("SELECT COUNT(*) FROM streams"), 2);
        QCOMPARE(textScalar(*db, "SELECT name FROM streams WHERE category_id = (SELECT id FROM "
                                 "categories WHERE name = 'G')"),
                 QStringLiteral("Second"));
    }

    void backgroundParse() {
        const PlaylistResult r = result(fetchPlaylistInBackground(configFor(
            providerUrl("/playlist.m3u?entries=300&guide=http%3A%2F%2Fg%2Fa.xml&crlf=1&bom=1"))));
        QCOMPARE(r.entries.size(), 300);
        QCOMPARE(r.guideUrl, std::optional<QString>(QStringLiteral("http://g/a.xml")));
        QCOMPARE(r.entries[1].title, QStringLiteral("Channel 1 HD"));
        QCOMPARE(r.entries[1].tvg_id, std::optional<QString>(QStringLiteral("ch1")));
    }

    // An empty expected text means that the probe accepts the playlist. The path "ftp" is a marker
    // that probe() exchanges for a complete ftp address.
    void probe_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("playlist") << "/small.m3u"
                                  << "";
        // The probe accepts the header in lower case, although the parser takes a lower-case
        // #extinf for an ordinary directive.
        QTest::newRow("lower-case directive") << "/lower.m3u"
                                              << "";
        QTest::newRow("directive split across chunks") << "/split.m3u"
                                                       << "";
        QTest::newRow("html page") << "/page.html"
                                   << "La URL no parece una lista M3U válida.";
        QTest::newRow("large text stops early") << "/large.txt"
                                                << "La URL no parece una lista M3U válida.";
        QTest::newRow("not found") << "/nothing"
                                   << "La lista M3U no está disponible ahora mismo.";
        QTest::newRow("not a web address") << "ftp"
                                           << "La dirección de la lista M3U no es válida.";
    }
    void probe() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        server.on(QStringLiteral("/lower.m3u"),
                  FixtureReply::text("#extm3u\n#extinf:-1,x\nhttp://127.0.0.1/x\n"));
        FixtureReply split = FixtureReply::text("#EXTM3U\n#EXTINF:-1,x\nhttp://127.0.0.1/x\n");
        // With pieces of three bytes the header arrives as "#EX", "TM3" and "U" plus what follows,
        // so the probe has to join pieces before it decides.
        split.chunkSize = 3;
        split.chunkDelay = std::chrono::milliseconds(1);
        server.on(QStringLiteral("/split.m3u"), split);
        server.on(QStringLiteral("/page.html"),
                  FixtureReply::text("<html><body>" + QByteArray(300000, 'x') + "</body></html>"));
        // Stalls after 300,000 bytes: the probe must have given up before.
        FixtureReply large = FixtureReply::text(QByteArray(2000000, 'a'));
        large.stallAfter = 300000;
        server.on(QStringLiteral("/large.txt"), large);
        const QString url =
            path == u"ftp" ? QStringLiteral("ftp://127.0.0.1/list.m3u") : server.baseUrl() + path;
        M3uClient client(configFor(url));
        QCOMPARE(probeError(client), expected);
    }
};

// Runs with a QCoreApplication, which gives the network code an event loop without needing a
// display. The moc include has to follow the class because Q_OBJECT is used in a source file.
QTEST_GUILESS_MAIN(M3uImportTest)
#include "tst_m3u_import.moc"

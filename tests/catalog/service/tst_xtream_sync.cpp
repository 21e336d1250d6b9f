// An Xtream Codes provider activated and synchronised by the catalog service against the local
// Xtream server: account check, progress messages, categories and streams stored.
#include "catalog/database/catalog_database.h"
#include "catalog/service/catalog_service.h"
#include "common/await_task.h"
#include "common/errors.h"
#include "common/translation.h"
#include "fixture_provider/xtream_routes.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

#include <QTest>
#include <SQLiteCpp/SQLiteCpp.h>
#include <atomic>
#include <chrono>
#include <httplib.h>
#include <thread>

using namespace vindrel;
using namespace vindrel::catalog;
using namespace vindrel::fixture;

namespace {

// Counts rows through the database's own job queue and blocks for the answer. The SQL is copied
// into the job, so the job doesn't depend on the caller's pointer. COUNT(*) yields exactly one
// row, so a single step is enough before reading column 0.
qint64 countRows(CatalogDatabase& db, const char* sql) {
    auto f = db.run([sql = QByteArray(sql)](SQLite::Database& d) {
        SQLite::Statement st(d, sql.constData());
        st.executeStep();
        return st.getColumn(0).getInt64();
    });
    f.waitForFinished();
    return f.result();
}

} // namespace

// Each test starts its own local server and a service over a temporary folder, so no catalog data
// passes from one test to the next. The provider must be activated before the catalog is prepared
// or the account is checked, since both work on the active one.
class XtreamSyncTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs before each test, because the progress and error texts are compared in Spanish.
    void init() { appLanguageNotifier().setValue(AppLanguage::es); }

    void xtreamCatalogEndToEnd() {
        XtreamFixtureOptions o;
        o.liveStreams = 120;
        o.vodStreams = 1200; // more than two slices of 500
        o.series = 30;
        o.categoriesPerType = 4;
        FixtureProvider provider;
        provider.addRoutes([o](FixtureProvider& p) { addXtreamRoutes(p, o); });
        provider.start();
        // Declared before the service so that it is destroyed after it, and the folder is still
        // there while the service closes.
        test::TempDir dir;
        test::FakeClock clock(QDateTime::currentDateTimeUtc());
        CatalogService service(dir.path(), clock);
        const XtreamConfig config{QString::fromStdString(provider.baseUrl()),
                                  QStringLiteral("demo"), QStringLiteral("demo")};
        waitForTask(service.activateProvider(config, QStringLiteral("default")));

        QStringList messages;
        QList<std::optional<double>> fractions;
        // The callback writes to locals by reference, which holds because the task is awaited
        // before they are read.
        waitForTask(service.prepareCatalog([&](const CatalogProgress& p) {
            messages << p.message;
            fractions << p.fraction;
        }));
        // Fixes the order of the import as well as the words: live channels, then films, then
        // series, each with a start line and a line with its total.
        const QStringList expected = {
            QStringLiteral("Preparando catálogo local"),
            QStringLiteral("Descargando canales de TV en directo"),
            QStringLiteral("canales de TV en directo listo (120 elementos)"),
            QStringLiteral("Descargando películas"),
            QStringLiteral("películas listo (1200 elementos)"),
            QStringLiteral("Descargando series"),
            QStringLiteral("series listo (30 elementos)"),
            QStringLiteral("Catálogo completo y guardado")};
        QCOMPARE(messages, expected);
        // Index 4 is the message that films are done, so two of the three content types are
        // complete and the fraction is 2/3.
        QCOMPARE(fractions.at(4), std::optional<double>(2.0 / 3.0));
        // 120 channels + 1200 films + 30 series = 1350 rows, so no slice was lost or stored twice.
        // The categories are 4 for each of 3 types = 12.
        QCOMPARE(countRows(service.database(), "SELECT COUNT(*) FROM streams"), qint64(1350));
        QCOMPARE(countRows(service.database(), "SELECT COUNT(*) FROM categories"), qint64(12));

        // The item is built by hand, not read from the database: address, user and password come
        // from the active provider, and the item gives the type and the id.
        CatalogItem channel;
        channel.id = QStringLiteral("1000");
        channel.name = QStringLiteral("Canal 0 HD");
        channel.content_type = ContentType::live;
        const PlaybackSource source = service.resolveItemSource(channel);
        QCOMPARE(source.url, QString::fromStdString(provider.baseUrl()) +
                                 QStringLiteral("/live/demo/demo/1000.ts"));
    }

    // Activation accepts a wrong password without complaint; only validateActiveSource asks the
    // server. That is why the second activation stands outside the try block.
    void accountValidation() {
        FixtureProvider provider;
        provider.addRoutes([](FixtureProvider& p) { addXtreamRoutes(p); });
        provider.start();
        test::TempDir dir;
        CatalogService service(dir.path());
        const QString base = QString::fromStdString(provider.baseUrl());
        waitForTask(service.activateProvider(
            XtreamConfig{base, QStringLiteral("demo"), QStringLiteral("demo")},
            QStringLiteral("default")));
        waitForTask(service.validateActiveSource());

        waitForTask(service.activateProvider(
            XtreamConfig{base, QStringLiteral("demo"), QStringLiteral("wrong")},
            QStringLiteral("default")));
        // Only a user-facing error is caught, so a failure of another type escapes and fails the
        // test.
        try {
            waitForTask(service.validateActiveSource());
            QFAIL("wrong credentials must be refused");
        } catch (const UserFacingError& e) {
            QCOMPARE(e.message(), QStringLiteral("Las credenciales Xtream no son válidas."));
        }
    }
    // When the categories fail, the stream list already downloading on a worker is awaited
    // before the import fails: a worker left running outlived the command-line tool's exit
    // and held it for the request's whole time limit.
    void failedCategoriesEndAfterTheStreamDownload() {
        XtreamFixtureOptions o;
        // The live categories request is answered with an HTML page in place of JSON, which makes
        // that half of the import fail while the stream list is still under way.
        o.htmlErrorAction = "get_live_categories";
        FixtureProvider provider;
        // Atomic because the server sets it on its own thread and the test reads it from another.
        std::atomic_bool streamsAnswered = false;
        provider.addRoutes([o](FixtureProvider& p) { addXtreamRoutes(p, o); });
        provider.server().set_pre_routing_handler(
            [&streamsAnswered](const httplib::Request& request, httplib::Response&) {
                if (request.get_param_value("action") == "get_live_streams") {
                    // Long enough for the failed categories to come back first.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    // Set after the sleep, so a true value means the full 300 ms had passed, not
                    // just that the request had arrived.
                    streamsAnswered = true;
                }
                // Unhandled passes the request on to the normal routes, so this handler delays and
                // records but doesn't change an answer.
                return httplib::Server::HandlerResponse::Unhandled;
            });
        provider.start();
        test::TempDir dir;
        CatalogService service(dir.path());
        waitForTask(
            service.activateProvider(XtreamConfig{QString::fromStdString(provider.baseUrl()),
                                                  QStringLiteral("demo"), QStringLiteral("demo")},
                                     QStringLiteral("default")));
        try {
            waitForTask(service.prepareCatalog({}));
            QFAIL("an HTML page for the categories must fail the import");
        } catch (const UserFacingError&) {
        }
        // If the import had failed as soon as the categories came back, the sleep would still be
        // running and this would read false.
        QVERIFY(streamsAnswered);
    }
};

QTEST_GUILESS_MAIN(XtreamSyncTest)
#include "tst_xtream_sync.moc"

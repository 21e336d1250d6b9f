// Xtream categories and stream lists against the local Xtream server of tools/fixture_provider,
// with the quirks of real servers, and the background stream-list worker.
#include "catalog/xtream/xtream_client.h"
#include "common/await_task.h"
#include "common/translation.h"
#include "fixture_provider/xtream_routes.h"
#include "support/local_xtream.h"

#include <QTest>
#include <QThread>

using namespace vindrel;
using namespace vindrel::catalog;
using namespace vindrel::fixture;

namespace {

// What the user reads when an answer cannot be decoded. The comparison is exact, so a change to
// the translation has to be made here as well.
const QString kUnreadable = QStringLiteral("Tu proveedor ha enviado datos que no se pueden leer.");
const QString kRejected =
    QStringLiteral("Tu proveedor ha rechazado el acceso. Revisa el usuario y la contraseña.");

using Server = vindrel::test::LocalXtream;

// Runs a task and returns the text a user would see. Any other exception is marked "unexpected: ",
// so an internal error that escapes untranslated cannot match an expected message.
template <class T> QString userError(QCoro::Task<T> task) {
    try {
        waitForTask(std::move(task));
    } catch (const UserFacingError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("unexpected: ") + QString::fromUtf8(e.what());
    }
    return QStringLiteral("no failure");
}

// Comparing the ids as one list checks the order, the dropped entries and the count at once.
QStringList ids(const QList<CatalogItem>& items) {
    QStringList out;
    for (const CatalogItem& i : items)
        out << i.id;
    return out;
}

} // namespace

// Each test sets up its own server and client, so none depends on another. Fixed answers in the
// options bring in the odd shapes; the tests without them check the lists the local server
// generates. The last test goes through the background worker instead of a client.
class XtreamListsTest : public QObject {
    Q_OBJECT
  private slots:
    // "Sin nombre" and the two error texts above are Spanish, so the language must be set before
    // any list is fetched.
    void initTestCase() { appLanguageNotifier().setValue(AppLanguage::es); }

    void categories_data() {
        QTest::addColumn<bool>("asObject");
        QTest::newRow("list") << false;
        // A list and an object with numbered keys have to give the same result, so both rows share
        // one set of checks.
        QTest::newRow("object keyed 1, 2, 10, 11, 12") << true;
    }
    void categories() {
        QFETCH(bool, asObject);
        XtreamFixtureOptions o;
        // Twelve entries make a wrong order visible: ids 1 to 12 sorted as text would put "7" at
        // index 9 and "8" at index 10.
        o.categoriesPerType = 12;
        o.categoriesAsObject = asObject;
        Server server(o);
        XtreamClient client(server.config());
        const QList<CatalogCategory> vod = waitForTask(client.fetchCategories(ContentType::vod));
        QCOMPARE(vod.size(), 12);
        // Document order, not the keys' text order.
        QCOMPARE(vod[9].id, QStringLiteral("10"));
        QCOMPARE(vod[10].id, QStringLiteral("11"));
        QCOMPARE(vod[0].name, QStringLiteral("Cine 1"));
        QCOMPARE(waitForTask(client.fetchCategories(ContentType::series))[1].name,
                 QStringLiteral("Series 2"));
    }

    void categoryEdgeCases() {
        XtreamFixtureOptions o;
        // Three cases in one answer: an empty name gets a placeholder, an id that is no number
        // drops its entry, and the number 4.0 becomes the id "4" while its name loses the blanks
        // around it.
        o.answers["get_live_categories"] =
            "[{\"category_id\":\"12\",\"category_name\":\"\"},{\"category_id\":\"abc\","
            "\"category_name\":\"Dropped\"},{\"category_id\":4.0,\"category_name\":\" Deportes "
            "\"}]";
        Server server(o);
        XtreamClient client(server.config());
        const QList<CatalogCategory> live = waitForTask(client.fetchCategories(ContentType::live));
        // Only the "abc" entry is gone; one bad entry must not cost the rest of the list.
        QCOMPARE(live.size(), 2);
        QCOMPARE(live[0].id, QStringLiteral("12"));
        QCOMPARE(live[0].name, QStringLiteral("Sin nombre"));
        QCOMPARE(live[1].id, QStringLiteral("4"));
        QCOMPARE(live[1].name, QStringLiteral("Deportes"));
    }

    void liveStreams() {
        Server server;
        XtreamClient client(server.config());
        const QList<CatalogItem> live = waitForTask(client.fetchLiveStreams());
        QCOMPARE(live.size(), 200);
        const CatalogItem& first = live[0];
        QCOMPARE(first.id, QStringLiteral("1000"));
        QCOMPARE(first.name, QStringLiteral("Canal 0 HD"));
        QCOMPARE(first.content_type, ContentType::live);
        QCOMPARE(first.tvg_id, QStringLiteral("ch0"));
        // Ids are plain text in the catalog, whatever type the server sends.
        QCOMPARE(first.category_id, QStringLiteral("1"));
        QVERIFY(first.archive_enabled); // tv_archive "1"
        QCOMPARE(first.archive_duration_days, 3);
        // Only the end is compared, because the address in front of it varies with the server.
        QVERIFY(first.icon->endsWith(QStringLiteral("/logos/ch0.png")));
        QVERIFY(!live[1].archive_enabled);
        // A channel without a usable name stays in the list under the placeholder, so it can still
        // be chosen.
        QCOMPARE(live[49].name, QStringLiteral("Sin nombre"));
    }

    void vodStreams() {
        Server server;
        XtreamClient client(server.config());
        const QList<CatalogItem> vod = waitForTask(client.fetchVodStreams());
        QCOMPARE(vod.size(), 500);
        QCOMPARE(vod[0].id, QStringLiteral("100000"));
        QCOMPARE(vod[0].name, QString::fromUtf8("Película 0 (1970)"));
        // Numbers and texts end in the same form with one decimal, so 0 becomes "0.0" and stays
        // distinct from a missing rating.
        QCOMPARE(vod[0].rating, QStringLiteral("0.0")); // sent as the number 0
        QCOMPARE(vod[1].rating, QStringLiteral("2.1")); // sent as the text "2.1"
        QCOMPARE(vod[0].extension, QStringLiteral("mp4"));
        QCOMPARE(vod[1].extension, QStringLiteral("mkv"));
        QCOMPARE(vod[0].direct_source, std::nullopt);
    }

    void seriesList() {
        Server server;
        XtreamClient client(server.config());
        const QList<CatalogItem> series = waitForTask(client.fetchSeries());
        QCOMPARE(series.size(), 100);
        QCOMPARE(series[0].id, QStringLiteral("5000"));
        QCOMPARE(series[0].rating, QStringLiteral("8.0"));
        // The run time of a series is passed on without a unit, unlike the "45 min" of an episode.
        QCOMPARE(series[0].runtime, QStringLiteral("45"));
        QCOMPARE(series[0].description, QStringLiteral("Temporadas de prueba."));
        QVERIFY(series[0].icon->endsWith(QStringLiteral("/covers/serie0.jpg")));
        // Without a cover the first backdrop is the icon.
        QVERIFY(series[4].icon->endsWith(QStringLiteral("/backdrops/serie4.jpg")));
    }

    void itemEdgeCases() {
        XtreamFixtureOptions o;
        // The first entry has no name, so its title is used; the id 12.9 is cut to 12, the
        // extension is trimmed and the rating 8 becomes "8.0". The second has no id and is
        // dropped. In the third a name made of one blank counts as missing.
        o.answers["get_vod_streams"] =
            "[{\"stream_id\":12.9,\"title\":\"Only title\",\"container_extension\":\" mkv \","
            "\"rating\":8},{\"name\":\"No id\"},{\"stream_id\":\"7\",\"name\":\" \"}]";
        o.answers["get_series"] = "[{\"series_id\":3,\"name\":\"S\",\"backdrop_path\":[\"\","
                                  "\"b.jpg\"]}]";
        // The outer keys are only positions: the ids 5 and 6 must come from stream_id, not from
        // "1" and "2".
        o.answers["get_live_streams"] = "{\"1\":{\"stream_id\":5,\"tv_archive\":\"1\"},"
                                        "\"2\":{\"stream_id\":6}}";
        Server server(o);
        XtreamClient client(server.config());
        const QList<CatalogItem> vod = waitForTask(client.fetchVodStreams());
        // Two of three entries remain, in the order they were sent.
        QCOMPARE(ids(vod), QStringList({QStringLiteral("12"), QStringLiteral("7")}));
        QCOMPARE(vod[0].name, QStringLiteral("Only title"));
        QCOMPARE(vod[0].extension, QStringLiteral("mkv"));
        QCOMPARE(vod[0].rating, QStringLiteral("8.0"));
        QCOMPARE(vod[1].name, QStringLiteral("Sin nombre"));

        const QList<CatalogItem> series = waitForTask(client.fetchSeries());
        // The first backdrop is an empty text, so the series has no icon even though "b.jpg"
        // follows it.
        QCOMPARE(series[0].icon, std::nullopt); // only the first backdrop is tried

        const QList<CatalogItem> live = waitForTask(client.fetchLiveStreams());
        QCOMPARE(ids(live), QStringList({QStringLiteral("5"), QStringLiteral("6")}));
        QCOMPARE(live[0].name, QStringLiteral("Sin nombre"));
        QVERIFY(live[0].archive_enabled);
    }

    // A "\u0000" escape is no character of a text: dropped, and a text of nothing else is
    // no text.
    void nulEscapesAreDropped() {
        XtreamFixtureOptions o;
        o.answers["get_live_streams"] = R"([{"stream_id":5,"name":"Can\u0000al","epg_channel_id":)"
                                        R"("\u0000","stream_icon":"http://h/\u0000a.png"}])";
        o.answers["get_live_categories"] = R"([{"category_id":1,"category_name":"\u0000TV"}])";
        Server server(o);
        XtreamClient client(server.config());
        const QList<CatalogItem> live = waitForTask(client.fetchLiveStreams());
        QCOMPARE(live.size(), 1);
        QCOMPARE(live[0].name, QStringLiteral("Canal"));
        // The guide id held nothing but the escape, so it becomes absent rather than an empty text
        // that could match something.
        QCOMPARE(live[0].tvg_id, std::nullopt);
        // Only the NUL is removed; the address on both sides of it closes up.
        QCOMPARE(live[0].icon, QStringLiteral("http://h/a.png"));
        const QList<CatalogCategory> categories =
            waitForTask(client.fetchCategories(ContentType::live));
        QCOMPARE(categories.size(), 1);
        QCOMPARE(categories[0].name, QStringLiteral("TV"));
    }

    void answersThatAreNoList_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("body");
        // An empty body in this table means the HTML page of the local server, which the test
        // turns on for that action.
        QTest::newRow("HTML page") << "get_live_streams" << QByteArray();
        // Lists may come as objects, so an error object could be mistaken for one without usable
        // entries. It has to fail, or the user would see an empty catalog with no reason given.
        QTest::newRow("error object")
            << "get_vod_streams" << QByteArray("{\"user_info\":{\"auth\":0},\"error\":\"x\"}");
        // Valid JSON alone is not enough: a bare text is neither a list nor an object.
        QTest::newRow("bare text") << "get_series" << QByteArray("\"busy\"");
        QTest::newRow("categories as HTML") << "get_vod_categories" << QByteArray();
    }
    void answersThatAreNoList() {
        QFETCH(QString, action);
        QFETCH(QByteArray, body);
        XtreamFixtureOptions o;
        if (body.isEmpty())
            o.htmlErrorAction = action.toStdString();
        else
            o.answers[action.toStdString()] = body.toStdString();
        Server server(o);
        XtreamClient client(server.config());
        // Every action has to lead to the fetch that sends it. A new row with another action needs
        // its own branch, since anything unlisted falls through to fetchSeries.
        if (action == u"get_vod_categories")
            QCOMPARE(userError(client.fetchCategories(ContentType::vod)), kUnreadable);
        else if (action == u"get_live_streams")
            QCOMPARE(userError(client.fetchLiveStreams()), kUnreadable);
        else if (action == u"get_vod_streams")
            QCOMPARE(userError(client.fetchVodStreams()), kUnreadable);
        else
            QCOMPARE(userError(client.fetchSeries()), kUnreadable);
    }

    void emptyListsStayEmpty() {
        XtreamFixtureOptions o;
        // The counterpart of the failing answers above: an empty list and an empty object are both
        // proper answers and must not raise an error.
        o.answers["get_vod_streams"] = "[]";
        o.answers["get_series"] = "{}";
        Server server(o);
        XtreamClient client(server.config());
        QCOMPARE(waitForTask(client.fetchVodStreams()).size(), 0);
        QCOMPARE(waitForTask(client.fetchSeries()).size(), 0);
    }

    void streamsInBackground() {
        XtreamFixtureOptions o;
        o.vodStreams = 3000; // several hundred KB: decoded inside the worker
        Server server(o);
        QFuture<QList<CatalogItem>> job =
            fetchStreamsInBackground(server.config(), ContentType::vod);
        // result() blocks this thread without running its event loop, so neither the worker nor
        // the local server may depend on that loop.
        const QList<CatalogItem> items = job.result();
        QCOMPARE(items.size(), 3000);
        // The ids start at 100000, so the last of 3000 entries is 100000 + 2999 = 102999.
        QCOMPARE(items.last().id, QStringLiteral("102999"));

        // The invalid address must not throw from this call; the failure travels in the future.
        QFuture<QList<CatalogItem>> noServer =
            fetchStreamsInBackground(XtreamConfig{QStringLiteral("http://exa mple"),
                                                  QStringLiteral("u"), QStringLiteral("p")},
                                     ContentType::series);
        // waitForFinished rethrows what the worker stored. The caller gets a UserFacingError here,
        // whereas building a client with such an address directly throws a FormatError.
        QVERIFY_THROWS_EXCEPTION(UserFacingError, noServer.waitForFinished());

        // Same server, wrong password: the rejection has to reach the user as its own message, not
        // as unreadable data.
        QFuture<QList<CatalogItem>> refused =
            fetchStreamsInBackground(server.config(QStringLiteral("wrong")), ContentType::live);
        try {
            refused.waitForFinished();
            QFAIL("a rejected account must fail");
        } catch (const UserFacingError& e) {
            QCOMPARE(e.message(), kRejected);
        }
    }
};

QTEST_GUILESS_MAIN(XtreamListsTest)
#include "tst_xtream_lists.moc"

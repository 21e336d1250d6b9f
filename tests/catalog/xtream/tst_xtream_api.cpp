// Xtream Codes URLs: server normalisation, endpoints, request URIs, redaction, stream and
// timeshift URLs, and the status and UTF-8 rules of a request.
#include "catalog/xtream/xtream_client.h"
#include "common/await_task.h"
#include "support/fixture_server.h"

#include <QTest>

using namespace vindrel;
using namespace vindrel::catalog;
using namespace vindrel::test;

namespace {

// Compares URLs in their wire form: spaces and accented letters stay percent-encoded, so the
// expected strings below pin the exact characters a server receives.
QString encoded(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

XtreamConfig config(const QString& server, const QString& user, const QString& password) {
    return XtreamConfig{server, user, password};
}

// Turns the outcome of a task into one text, so a single QCOMPARE checks both the exception type
// and its message. The handler for std::exception comes last, because the specific types need
// their own prefix. Anything not derived from std::exception passes through to the test runner.
template <class T> QString failureOf(QCoro::Task<T> task) {
    try {
        waitForTask(std::move(task));
    } catch (const RequestException& e) {
        return QStringLiteral("RequestException: ") + e.message();
    } catch (const FormatError&) {
        // The message is dropped here, so a comparison with "FormatError" pins the type only.
        return QStringLiteral("FormatError");
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    // A task that succeeds yields a text that none of the expected failures equals, so an
    // unexpected success shows up as a readable mismatch.
    return QStringLiteral("no failure");
}

} // namespace

// Qt Test runs the private slots in order and feeds each `_data` table to the slot of the same
// name. The class has no fields, so no test relies on one that ran before it. The URL tests work
// on plain values; the last two start a FixtureServer to see what is really sent.
class XtreamApiTest : public QObject {
    Q_OBJECT
  private slots:
    void serverUrls_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("host and port with blanks") << " 10.0.0.7:8080/ "
                                                   << "http://10.0.0.7:8080";
        // Only the script name is cut. The directory "/panel" must survive, because the endpoints
        // are built below it.
        QTest::newRow("panel path") << "https://tv.example.com/panel/player_api.php"
                                    << "https://tv.example.com/panel";
        QTest::newRow("get.php with query")
            << "http://tv.example.com:8000/get.php?username=a&type=m3u"
            << "http://tv.example.com:8000";
        // Host names ignore case and 80 is the default port of http, so both spellings name one
        // server and reduce to the same text.
        QTest::newRow("default port dropped") << "http://TV.example.com:80/"
                                              << "http://tv.example.com";
    }
    void serverUrls() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(normalizeServerUrl(input), expected);
    }

    void schemeInCapitalsGetsAPrefix() {
        QVERIFY(normalizeServerUrl(QStringLiteral("HTTP://tv.example.com"))
                    .startsWith(QStringLiteral("http://http")));
    }

    void endpoints() {
        // A space, an accented letter and an ampersand are chosen because query and path encode
        // them differently.
        const XtreamEndpoints e =
            buildXtreamEndpoints(QStringLiteral("http://tv.example.com/panel"),
                                 QStringLiteral("ana maría"), QStringLiteral("p&ss word"));
        // In the query a space becomes "+" and the ampersand must become %26; left bare, it would
        // end the password after "p".
        QCOMPARE(encoded(e.playerApi),
                 QStringLiteral("http://tv.example.com/panel/player_api.php"
                                "?username=ana+mar%C3%ADa&password=p%26ss+word"));
        // In the path a space has to be %20, since "+" there is a literal plus. The ampersand
        // separates nothing in a path and stays as it is.
        QCOMPARE(encoded(e.liveBase),
                 QStringLiteral("http://tv.example.com/panel/ana%20mar%C3%ADa/p&ss%20word"));
    }

    void requestUriOrder() {
        ProviderHttpClient http;
        XtreamApi api(http,
                      buildXtreamEndpoints(QStringLiteral("http://h:1"), QStringLiteral("u"),
                                           QStringLiteral("p")),
                      XtreamLimits());
        // A repeated parameter keeps its first position but takes its last value: stream_id=7,
        // limit=3, stream_id=8 gives "stream_id=8&limit=3". The credentials and the action come
        // before the extra parameters.
        QCOMPARE(
            encoded(api.requestUri(QStringLiteral("get_short_epg"),
                                   {{QStringLiteral("stream_id"), QStringLiteral("7")},
                                    {QStringLiteral("limit"), QStringLiteral("3")},
                                    {QStringLiteral("stream_id"), QStringLiteral("8")}})),
            QStringLiteral("http://h:1/player_api.php?username=u&password=p&action=get_short_epg"
                           "&stream_id=8&limit=3"));
    }

    void redaction_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("player API")
            << "http://h/player_api.php?username=ana&password=s3cret&action=get_vod_streams"
            << "http://h/player_api.php?username=***&password=***&action=get_vod_streams";
        // The credentials occur twice, in the path and in the query, and both places have to be
        // masked; the stream file name stays readable.
        QTest::newRow("credentials as path segments")
            << "http://h/live/ana/s3cret/1.ts?username=ana&password=s3cret"
            << "http://h/live/***/***/1.ts?username=***&password=***";
        // The whole "bob:pw" collapses into a single "***", so not even the presence of a password
        // shows. The harmless parameter x keeps its value.
        QTest::newRow("user information and token") << "http://bob:pw@h/x?token=abc&x=1"
                                                    << "http://***@h/x?token=***&x=1";
        // With no user information and no username, password or token parameter, the URL comes
        // back unchanged, path segments included.
        QTest::newRow("no credential parameters") << "http://h/ana/s3cret/1.ts"
                                                  << "http://h/ana/s3cret/1.ts";
    }
    void redaction() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(encoded(redactUrl(QUrl(input))), expected);
    }

    void streamAndTimeshiftUrlsWithAwkwardPassword() {
        // The trailing slash of the server must not lead to "panel//live", which would shift the
        // path segments.
        XtreamClient client(config(QStringLiteral("http://tv.example.com:8080/panel/"),
                                   QStringLiteral("ana"), QStringLiteral("a+b/c&d")));
        // The slash inside the password has to travel as %2F; a bare one would split "a+b/c&d"
        // into two segments and move the stream id. Plus and ampersand need no escape in a path.
        QCOMPARE(encoded(client.streamUrl(QStringLiteral("live"), 123, QStringLiteral("ts"))),
                 QStringLiteral("http://tv.example.com:8080/panel/live/ana/a+b%2Fc&d/123.ts"));
        QCOMPARE(encoded(client.streamUrl(QStringLiteral("movie"), 9, QStringLiteral("mkv"))),
                 QStringLiteral("http://tv.example.com:8080/panel/movie/ana/a+b%2Fc&d/9.mkv"));
        QCOMPARE(encoded(client.streamUrl(QStringLiteral("series"), 77, QStringLiteral("mp4"))),
                 QStringLiteral("http://tv.example.com:8080/panel/series/ana/a+b%2Fc&d/77.mp4"));

        // The round trip back from the live base. The path has to be split before it is decoded,
        // otherwise the password would be cut at its own slash.
        const StreamCredentials c = credentialsFromLiveBase(client.api().liveBaseUri());
        QCOMPARE(c.password, QStringLiteral("a+b/c&d"));

        CatalogItem channel;
        channel.id = QStringLiteral("123");
        channel.content_type = ContentType::live;
        EpgProgram programme;
        programme.start = QDateTime(QDate(2024, 3, 5), QTime(20, 0), Qt::UTC);
        programme.end = QDateTime(QDate(2024, 3, 5), QTime(21, 30), Qt::UTC);
        // The start in the URL is server time: 20:00 UTC plus one hour gives "21-00". The length
        // is independent of the offset: 20:00 to 21:30 is 90 minutes.
        client.setServerTimeOffset(std::chrono::hours(1));
        QCOMPARE(encoded(client.buildCatchupUrl(channel, programme)),
                 QStringLiteral("http://tv.example.com:8080/panel/timeshift/ana/a+b%2Fc&d/90/"
                                "2024-03-05:21-00/123.ts"));

        // The last path segment is a numeric stream id, so a channel id that is no number raises
        // an error meant for the user and yields no URL.
        channel.id = QStringLiteral("abc");
        QVERIFY_THROWS_EXCEPTION(UserFacingError, client.buildCatchupUrl(channel, programme));
    }

    void emptyCredentialKeepsItsSegment_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("credentials");
        // The third column is the user name, a slash and the password joined together. An empty
        // user name therefore leaves "/pw", and the full URL reads "live//pw/5.ts".
        QTest::newRow("empty user name") << ""
                                         << "pw"
                                         << "/pw";
        QTest::newRow("empty password") << "ana"
                                        << ""
                                        << "ana/";
        QTest::newRow("both empty") << ""
                                    << ""
                                    << "/";
    }
    // The server reads stream and catch-up paths by position: an empty credential is an
    // empty segment, never a missing one.
    void emptyCredentialKeepsItsSegment() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, credentials);
        XtreamClient client(config(QStringLiteral("http://h:8080/panel"), user, password));
        QCOMPARE(encoded(client.streamUrl(QStringLiteral("live"), 5, QStringLiteral("ts"))),
                 "http://h:8080/panel/live/" + credentials + "/5.ts");
        // Reading back must keep empty parts too: a split that skips them would take "pw" for the
        // user name in the first row.
        const StreamCredentials c = credentialsFromLiveBase(client.api().liveBaseUri());
        QCOMPARE(c.username, user);
        QCOMPARE(c.password, password);
        CatalogItem channel;
        channel.id = QStringLiteral("5");
        channel.content_type = ContentType::live;
        EpgProgram programme;
        programme.start = QDateTime(QDate(2024, 3, 5), QTime(20, 0), Qt::UTC);
        programme.end = QDateTime(QDate(2024, 3, 5), QTime(20, 30), Qt::UTC);
        // No server offset is set here, so 20:00 UTC stays "20-00", and the half hour gives the 30
        // in the path.
        QCOMPARE(encoded(client.buildCatchupUrl(channel, programme)),
                 "http://h:8080/panel/timeshift/" + credentials + "/30/2024-03-05:20-00/5.ts");
    }

    void serverThatIsNoUrl() {
        // The blank in the host makes the URL invalid, and the constructor itself throws, so no
        // client exists with an unusable base.
        QVERIFY_THROWS_EXCEPTION(FormatError,
                                 XtreamClient(config(QStringLiteral("http://exa mple.com"),
                                                     QStringLiteral("u"), QStringLiteral("p"))));
    }

    void statusAndBodyRules() {
        FixtureServer server;
        // One handler serves every request and picks the answer by action, so each call below
        // meets a different rule.
        server.on(QStringLiteral("/player_api.php"), [](const RecordedRequest& r) {
            const QString action = r.queryValue(QStringLiteral("action")).value_or(QString());
            if (action == u"get_vod_streams")
                return FixtureReply::json("[]", 404);
            // 204 is a success code in HTTP, yet the client has to report it as a failure: an
            // answer without content is not an empty list.
            if (action == u"get_live_streams")
                return FixtureReply::json("", 204);
            // The bytes FF and FE cannot occur in UTF-8, so the JSON is refused instead of being
            // read with replacement characters.
            if (action == u"get_series")
                return FixtureReply::json("[{\"name\":\"\xff\xfe\"}]");
            // A hex escape swallows every hex digit that follows it. The bracket ends \xBF here; a
            // digit or a letter from a to f in its place would alter the byte.
            return FixtureReply::json("\xEF\xBB\xBF[{\"category_id\":\"3\"}]");
        });
        XtreamClient client(config(server.baseUrl(), QStringLiteral("ana"), QStringLiteral("pw")));
        XtreamApi& api = client.api();
        // The message quotes the request URL, so it must carry the masked form and not "ana" or
        // "pw". The port differs from run to run and is filled in.
        QCOMPARE(failureOf(api.getVodStreams()),
                 QStringLiteral("RequestException: Request to http://127.0.0.1:%1/player_api.php"
                                "?username=***&password=***&action=get_vod_streams failed with "
                                "status code 404.")
                     .arg(server.port()));
        QVERIFY(failureOf(api.getLiveStreams()).endsWith(QStringLiteral("status code 204.")));
        QCOMPARE(failureOf(api.getSeries()), QStringLiteral("FormatError"));

        // A byte-order mark in front of the JSON is no reason to lose the answer.
        const ParseResult<QList<XtreamCategory>> categories =
            waitForTask(api.getCategories(ContentType::live));
        QCOMPARE(categories.value.size(), 1);
        QCOMPARE(categories.value[0].category_id, qint64(3));

        // The requests above were awaited one after another, so the last one recorded is the
        // category request.
        const RecordedRequest sent = server.requests().last();
        QCOMPARE(sent.header("user-agent"), kXtreamUserAgent);
        QCOMPARE(sent.header("accept"), kXtreamAccept);
    }

    void missingIdsFailBeforeSending() {
        FixtureServer server;
        XtreamClient client(config(server.baseUrl(), QStringLiteral("u"), QStringLiteral("p")));
        // The task is created in the argument, outside the try block of failureOf. The error must
        // therefore arrive through the awaited task, not from the call itself.
        QCOMPARE(failureOf(client.api().getSeriesInfo(std::nullopt)),
                 QStringLiteral("RequestException: seriesId is required for seriesInfo requests."));
        QCOMPARE(failureOf(client.api().getVodInfo(std::nullopt)),
                 QStringLiteral("RequestException: streamId is required for vodInfo requests."));
        QCOMPARE(
            failureOf(client.api().getEpgTable(std::nullopt)),
            QStringLiteral("RequestException: streamId is required for channelEpgTable requests."));
        // Proves that the checks run before any network traffic: three failed calls, no request at
        // the server.
        QCOMPARE(server.requests().size(), 0);
    }
};

// Runs with a QCoreApplication, so no display is needed. The Q_OBJECT class lives in a .cpp file,
// which is why its moc output is included below; without it the meta-object would be missing at
// link time.
QTEST_GUILESS_MAIN(XtreamApiTest)
#include "tst_xtream_api.moc"

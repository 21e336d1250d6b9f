// Xtream detail requests against the local Xtream server: account check, series info, movie
// info, short guide and guide table; the base64 title guess.
#include "catalog/xtream/xtream_client.h"
#include "catalog/xtream/xtream_text.h"
#include "common/await_task.h"
#include "common/translation.h"
#include "fixture_provider/xtream_routes.h"
#include "support/fixture_server.h"
#include "support/local_xtream.h"

#include <QTest>

using namespace vindrel;
using namespace vindrel::catalog;
using namespace vindrel::fixture;
using namespace std::chrono_literals;

namespace {

using Server = vindrel::test::LocalXtream;

// Encodes the UTF-8 bytes with the standard alphabet and padding; rows that need another variant
// alter the result themselves.
QString base64(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace

// Most tests fill an XtreamFixtureOptions, start a local server with it, build a client from the
// server's config and wait for one task. An entry in `answers` replaces the reply to the action it
// is keyed by. Decoders and text helpers that need no network are called directly.
class XtreamDetailsTest : public QObject {
    Q_OBJECT
  private slots:
    // The expected texts, such as "Episodio" and the timeout message, are Spanish, so the language
    // has to be set before the first test runs.
    void initTestCase() { appLanguageNotifier().setValue(AppLanguage::es); }

    void accountCheck_data() {
        QTest::addColumn<int>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("fixed");
        QTest::addColumn<bool>("ok");
        using A = XtreamFixtureOptions::Account;
        // The account state passes through the table as an int and is cast back to the enum in the
        // test.
        QTest::newRow("auth 1") << int(A::active) << "demo" << QByteArray() << true;
        QTest::newRow("auth \"1\"") << int(A::authAsText) << "demo" << QByteArray() << true;
        QTest::newRow("auth 0") << int(A::rejected) << "demo" << QByteArray() << false;
        QTest::newRow("expired") << int(A::expired) << "demo" << QByteArray() << false;
        QTest::newRow("wrong password") << int(A::active) << "nope" << QByteArray() << false;
        // The auth value is read leniently: blanks around it and capitals do not matter, so " TRUE
        // " counts as accepted.
        QTest::newRow("auth \" TRUE \"")
            << 0 << "demo" << QByteArray("{\"user_info\":{\"auth\":\" TRUE \"}}") << true;
        // Valid JSON without user_info is a plain "no", not an error.
        QTest::newRow("no user_info") << 0 << "demo" << QByteArray("{\"server_info\":{}}") << false;
        // An unreadable body also ends in false; the check must not throw, since the test only
        // awaits a bool.
        QTest::newRow("HTML body") << 0 << "demo" << QByteArray("<html>busy</html>") << false;
    }
    void accountCheck() {
        QFETCH(int, account);
        QFETCH(QString, password);
        QFETCH(QByteArray, fixed);
        QFETCH(bool, ok);
        XtreamFixtureOptions o;
        o.account = XtreamFixtureOptions::Account(account);
        // A fixed body is registered only in rows that give one; the others leave the answer to
        // the account state.
        if (!fixed.isEmpty())
            o.answers[""] = fixed.toStdString();
        Server server(o);
        XtreamClient client(server.config(password));
        QCOMPARE(waitForTask(client.checkCredentials()), ok);
    }

    void seriesInfoInDocumentOrder() {
        XtreamFixtureOptions o;
        // Eleven seasons are needed to tell the orders apart. Sorted as text the keys would run 1,
        // 10, 11, 2, and index 1 would hold "10" instead of "2".
        o.seasons = 11;
        o.episodesPerSeason = 3;
        Server server(o);
        XtreamClient client(server.config());
        const ParseResult<SeriesInfo> info = waitForTask(client.api().getSeriesInfo(5001));
        QCOMPARE(info.value.episodes.size(), 11);
        QCOMPARE(info.value.episodes[1].key, QStringLiteral("2"));
        QCOMPARE(info.value.episodes[9].key, QStringLiteral("10"));

        const QList<CatalogEpisode> episodes =
            waitForTask(client.fetchSeriesEpisodes(QStringLiteral("5001")));
        // The seasons are flattened in document order: 11 seasons of 3 episodes give 33 entries,
        // the first from season 1 and the last from season 11.
        QCOMPARE(episodes.size(), 33);
        QCOMPARE(episodes[0].season, 1);
        QCOMPARE(episodes[0].episode_number, 1);
        QCOMPARE(episodes[1].title, QStringLiteral("Episodio")); // sent without title
        // 2701 seconds are 45 minutes and one second; the spare second must not push the text to
        // 46.
        QCOMPARE(episodes[0].runtime, QStringLiteral("45 min")); // 2701 s
        QCOMPARE(episodes[0].extension, QStringLiteral("mkv"));
        QCOMPARE(episodes.last().season, 11);
        // A series id that is no number gives an empty list, not an exception.
        QCOMPARE(waitForTask(client.fetchSeriesEpisodes(QStringLiteral("x"))).size(), 0);
    }

    void episodesAsSeasonLists() {
        XtreamFixtureOptions o;
        o.episodesAsSeasonLists = true;
        Server server(o);
        XtreamClient client(server.config());
        const QList<CatalogEpisode> episodes =
            waitForTask(client.fetchSeriesEpisodes(QStringLiteral("5000")));
        // The nested lists are flattened one season after another: index 8 is already in season 2,
        // so the first season holds at most eight of the 24.
        QCOMPARE(episodes.size(), 24);
        QCOMPARE(episodes[8].season, 2);
    }

    void episodesShapes() {
        // Episodes of one season keyed by episode number, and a bare list of episodes.
        const QByteArray keyed =
            "{\"episodes\":{\"1\":{\"1\":{\"id\":11,\"episode_num\":1},\"2\":{\"id\":12,"
            "\"episode_num\":2}}}}";
        // value(0) returns a default season when the list is empty, so a decoding failure shows as
        // size 0 instead of an index out of range.
        QCOMPARE(decodeSeriesInfo(keyed).value.episodes.value(0).episodes.size(), 2);
        const QByteArray notAnObject = "{\"episodes\":\"none\"}";
        const ParseResult<SeriesInfo> r = decodeSeriesInfo(notAnObject);
        // A text where a map belongs does not fail the whole answer: the episodes come out empty,
        // and a warning records the kind of problem and its JSON path.
        QCOMPARE(r.value.episodes.size(), 0);
        QCOMPARE(r.warnings.last().code, QStringLiteral("invalid_map"));
        QCOMPARE(r.warnings.last().jsonPath, QStringLiteral("$.episodes"));
    }

    void episodeNumbersBeyond32Bits_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("season");
        QTest::addColumn<int>("episode");
        // 4294967297 is 2^32 + 1 and -4294967295 is -2^32 + 1, so both have 1 in their low 32
        // bits. The season falls back to its key "2"; the episode has nothing to fall back on and
        // becomes 0.
        QTest::newRow("season and episode past the range")
            << QByteArray(R"({"episodes":{"2":[{"id":7,"season":4294967297,)"
                          R"("episode_num":-4294967295}]}})")
            << 2 << 0;
        // The key is 2^32 + 2. It must not turn into season 2, and as the episode names no season
        // either, the result is 0.
        QTest::newRow("season key past the range")
            << QByteArray(R"({"episodes":{"4294967298":[{"id":7,"episode_num":3}]}})") << 0 << 3;
        // 2147483647 is the largest 32-bit signed value and still valid, so the limit is
        // inclusive. The episode's own season also wins over the key "1".
        QTest::newRow("largest numbers kept")
            << QByteArray(R"({"episodes":{"1":[{"id":7,"season":2147483647,)"
                          R"("episode_num":2147483647}]}})")
            << 2147483647 << 2147483647;
    }
    // A number past 32 bits is no season or episode number: it reads as absent, never as
    // its low bits (4294967297 filed under season 1, -4294967295 as episode 1).
    void episodeNumbersBeyond32Bits() {
        QFETCH(QByteArray, answer);
        QFETCH(int, season);
        QFETCH(int, episode);
        XtreamFixtureOptions o;
        o.answers["get_series_info"] = answer.toStdString();
        Server server(o);
        XtreamClient client(server.config());
        const QList<CatalogEpisode> episodes =
            waitForTask(client.fetchSeriesEpisodes(QStringLiteral("5000")));
        QCOMPARE(episodes.size(), 1);
        QCOMPARE(episodes[0].season, season);
        QCOMPARE(episodes[0].episode_number, episode);
    }

    void movieInfo() {
        Server server;
        XtreamClient client(server.config());
        // Even ids carry full details; odd ids answer "info": [].
        const std::optional<ContentDetails> full =
            waitForTask(fetchMovieDetails(client, QStringLiteral("100002")));
        QVERIFY(full);
        QCOMPARE(full->description, QString::fromUtf8("Una película de prueba."));
        QCOMPARE(full->duration, QStringLiteral("90 min")); // duration_secs 5400
        QCOMPARE(full->year, QStringLiteral("2019"));       // from the release date
        QCOMPARE(full->rating, QStringLiteral("7.0"));
        QCOMPARE(full->genre, QStringLiteral("Aventura"));
        // Only the end is compared, because the front of the address depends on the running
        // server.
        QVERIFY(full->posterUrl->endsWith(QStringLiteral("/posters/big100002.jpg")));

        const std::optional<ContentDetails> bare =
            waitForTask(fetchMovieDetails(client, QStringLiteral("100001")));
        QVERIFY(bare);
        // An empty "info" list is still an answer: the result holds a value, equal to a default
        // ContentDetails.
        QCOMPARE(*bare, ContentDetails());

        // An id that is no number gives no value at all, unlike the empty details above.
        QCOMPARE(waitForTask(fetchMovieDetails(client, QStringLiteral("abc"))), std::nullopt);
    }

    void movieDurations() {
        VodInfo v;
        // The steps below keep adding to the same VodInfo, so each one shows which field wins. A
        // run time of 0 counts as missing, and the 89 seconds are used: one full minute, not
        // rounded up to two.
        v.info.episode_run_time = 0;
        v.info.duration_secs = 89;
        QCOMPARE(movieDetailsOf(v).duration, QStringLiteral("1 min"));
        // A run time above zero beats duration_secs, which is still 89.
        v.info.episode_run_time = 100;
        QCOMPARE(movieDetailsOf(v).duration, QStringLiteral("100 min"));
        // A duration text beats both numbers and is taken as written, apart from the blanks around
        // it.
        v.info.duration = QStringLiteral(" 01:40:00 ");
        QCOMPARE(movieDetailsOf(v).duration, QStringLiteral("01:40:00"));
    }

    void slowMovieInfoTimesOut() {
        vindrel::test::FixtureServer server;
        vindrel::test::FixtureReply slow = vindrel::test::FixtureReply::json("{\"info\":{}}");
        slow.chunked = true;
        // The body has 11 bytes, so it goes out in six pieces. At 100 ms apart the last one is due
        // after about 500 ms, well past the 300 ms limit set below, although data keeps arriving.
        slow.chunkSize = 2;
        slow.chunkDelay = 100ms; // head at once, body too slow for the overall limit
        server.on(QStringLiteral("/player_api.php"), slow);
        XtreamLimits limits;
        limits.detail = 300ms;
        XtreamClient client(
            XtreamConfig{server.baseUrl(), QStringLiteral("u"), QStringLiteral("p")}, limits);
        try {
            waitForTask(fetchMovieDetails(client, QStringLiteral("1")));
            QFAIL("the slow answer must fail");
        } catch (const UserFacingError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Tu proveedor no ha respondido a tiempo. Inténtalo de nuevo."));
        }
    }

    void shortGuideWithBase64Titles() {
        Server server;
        XtreamClient client(server.config());
        const QList<EpgProgram> guide = waitForTask(client.fetchShortEpg(QStringLiteral("1003")));
        QCOMPARE(guide.size(), 3);
        // On failure the title itself is printed, which tells a title left in base64 from a wrong
        // one.
        QVERIFY2(guide[0].title.startsWith(QStringLiteral("Noticias de las ")),
                 qPrintable(guide[0].title));
        QCOMPARE(guide[0].description, QStringLiteral("Programa de prueba"));
        QCOMPARE(guide[0].stream_id, QStringLiteral("1003"));
        QVERIFY(guide[0].start < guide[1].start);
        // 1800 seconds is a half-hour programme, so start and end are both set and in order.
        QCOMPARE(guide[0].start->secsTo(*guide[0].end), 1800);
        // Guide texts an hour ahead of the timestamps.
        QCOMPARE(client.serverTimeOffset(), std::chrono::milliseconds(3600 * 1000));
        // A channel id that is no number gives an empty guide, not an error.
        QCOMPARE(waitForTask(client.fetchShortEpg(QStringLiteral("ch1"))).size(), 0);
    }

    void guideTableKeepsPlainTitles() {
        Server server;
        XtreamClient client(server.config());
        const QList<EpgProgram> table = waitForTask(client.fetchEpgTable(QStringLiteral("1000")));
        QCOMPARE(table.size(), 12);
        QStringList titles;
        for (int i = 0; i < 4; ++i)
            titles << table[i].title;
        // These titles consist of base64 letters only, so a careless decoder would turn them into
        // garbage; they must arrive as sent.
        QCOMPARE(titles, QStringList({QStringLiteral("Film"), QStringLiteral("Kids"),
                                      QStringLiteral("Vida"), QStringLiteral("Cinema")}));
        QCOMPARE(table[0].has_archive, true);
        QCOMPARE(table.last().has_archive, false);
    }

    void shortGuideListings() {
        const QByteArray body =
            "{\"epg_listings\":[{\"title\":\"A\",\"start\":\"2024-01-15 10:00:00\","
            "\"stop\":\"2024-01-15 11:00:00\",\"end\":\"2024-01-15 10:30:00\"},{\"title\":\"\"}]}";
        const ParseResult<QList<ShortEpgListing>> r = decodeShortEpg(body);
        // The second listing has an empty title and no times, but it still counts, and it adds no
        // warning of its own.
        QCOMPARE(r.value.size(), 2);
        QCOMPARE(r.value[0].end->time(), QTime(10, 30));
        QCOMPARE(r.value[0].stop->time(), QTime(11, 0));
        // "stop" says 11:00 and "end" says 10:30. Both values are kept in their own fields, and
        // the conflict is reported once, at the path of "stop".
        QCOMPARE(r.warnings.size(), 1);
        QCOMPARE(r.warnings[0].code, QStringLiteral("alias_conflict"));
        QCOMPARE(r.warnings[0].jsonPath, QStringLiteral("$.epg_listings[0].stop"));
    }

    void base64Guess_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        // Plain words that could pass for base64. "Film" decodes to the bytes 16 29 66, which are
        // even valid UTF-8, so a UTF-8 check alone would not protect it; the leading control
        // character is what gives it away.
        for (const char* word : {"Film", "Kids", "Vida", "Cinema", "Deportes", "Noticias"})
            QTest::newRow(word) << QString::fromLatin1(word) << QString::fromLatin1(word);
        const QString title = QString::fromUtf8("Noticias de la mañana");
        QTest::newRow("base64 title") << base64(title) << title;
        // A short title still decodes when it really is encoded: "Cine" arrives as "Q2luZQ==".
        QTest::newRow("short padded") << base64(QStringLiteral("Cine")) << QStringLiteral("Cine");
        QString urlSafe = base64(QString::fromUtf8("¿Qué pasó? Fútbol"));
        urlSafe.replace(u'+', u'-').replace(u'/', u'_').remove(u'=');
        QTest::newRow("url-safe without padding")
            << urlSafe << QString::fromUtf8("¿Qué pasó? Fútbol");
        // The encoded text contains two plus signs, each sent as %2B. The escapes have to be
        // undone before decoding, since "%" is no base64 character.
        QString escaped = base64(QString::fromUtf8("Más ~ información >>"));
        escaped.replace(QStringLiteral("+"), QStringLiteral("%2B"));
        QTest::newRow("percent escapes") << escaped << QString::fromUtf8("Más ~ información >>");
        // Eight slashes are valid base64 for six FF bytes, which are not UTF-8, so the input comes
        // back unchanged.
        QTest::newRow("not UTF-8") << QStringLiteral("////////") << QStringLiteral("////////");
        // A blank is not in the base64 alphabet, so an ordinary title with spaces is left alone.
        QTest::newRow("with blanks") << QStringLiteral("La 1 HD") << QStringLiteral("La 1 HD");
    }
    void base64Guess() {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(decodeMaybeBase64(input), expected);
    }
};

QTEST_GUILESS_MAIN(XtreamDetailsTest)
#include "tst_xtream_details.moc"

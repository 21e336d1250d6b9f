// Hostile provider bodies inside the player's own process: memory stays bounded (measured as
// this process's peak resident size), a body that only drips fails in time, and attribute
// handling stays linear.
#include "catalog/core/catalog_limits.h"
#include "catalog/http/provider_http.h"
#include "catalog/service/catalog_service.h"
#include "catalog/xmltv/xmltv_parser.h"
#include "catalog/xtream/xtream_client.h"
#include "catalog/xtream/xtream_text.h"
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "support/fixture_server.h"
#include "support/hostile_input.h"
#include "support/temp_dir.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTest>
#include <SQLiteCpp/Statement.h>

#include <zlib.h>

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::failureText;
using vindrel::test::FixtureReply;
using vindrel::test::FixtureServer;
using vindrel::test::gzipGenerated;
using vindrel::test::PeakMemory;
using vindrel::test::query;
using vindrel::test::XtreamAnswers;

namespace {

const QString kProfile = QStringLiteral("default");
constexpr qint64 kMiB = 1024 * 1024;

// AddressSanitizer gives every heap block a header and a redzone of its own, and shadows it:
// a structure of millions of small blocks then takes far more than it does in the product.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kBlocksCarryRedzones = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, GCC through the macro tested above. The check
// is nested because a preprocessor without __has_feature could not parse the call on the same line
// as the defined() test.
constexpr bool kBlocksCarryRedzones = true;
#else
constexpr bool kBlocksCarryRedzones = false;
#endif
#else
constexpr bool kBlocksCarryRedzones = false;
#endif

// gzip of head + unit * repeat + tail, compressed piece by piece (the inflated text is
// never held whole).
QByteArray gzipRepeated(const QByteArray& head, const QByteArray& unit, qint64 repeat,
                        const QByteArray& tail) {
    // As many units as fit in 1 MiB, at least one, with a guard against dividing by an empty unit.
    // A unit of 4096 bytes gives 256 to a block; one of 4025 bytes gives 260.
    const qint64 perBlock =
        std::max<qint64>(1, (1024 * 1024) / std::max<qsizetype>(1, unit.size()));
    QByteArray block;
    for (qint64 i = 0; i < perBlock; ++i)
        block += unit;
    // The generator is asked for block 0, 1, 2 and so on until it returns an empty array.
    return test::gzipGenerated(
        head,
        [&](qint64 i) {
            // Units already sent before block i. With 50019 units in blocks of 260, blocks 0 to
            // 191 are full (49920 units), block 192 brings the last 99, and block 193 is empty and
            // ends the stream.
            const qint64 done = i * perBlock;
            if (done >= repeat)
                return QByteArray();
            return repeat - done >= perBlock ? block : unit.repeated(qsizetype(repeat - done));
        },
        tail);
}

// Lets the tests pass raw gzip bytes; the helper of the same name in vindrel::test takes a reply
// instead.
FixtureReply encodedGzip(const QByteArray& gz) {
    return test::encodedGzip(FixtureReply::text(gz));
}

// Meant for aggregate queries, which give one row even over an empty table. There MAX gives NULL,
// which reads as 0, so callers that need a real value also check that it is above zero.
qint64 count(CatalogDatabase& db, const char* sql) {
    return query<qint64>(db, [sql](SQLite::Database& d) {
        SQLite::Statement st(d, sql);
        st.executeStep();
        return st.getColumn(0).getInt64();
    });
}

// The browsing tables as text, in provider order: equal dumps are equal catalogs.
QByteArray catalogDump(CatalogDatabase& db) {
    // The columns are named one by one, so what is compared is the content and order of categories
    // and entries, not bookkeeping kept in other columns or tables.
    return test::rowsDump(
        db, {"SELECT content_type, id, name, sort_order FROM categories ORDER BY content_type, "
             "sort_order",
             "SELECT content_type, id, name, name_norm, icon, category_id, description, "
             "direct_source, sort_order FROM streams ORDER BY content_type, sort_order"});
}

// A playlist of `live` channels and `movies` films.
QByteArray playlistOf(int live, int movies) {
    // Channels have .ts addresses and ids from c0 up, the first of which guideOf uses; films have
    // .mp4 addresses and no guide id. Both kinds count from 0.
    QByteArray m3u = "#EXTM3U\n";
    for (int i = 0; i < live; ++i)
        m3u += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"TV\",Canal " +
               QByteArray::number(i) + "\nhttp://127.0.0.1/live/" + QByteArray::number(i) + ".ts\n";
    for (int i = 0; i < movies; ++i)
        m3u += "#EXTINF:-1 group-title=\"Peliculas\",Film " + QByteArray::number(i) +
               "\nhttp://127.0.0.1/movie/" + QByteArray::number(i) + ".mp4\n";
    return m3u;
}

QByteArray xtreamListOf(const char* idKey, int from, int count) {
    // Ids run from `from` upwards, with a comma before every record but the first: ("stream_id",
    // 1, 2) gives [{"stream_id":1,"name":"E1"},{"stream_id":2,"name":"E2"}]. A count of 0 gives
    // "[]".
    QByteArray list = "[";
    for (int i = from; i < from + count; ++i)
        list += (i > from ? "," : "") + QByteArray("{\"") + idKey + "\":" + QByteArray::number(i) +
                ",\"name\":\"E" + QByteArray::number(i) + "\"}";
    return list + "]";
}

// Programmes of channel c0 from an hour ago, one a minute.
QByteArray guideOf(int programmes) {
    QByteArray xml = "<?xml version=\"1.0\"?>\n<tv>\n";
    // Already in UTC, so the times can carry "+0000" without conversion. Reading the clock once
    // keeps each programme's stop equal to the next one's start.
    const QDateTime from = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (int i = 0; i < programmes; ++i) {
        const auto at = [&](int minutes) {
            return from.addSecs(60 * minutes).toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8() +
                   " +0000";
        };
        xml += "<programme channel=\"c0\" start=\"" + at(i) + "\" stop=\"" + at(i + 1) +
               "\"><title>P" + QByteArray::number(i) + "</title></programme>\n";
    }
    return xml + "</tv>\n";
}

// Returns the progress texts of a sync, with the error's text added at the end if it fails. The
// last entry thus tells how the sync ended. *failed is set to true on failure and not touched
// otherwise, so the caller has to start it at false.
QStringList progressOf(CatalogService& service, bool* failed = nullptr) {
    QStringList messages;
    try {
        waitForTask(service.syncCatalog(
            [&messages](const CatalogProgress& p) { messages.append(p.message); }));
    } catch (...) {
        if (failed)
            *failed = true;
        messages.append(describeError(std::current_exception()));
    }
    return messages;
}

} // namespace

// Lets whole replies be data columns, at global scope as the macro requires.
Q_DECLARE_METATYPE(vindrel::test::FixtureReply)

class HostileProviderInputTest : public QObject {
    Q_OBJECT
  private slots:
    // Restores the body pace and the language. Catalog limits are not handled here: the tests that
    // change them put them back with a scope guard.
    void init() {
        appLanguageNotifier().setValue(AppLanguage::es);
        setDefaultBodyPace(BodyPace());
    }
    void cleanup() { setDefaultBodyPace(BodyPace()); }

    void importMemoryStaysBounded_data() {
        QTest::addColumn<FixtureReply>("playlist");
        QTest::addColumn<FixtureReply>("guide");
        // Says what to look at after the import: "title:X" expects the one stream to be called X,
        // "programme" measures the stored programme's title.
        QTest::addColumn<QString>("check");

        // 192 MiB of "#EXTINF" lines before one URL line (a 1 MiB download).
        const QByteArray extinf = "#EXTINF:-1 tvg-name=\"" + QByteArray(4000, 'n') + "\",x\n";
        // Each line has 4025 bytes, so 50019 of them come before the one entry with an address.
        // This playlist names no guide, hence the empty reply.
        QTest::newRow("endless directives before a URL")
            << encodedGzip(gzipRepeated("#EXTM3U\n", extinf, 192 * kMiB / extinf.size(),
                                        "#EXTINF:-1,Final\nhttp://127.0.0.1/1.ts\n"))
            << FixtureReply() << "title:Final";

        // One programme whose title is 256 MiB (a download of about 1 MiB).
        const QByteArray guideHead =
            "<?xml version=\"1.0\"?>\n<tv><programme channel=\"c1\" start=\"20200101000000 +0000\" "
            "stop=\"20991231000000 +0000\"><title>";
        // The playlist holds "/guide.xml" as a placeholder, because the server's address is not
        // known until the test body runs. The programme lasts from 2020 to the end of 2099, so it
        // is on air whenever the test runs.
        QTest::newRow("guide title of 256 MiB")
            << FixtureReply::text("#EXTM3U url-tvg=\"/guide.xml\"\n#EXTINF:-1 tvg-id=\"c1\",Uno\n"
                                  "http://127.0.0.1/1.ts\n")
            << encodedGzip(gzipRepeated(guideHead, QByteArray(4096, 'a'), 256 * kMiB / 4096,
                                        "</title></programme></tv>\n"))
            << "programme";
    }
    // Caps on the text kept per entry and per programme, and on directives pending before a
    // URL, bound memory whatever the body holds (even with the bound on how far a body
    // inflates out of the way).
    void importMemoryStaysBounded() {
        QFETCH(FixtureReply, playlist);
        QFETCH(FixtureReply, guide);
        QFETCH(QString, check);
        CatalogLimits limits;
        // With the ratio at its default the import could stop early because of how far the body
        // inflates, and the caps on kept text would not be what is measured.
        limits.inflationRatio = 1'000'000;
        setCatalogLimits(limits);
        // Runs on every way out, including a failed check or a skip.
        const auto restore = qScopeGuard([] { setCatalogLimits(CatalogLimits()); });
        FixtureServer server;
        // The reply's own bytes tell the two rows apart: a gzip body does not begin with "#EXTM3U
        // url-tvg", so it is served as it is. The plain playlist first gets the guide's full
        // address.
        if (!playlist.body.startsWith("#EXTM3U url-tvg")) {
            server.on("/list.m3u", playlist);
        } else {
            playlist.body.replace("/guide.xml", server.url("/guide.xml").toString().toUtf8());
            server.on("/list.m3u", playlist);
            server.on("/guide.xml", guide);
        }
        test::TempDir dir;
        CatalogService service(dir.path());
        waitForTask(service.activateProvider(
            M3uConfig{"L", server.url("/list.m3u").toString(), std::nullopt}, kProfile));
        // Reset after the service and provider are set up, so the growth is that of the sync. The
        // served bodies are already in memory, but compressed, at about 1 MiB.
        PeakMemory peak;
        if (!peak.reset())
            QSKIP("this kernel does not reset the peak resident size");
        waitForTask(service.syncCatalog());
        const qint64 growth = peak.growthBytes();
        qInfo() << "peak growth" << growth / kMiB << "MiB";
        // Below both inflated sizes, 192 and 256 MiB, so an import that held the whole text would
        // fail here.
        QVERIFY2(growth < 160 * kMiB, qPrintable(QString::number(growth / kMiB) + " MiB"));

        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM streams"), qint64(1));
        if (check == u"programme") {
            const qint64 length =
                count(service.database(), "SELECT MAX(LENGTH(title)) FROM epg_programs");
            // Above zero proves that the programme was stored with a title, since an empty table
            // would also read as 0; the upper bound is the cap itself.
            QVERIFY(length > 0 && length <= qint64(kMaxGuideTextBytes));
        } else {
            // mid(6) drops "title:" from the expected value. The name shows that the entry after
            // the flood of directives was read with its own title.
            QCOMPARE(query<QString>(service.database(),
                                    [](SQLite::Database& d) {
                                        return QString::fromUtf8(
                                            d.execAndGet("SELECT name FROM streams").getText());
                                    }),
                     check.mid(6));
        }
    }

    // The inflated bytes of an answer are counted as they arrive, so a bomb stops at the cap.
    void gzipBombStopsAtTheCap() {
        FixtureServer server;
        // 131072 units of 4096 spaces make 512 MiB between the brackets. That is valid JSON white
        // space, so nothing but its size is wrong with it.
        server.on("/api",
                  encodedGzip(gzipRepeated("[", QByteArray(4096, ' '), 512 * kMiB / 4096, "]")));
        PeakMemory peak;
        if (!peak.reset())
            QSKIP("this kernel does not reset the peak resident size");
        ProviderHttpClient client;
        ProviderRequest request;
        request.url = server.url("/api");
        bool capped = false;
        try {
            // The cap of 16 MiB is passed with the call. FormatError is the one failure expected;
            // any other exception escapes and fails the test.
            waitForTask(client.fetch(request, 16 * kMiB));
        } catch (const FormatError&) {
            capped = true;
        }
        QVERIFY(capped);
        const qint64 growth = peak.growthBytes();
        qInfo() << "peak growth" << growth / kMiB << "MiB";
        // Six times the cap leaves room for buffers and for the server in this same process, yet
        // it is less than a fifth of the inflated body.
        QVERIFY2(growth < 96 * kMiB, qPrintable(QString::number(growth / kMiB) + " MiB"));
    }

    // A large list answer peaks near the body plus the catalog entries made of it: no list of
    // intermediate records beside them, no second copy of the entries while the list grows.
    void xtreamListMemory() {
        QByteArray list = "[";
        // Each "@" becomes the record's number, so names, icons and guide ids differ from one
        // record to the next and have to be stored one by one.
        const QByteArray item =
            "{\"num\":@,\"name\":\"Canal de prueba @\",\"stream_type\":\"live\",\"stream_id\":@,"
            "\"stream_icon\":\"http://img.example.com/logos/"
            "@.png\",\"epg_channel_id\":\"canal@.es\","
            "\"added\":\"1700000000\",\"category_id\":\"7\",\"custom_sid\":\"\",\"tv_archive\":0,"
            "\"direct_source\":\"\",\"tv_archive_duration\":0}";
        // Adds records until the list reaches 64 MiB. The template is copied each time because
        // replace() changes it in place.
        for (int i = 1; list.size() < 64 * kMiB; ++i)
            list += (i > 1 ? "," : "") + QByteArray(item).replace("@", QByteArray::number(i));
        list += "]";
        // Noted now because the list is emptied below, while the final bound is stated as a
        // multiple of its size.
        const qint64 bodyBytes = list.size();
        FixtureServer server;
        // Sent compressed, as large providers do, so the server's copy stays small.
        const FixtureReply answer = encodedGzip(FixtureServer::gzipCompress(list));
        // Gives back the 64 MiB of plain text before the peak is reset, so the measurement starts
        // without it.
        list.clear();
        list.squeeze();
        // All Xtream calls share one path and differ by their action: the channel list gets the
        // large answer, a request without an action gets the account data of a login, and the rest
        // get an empty list.
        server.on("/player_api.php", [answer](const test::RecordedRequest& r) {
            const QString action = r.queryValue(QStringLiteral("action")).value_or(QString());
            if (action == u"get_live_streams")
                return answer;
            if (action.isEmpty())
                return FixtureReply::json(R"({"user_info":{"auth":1},"server_info":{}})");
            return FixtureReply::json("[]");
        });
        XtreamClient client(XtreamConfig{server.baseUrl(), "u", "p"});
        PeakMemory peak;
        if (!peak.reset())
            QSKIP("this kernel does not reset the peak resident size");
        // Just the count is kept. The entries are freed at the end of this statement, which does
        // not lower a peak already reached.
        const qsizetype entries = waitForTask(client.fetchLiveStreams()).size();
        const qint64 growth = peak.growthBytes();
        qInfo() << "peak growth" << growth / kMiB << "MiB for a body of" << bodyBytes / kMiB
                << "MiB," << entries << "entries";
        // Millions of small strings: the bound holds for the product's allocator, not for one
        // that pads each block (the sanitizer build still runs the import for its own checks).
        if (kBlocksCarryRedzones)
            return;
        // Four and a half times the body, about 288 MiB for 64 MiB. Multiplying before halving
        // keeps the fraction in whole numbers.
        QVERIFY2(growth < 9 * bodyBytes / 2, qPrintable(QString::number(growth / kMiB) + " MiB"));
    }

    void xtreamTextsAreCapped_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<QByteArray>("tail");
        // Despite its name this holds a whole query that reads the stored text back. An empty one
        // marks the episode row, whose title is fetched through the client instead of by a sync.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("last");
        // Four bytes in UTF-8 and two units in a QString. The single "a" before the run puts each
        // pair at an odd position, so a cut at an even length would fall inside a pair if nothing
        // prevented it.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        // 32 MiB texts in a download of a few dozen KB.
        QTest::newRow("live name, emoji cut at the cap")
            << "get_live_streams" << QByteArray(R"([{"stream_id":1,"name":"a)") << emoji.toUtf8()
            << QByteArray(R"("}])") << "SELECT name FROM streams" << emoji;
        // The query filters by type because the test adds a live channel beside the film; the same
        // goes for the series row.
        QTest::newRow("movie icon")
            << "get_vod_streams" << QByteArray(R"([{"stream_id":1,"name":"x","stream_icon":"h)")
            << QByteArray("i") << QByteArray(R"("}])")
            << "SELECT icon FROM streams WHERE content_type = 'vod'" << QStringLiteral("i");
        QTest::newRow("series plot, two-byte letters")
            << "get_series" << QByteArray(R"([{"series_id":1,"name":"s","plot":")")
            << QByteArray("\xC3\xB1") << QByteArray(R"("}])")
            << "SELECT description FROM streams WHERE content_type = 'series'"
            << QString::fromUtf8("\xC3\xB1");
        QTest::newRow("category name")
            << "get_live_categories" << QByteArray(R"([{"category_id":7,"category_name":")")
            << QByteArray("c") << QByteArray(R"("}])") << "SELECT name FROM categories"
            << QStringLiteral("c");
        // Episodes are asked for per series, here by XtreamClient directly, so there is no table
        // to query.
        QTest::newRow("episode title")
            << "get_series_info" << QByteArray(R"({"episodes":{"1":[{"id":5,"title":")")
            << QByteArray("t") << QByteArray(R"("}]}})") << QString() << QStringLiteral("t");
    }
    // Every Xtream text is kept to kMaxXtreamTextChars, cut at a character: the file stays
    // small and the first page of channels is read at once.
    void xtreamTextsAreCapped() {
        QFETCH(QString, action);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, unit);
        QFETCH(QByteArray, tail);
        QFETCH(QString, column);
        QFETCH(QString, last);
        test::ProviderServiceFixture f;
        // The units have 1, 2 or 4 bytes, so they fill 1 MiB exactly: the emoji is repeated 262144
        // times. The generator sends 32 such blocks.
        const QByteArray block = unit.repeated(qsizetype(1024 * 1024 / unit.size()));
        f.answers.set(action,
                      encodedGzip(gzipGenerated(
                          head, [&](qint64 i) { return i < 32 ? block : QByteArray(); }, tail)));
        // Gives the sync one small channel when the long text is in another list. The live row
        // brings its own, and the episode row runs no sync.
        if (action != u"get_live_streams" && action != u"get_series_info")
            f.answers.set("get_live_streams",
                          FixtureReply::json(R"([{"stream_id":2,"name":"n"}])"));
        f.activateXtream();
        PeakMemory peak;
        // Where the peak cannot be reset, only the memory check at the end is left out; the checks
        // on the text still run, so there is no QSKIP here.
        const bool measured = peak.reset();
        QString text;
        if (column.isEmpty()) {
            XtreamClient client(f.xtreamConfig());
            const QList<CatalogEpisode> episodes =
                waitForTask(client.fetchSeriesEpisodes(QStringLiteral("1")));
            QCOMPARE(episodes.size(), qsizetype(1));
            text = episodes.first().title;
        } else {
            waitForTask(f.service.syncCatalog());
            text = query<QString>(f.service.database(), [column](SQLite::Database& d) {
                return QString::fromUtf8(d.execAndGet(column.toStdString()).getText());
            });
            // Recent writes may still be in the write-ahead log, so both files are counted.
            // Together they must stay under 16 MiB, half of the text that was sent.
            const qint64 fileBytes = QFileInfo(*f.service.database().filePath()).size() +
                                     QFileInfo(*f.service.database().filePath() + "-wal").size();
            QVERIFY2(fileBytes < 16 * kMiB, qPrintable(QString::number(fileBytes)));
        }
        // Accepts lengths from the cap down to three less: cutting before a character that would
        // not fit whole costs a unit or so, while a text cut much shorter would be a loss.
        QVERIFY2(text.size() <= kMaxXtreamTextChars && text.size() > kMaxXtreamTextChars - 4,
                 qPrintable(QString::number(text.size())));
        // The kept text must end with a whole unit. Half of a surrogate pair, or half of a
        // two-byte letter, would come back from the UTF-8 column as the replacement character
        // looked for next.
        QVERIFY(text.endsWith(last));
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
        if (measured) {
            const qint64 growth = peak.growthBytes();
            qInfo() << "peak growth" << growth / kMiB << "MiB";
            // Ten times the 32 MiB text. The text is inflated whole in the body, and as UTF-16 its
            // one-byte letters take twice their size.
            QVERIFY2(growth < 320 * kMiB, qPrintable(QString::number(growth / kMiB) + " MiB"));
        }
    }

    void xtreamListsAreWrittenInSlices_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("idKey");
        QTest::newRow("live channels") << "get_live_streams" << QByteArray("stream_id");
        QTest::newRow("series") << "get_series" << QByteArray("series_id");
    }
    // A list of 400,000 minimal records is written to staging as it decodes: memory holds
    // the body and a slice of entries, not the whole list of entries.
    void xtreamListsAreWrittenInSlices() {
        QFETCH(QString, action);
        QFETCH(QByteArray, idKey);
        constexpr int kEntries = 400000;
        test::ProviderServiceFixture f;
        // Block i carries the ids from i * 1000 + 1 to (i + 1) * 1000. Block 399 ends at 400000,
        // and block 400 is empty and closes the list. Every record but number 1 begins with a
        // comma, so the blocks join into one array.
        f.answers.set(action, encodedGzip(gzipGenerated(
                                  "[",
                                  [&](qint64 i) {
                                      if (i * 1000 >= kEntries)
                                          return QByteArray();
                                      QByteArray block;
                                      for (qint64 n = i * 1000 + 1; n <= (i + 1) * 1000; ++n)
                                          block += (n > 1 ? ",{\"" : "{\"") + idKey +
                                                   "\":" + QByteArray::number(n) + "}";
                                      return block;
                                  },
                                  "]")));
        f.activateXtream();
        // Reset after the answer was built and the provider activated, so the growth is that of
        // the sync.
        PeakMemory peak;
        if (!peak.reset())
            QSKIP("this kernel does not reset the peak resident size");
        waitForTask(f.service.syncCatalog());
        const qint64 growth = peak.growthBytes();
        qInfo() << "peak growth" << growth / kMiB << "MiB for" << kEntries << "entries";
        // The ids are all different, so each record must become a row of its own, although it has
        // nothing but an id.
        QCOMPARE(count(f.service.database(), "SELECT COUNT(*) FROM streams"), qint64(kEntries));
        // The slices' hundreds of thousands of small texts carry a redzone each under ASan.
        if (!kBlocksCarryRedzones)
            QVERIFY2(growth < 96 * kMiB, qPrintable(QString::number(growth / kMiB) + " MiB"));
    }

    void guideTokenThatNeverEnds_data() {
        // The head opens a token and the unit repeats inside it. No tail is sent, so the body ends
        // with the token still open.
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("unit");
        // 256 MiB each, in a download of about 1 MiB, never closed.
        const QByteArray open = "<?xml version=\"1.0\"?>\n<tv><programme channel=\"c0\" start=\"";
        QTest::newRow("attribute") << open << QByteArray(4096, '1');
        QTest::newRow("comment") << QByteArray("<?xml version=\"1.0\"?>\n<tv><!--")
                                 << QByteArray(4096, 'c');
        QTest::newRow("processing instruction")
            << QByteArray("<?xml version=\"1.0\"?>\n<tv><?pi ") << QByteArray(4096, 'p');
        QTest::newRow("start tag of endless attributes")
            << QByteArray("<?xml version=\"1.0\"?>\n<tv><programme ")
            << QByteArray(" a=\"1\"").repeated(512);
    }
    // A token that never ends fails the guide once the reader holds kMaxGuideTokenBytes of
    // it: the guide-unavailable text, memory near that bound, the previous guide rows kept.
    void guideTokenThatNeverEnds() {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, unit);
        FixtureServer server;
        // Shared with the handler, which reads it on each request: assigning to *guide changes the
        // next answer without registering the path again.
        auto guide = std::make_shared<FixtureReply>(FixtureReply::text(guideOf(30)));
        server.on("/guide.xml", [guide](const test::RecordedRequest&) { return *guide; });
        server.on("/list.m3u", FixtureReply::text(playlistOf(3, 0)));
        test::TempDir dir;
        // The guide's address is given in the config here, as playlistOf writes no url-tvg.
        CatalogService service(dir.path());
        waitForTask(service.activateProvider(
            M3uConfig{"L", server.url("/list.m3u").toString(), server.url("/guide.xml").toString()},
            kProfile));
        waitForTask(service.syncCatalog());
        // One row per programme of the first guide. These are the rows that have to be there after
        // the second sync.
        const qint64 rows = count(service.database(), "SELECT COUNT(*) FROM epg_programs");
        QCOMPARE(rows, qint64(30));

        *guide = encodedGzip(gzipRepeated(head, unit, 256 * kMiB / unit.size(), QByteArray()));
        // Reset after the new guide has been compressed, so making it does not count.
        PeakMemory peak;
        const bool measured = peak.reset();
        const QStringList messages = progressOf(service);
        QVERIFY2(messages.contains(QStringLiteral("Guía no disponible; continuando sin EPG")),
                 qPrintable(messages.join(u'|')));
        // progressOf puts an error's text last, so this final message also shows that the sync
        // went on past the guide and ended well.
        QCOMPARE(messages.last(), QStringLiteral("Catálogo completo y guardado"));
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM epg_programs"), rows);
        if (measured) {
            const qint64 growth = peak.growthBytes();
            qInfo() << "peak growth" << growth / kMiB << "MiB";
            // A quarter of the 256 MiB that the body inflates to, so holding the endless token
            // whole would fail here.
            QVERIFY2(growth < 64 * kMiB, qPrintable(QString::number(growth / kMiB) + " MiB"));
        }
    }

    void volumeCaps_data() {
        QTest::addColumn<bool>("xtream");
        QTest::addColumn<QByteArray>("live");
        QTest::addColumn<QByteArray>("movies");
        QTest::addColumn<int>("programmes");
        QTest::addColumn<bool>("guideFails");
        // The limits are lowered in the test body: 1000 entries per list and 1500 in all. 1001
        // channels are one too many for a list, yet well below the total.
        QTest::newRow("playlist, one type past the entries per list")
            << false << playlistOf(1001, 0) << QByteArray() << 0 << false;
        // 800 channels and 800 films each fit in a list of 1000, but their 1600 entries pass the
        // total of 1500.
        QTest::newRow("playlist past the entries in all")
            << false << playlistOf(800, 800) << QByteArray() << 0 << false;
        QTest::newRow("xtream list past the entries per list")
            << true << xtreamListOf("stream_id", 1, 1001) << QByteArray("[]") << 0 << false;
        QTest::newRow("xtream lists past the entries in all")
            << true << xtreamListOf("stream_id", 1, 800) << xtreamListOf("stream_id", 1, 800) << 0
            << false;
        // 100 programmes, one a minute, touch two days at most, so at least one day has 50 or more
        // against a limit of 5, even when the test runs around midnight.
        QTest::newRow("guide past the programmes per channel and day")
            << false << playlistOf(3, 0) << QByteArray() << 100 << true;
    }
    // Past sizes no real provider reaches (here made small) the import fails with a clear
    // text and the previous catalog stays as it was; a guide fails as unavailable.
    void volumeCaps() {
        QFETCH(bool, xtream);
        QFETCH(QByteArray, live);
        QFETCH(QByteArray, movies);
        QFETCH(int, programmes);
        QFETCH(bool, guideFails);
        test::ProviderServiceFixture f;
        // Both bodies are shared with the handlers, so the second sync can be given other ones by
        // assigning to them.
        auto playlist = std::make_shared<QByteArray>(playlistOf(5, 2));
        auto guide = std::make_shared<QByteArray>(guideOf(3));
        f.server.on("/list.m3u", [playlist](const test::RecordedRequest&) {
            return FixtureReply::text(*playlist);
        });
        f.server.on("/guide.xml",
                    [guide](const test::RecordedRequest&) { return FixtureReply::text(*guide); });
        // Set for all rows; the M3U rows do not ask for it. activateXtream or activateM3u below
        // decides which answers are used.
        f.answers.set("get_live_streams", FixtureReply::json(xtreamListOf("stream_id", 1, 5)));
        if (xtream)
            f.activateXtream();
        else
            f.activateM3u("/guide.xml");
        waitForTask(f.service.syncCatalog());
        // The small catalog made under the default limits is the one that must survive.
        const QByteArray before = catalogDump(f.service.database());
        const qint64 guideRows = count(f.service.database(), "SELECT COUNT(*) FROM epg_programs");

        CatalogLimits limits;
        // Lowered after the first sync, so they apply to the second one alone.
        limits.entriesPerList = 1000;
        limits.catalogEntries = 1500;
        limits.programmesPerChannelDay = 5;
        setCatalogLimits(limits);
        const auto restore = qScopeGuard([] { setCatalogLimits(CatalogLimits()); });
        if (xtream) {
            f.answers.set("get_live_streams", FixtureReply::json(live));
            f.answers.set("get_vod_streams", FixtureReply::json(movies));
        } else {
            *playlist = live;
            *guide = guideOf(programmes);
        }
        // progressOf does not clear the flag, so it starts at false.
        bool failed = false;
        const QStringList messages = progressOf(f.service, &failed);
        // A guide past its limit does not fail the sync, and the playlist's new channels are
        // stored, so this row compares no dump and looks at the message and the number of
        // programmes.
        if (guideFails) {
            QVERIFY(!failed);
            QVERIFY2(messages.contains(QStringLiteral("Guía no disponible; continuando sin EPG")),
                     qPrintable(messages.join(u'|')));
            // One window of 3 days at most: 15 rows of the channel.
            QVERIFY(count(f.service.database(), "SELECT COUNT(*) FROM epg_programs") <=
                    guideRows + 15);
            return;
        }
        QVERIFY(failed);
        QCOMPARE(messages.last(),
                 QStringLiteral("Tu proveedor ha enviado un catálogo demasiado grande."));
        // The catalog that was refused must not leave a trace, not even of the lists that were
        // within their limits.
        QCOMPARE(catalogDump(f.service.database()), before);
    }

    void damagedFileIsRebuilt_data() {
        // Either the word "page", for noise written straight into the file, or SQL that is run as
        // it stands.
        QTest::addColumn<QString>("damage");
        QTest::newRow("random bytes over a page of the entries") << "page";
        QTest::newRow("no streams table") << "DROP TABLE streams";
        QTest::newRow("streams of other columns")
            << "DROP TABLE streams; CREATE TABLE streams (content_type TEXT, id TEXT, x BLOB)";
    }
    // An import that meets a damaged page, or tables not of our making, sets the file aside
    // and makes the catalog again; the user's favorite survives.
    void damagedFileIsRebuilt() {
        QFETCH(QString, damage);
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text(playlistOf(3000, 0)));
        test::TempDir dir;
        const M3uConfig config{"L", server.url("/list.m3u").toString(), std::nullopt};
        // Declared outside the block because the path is needed after the service has gone. The
        // service is destroyed at the end of that block, so the damage is done to a file that it
        // no longer holds open.
        QString path;
        {
            CatalogService service(dir.path());
            waitForTask(service.activateProvider(config, kProfile));
            waitForTask(service.syncCatalog());
            // The playlist has no entry with this id, so a favorite found at the end was carried
            // over from the old file and not made again by the import.
            CatalogItem item;
            item.id = QStringLiteral("fav");
            item.name = QStringLiteral("Favorito");
            QFuture<bool> toggled = service.database().toggleFavorite(item);
            toggled.waitForFinished();
            QVERIFY(toggled.result());
            path = *service.database().filePath();
        }
        {
            // A connection of the test's own, closed at the end of this block before the new
            // service opens the file.
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
            if (damage == u"page") {
                // The root page is the one that every read of the table starts from, so damage
                // there is met as soon as an import uses streams.
                const int root = db.execAndGet("SELECT rootpage FROM sqlite_master WHERE name = "
                                               "'streams'")
                                     .getInt();
                const int pageSize = db.execAndGet("PRAGMA page_size").getInt();
                // Moves what is still in the write-ahead log into the main file and empties the
                // log. Without it a newer copy of the page in the log could hide the noise.
                db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadWrite));
                // SQLite counts pages from 1, so page n begins at (n - 1) * pageSize: page 5 of
                // 4096 bytes is at 16384.
                QVERIFY(file.seek(qint64(root - 1) * pageSize));
                QByteArray noise(pageSize, Qt::Uninitialized);
                // A fixed seed writes the same noise on each run, so a failure can be repeated.
                QRandomGenerator generator(36);
                for (char& c : noise)
                    c = char(generator.bounded(256));
                file.write(noise);
            } else {
                db.exec(damage.toStdString());
            }
        }
        CatalogService service(dir.path());
        // The second service meets the damage either while it opens the file or during the sync;
        // neither step may fail.
        waitForTask(service.activateProvider(config, kProfile));
        waitForTask(service.syncCatalog());
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM streams"), qint64(3000));
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM favorites"), qint64(1));
        // The old file is kept under another name, not deleted. The failure message lists the
        // directory to show what was left there.
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("*.damaged-*")});
        QVERIFY2(!aside.isEmpty(), qPrintable(QDir(dir.path()).entryList().join(u' ')));
    }

    void drippingBody_data() {
        QTest::addColumn<bool>("xtream");
        QTest::addColumn<qsizetype>("chunk");
        // The error text expected for each provider; an empty one means that the sync must
        // succeed.
        QTest::addColumn<QString>("text");
        QTest::newRow("playlist, a byte at a time")
            << false << qsizetype(1)
            << QStringLiteral("La lista M3U no ha respondido a tiempo. Inténtalo de nuevo.");
        QTest::newRow("xtream list, a byte at a time")
            << true << qsizetype(1)
            << QStringLiteral("Tu proveedor no ha respondido a tiempo. Inténtalo de nuevo.");
        QTest::newRow("playlist, slow but above the floor")
            << false << qsizetype(16 * 1024) << QString();
    }
    // Each byte resets the silence limit; the floor on what arrives per window does not.
    void drippingBody() {
        QFETCH(bool, xtream);
        QFETCH(qsizetype, chunk);
        QFETCH(QString, text);
        BodyPace pace;
        // At least 8 KiB must arrive in each 400 ms. With a pause of 20 ms between chunks, single
        // bytes make about 20 bytes per window and fail. Chunks of 16 KiB make up to 320 KiB per
        // window and pass, and the whole body of 160 KiB is through in about ten chunks.
        pace.floorBytes = 8 * 1024;
        pace.floorWindow = std::chrono::milliseconds(400);
        setDefaultBodyPace(pace);

        // 160 KiB sent a byte every 20 ms would take the better part of an hour, so a body that
        // was merely waited for could not finish within a test run.
        QByteArray m3u = "#EXTM3U\n";
        // The size so far serves as a number that grows with each entry, which makes every address
        // different.
        while (m3u.size() < 160 * 1024)
            m3u += "#EXTINF:-1 group-title=\"G\",Canal\nhttp://127.0.0.1/" +
                   QByteArray::number(m3u.size()) + ".ts\n";
        QByteArray list = "[";
        for (int i = 1; list.size() < 160 * 1024; ++i)
            list += (i > 1 ? "," : "") + QByteArray(R"({"stream_id":)") + QByteArray::number(i) +
                    R"(,"name":"Canal"})";
        list += "]";
        // Chunk size and delay belong to the reply, so the same slow body can be served by either
        // route below.
        FixtureReply drip = FixtureReply::text(xtream ? list : m3u);
        drip.chunkSize = chunk;
        drip.chunkDelay = std::chrono::milliseconds(20);

        FixtureServer server;
        server.on("/list.m3u", drip);
        // Only the channel list drips. The login and the other lists answer at once, so a failure
        // comes from the slow body.
        server.on("/player_api.php", [drip](const test::RecordedRequest& r) {
            const QString action = r.queryValue(QStringLiteral("action")).value_or(QString());
            if (action == u"get_live_streams")
                return drip;
            if (action.isEmpty())
                return FixtureReply::json(R"({"user_info":{"auth":1},"server_info":{}})");
            return FixtureReply::json("[]");
        });
        test::TempDir dir;
        CatalogService service(dir.path());
        if (xtream)
            waitForTask(
                service.activateProvider(XtreamConfig{server.baseUrl(), "u", "p"}, kProfile));
        else
            waitForTask(service.activateProvider(
                M3uConfig{"L", server.url("/list.m3u").toString(), std::nullopt}, kProfile));
        // failureText gives an empty string for a sync that succeeds, so one comparison covers all
        // three rows.
        QCOMPARE(failureText(service.syncCatalog()), text);
    }

    void longAttributeLines_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("entries");
        QTest::addColumn<QString>("logo");
        // The same key opens and closes the line with 350,000 others between them; the stored icon
        // must be "last".
        QByteArray one = "#EXTM3U\n#EXTINF:-1 tvg-logo=\"first\"";
        for (int i = 0; i < 350000; ++i)
            one += " k" + QByteArray::number(i) + "=\"v\"";
        one += " tvg-logo=\"last\",Uno\nhttp://127.0.0.1/1.ts\n";
        QTest::newRow("one line of 350,000 attributes") << one << qint64(1) << "last";

        // Here the entries have no logo of their own and must take the header's. Copying the
        // 20,000 header attributes into each of the 20,000 entries would mean 400 million copies.
        QByteArray header = "#EXTM3U tvg-logo=\"header\"";
        for (int i = 0; i < 20000; ++i)
            header += " h" + QByteArray::number(i) + "=\"v\"";
        header += "\n";
        for (int i = 0; i < 20000; ++i)
            header += "#EXTINF:-1 tvg-id=\"" + QByteArray::number(i) + "\",E\nhttp://127.0.0.1/" +
                      QByteArray::number(i) + ".ts\n";
        QTest::newRow("header of 20,000 attributes over 20,000 entries")
            << header << qint64(20000) << "header";
    }
    // Attribute handling is linear in the line: the last value of a key wins, the header's
    // attributes reach every entry, and neither case takes long (quadratic handling took
    // minutes here).
    void longAttributeLines() {
        QFETCH(QByteArray, body);
        QFETCH(qint64, entries);
        QFETCH(QString, logo);
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text(body));
        test::TempDir dir;
        CatalogService service(dir.path());
        waitForTask(service.activateProvider(
            M3uConfig{"L", server.url("/list.m3u").toString(), std::nullopt}, kProfile));
        waitForTask(service.syncCatalog());
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM streams"), entries);
        // The smallest icon stands for all the rows: one entry with an empty icon would sort
        // before "header" and show up here.
        QCOMPARE(query<QString>(service.database(),
                                [](SQLite::Database& d) {
                                    return QString::fromUtf8(
                                        d.execAndGet("SELECT MIN(icon) FROM streams").getText());
                                }),
                 logo);
    }
};

// Gives the services an event loop without needing a display; the .moc is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(HostileProviderInputTest)
#include "tst_hostile_provider_input.moc"

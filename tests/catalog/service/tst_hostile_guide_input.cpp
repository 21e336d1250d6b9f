// Hostile guide and playlist bodies over real sockets: a guide that fails early while its
// body goes on, framings no server should send, a guide that fails part-way. Each failure
// leaves the previous catalog as it was.
#include "catalog/core/catalog_limits.h"
#include "catalog/http/provider_http.h"
#include "catalog/service/catalog_service.h"
#include "catalog/xmltv/guide_import.h"
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "common/worker_pool.h"
#include "support/catalog_db_support.h"
#include "support/fixture_server.h"
#include "support/raw_http_server.h"
#include "support/raw_provider.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <QElapsedTimer>
#include <QTest>
#include <SQLiteCpp/Statement.h>
#include <mutex>
#include <thread>
#include <zlib.h>

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::FixtureReply;
using vindrel::test::FixtureServer;
using vindrel::test::Framing;
using vindrel::test::RawConnection;
using vindrel::test::RawHttpServer;
using vindrel::test::RawProvider;
using vindrel::test::runTask;
using vindrel::test::xtreamStreams;

namespace {

const QString kProfile = QStringLiteral("default");
// A 64-bit constant, so sizes such as 8 * kMiB are worked out in 64 bits.
constexpr qint64 kMiB = 1024 * 1024;

// Converts to UTC before formatting, which is what makes the fixed "+0000" true: 14:30:05 at UTC+2
// becomes "...123005 +0000".
QByteArray xmltvTime(const QDateTime& at) {
    return at.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toUtf8() + " +0000";
}

// Programmes of channel c0, one a minute from an hour ago; `from` counts on.
QByteArray programmes(int from, int count) {
    QByteArray xml;
    // Programme i runs from start + i minutes to start + i + 1 minutes, so each stop is the next
    // one's start. programmes(0, 10) covers minutes -60 to -50, already over when the test runs,
    // while programmes(0, 1500) covers 25 hours and so reaches 24 hours ahead. The clock is read
    // again on each call.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (int i = from; i < from + count; ++i)
        xml += "<programme channel=\"c0\" start=\"" + xmltvTime(start.addSecs(60 * i)) +
               "\" stop=\"" + xmltvTime(start.addSecs(60 * (i + 1))) + "\"><title>P" +
               QByteArray::number(i) + "</title></programme>\n";
    return xml;
}

// Leaves <tv> open: callers add the programmes and then either "</tv>" or, for a guide that has to
// go on, nothing.
QByteArray guideHead() {
    return "<?xml version=\"1.0\"?>\n<tv>\n";
}

// Every row of every table, in row order, but the sync marks and the guide address that a
// sync writes whatever happens: equal dumps are equal catalogs.
QByteArray fileDump(CatalogDatabase& db) {
    // Runs as one job on the database and waits for its result. The table names are gathered
    // first, then each table is read whole, so a table added to the schema later enters the
    // comparison by itself.
    return test::result(db.run([](SQLite::Database& d) {
        QByteArray out;
        QList<QByteArray> tables;
        SQLite::Statement names(d, "SELECT name FROM sqlite_master WHERE type = 'table' AND name "
                                   "NOT LIKE 'sqlite_%' ORDER BY name");
        while (names.executeStep())
            tables.append(QByteArray(names.getColumn(0).getText()));
        for (const QByteArray& table : tables) {
            SQLite::Statement rows(d, "SELECT * FROM \"" + table.toStdString() + "\"");
            out += "== " + table + '\n';
            // Columns are joined with tabs and rows end with a line break. A NULL column gives
            // empty text, and its tab still keeps the later columns in place.
            while (rows.executeStep()) {
                QByteArray row;
                for (int c = 0; c < rows.getColumnCount(); ++c)
                    row += QByteArray(rows.getColumn(c).getText()) + '\t';
                // The first column of metadata is taken as the key. The tab inside each prefix
                // makes the whole key match, so a longer key that merely begins with epg_url would
                // still be dumped.
                if (table == "metadata" &&
                    (row.startsWith("catalog_complete_at\t") || row.startsWith("epg_synced_at\t") ||
                     row.startsWith("epg_url\t")))
                    continue;
                out += row + '\n';
            }
        }
        return out;
    }));
}

qint64 count(CatalogDatabase& db, const char* sql) {
    return test::scalar(db, sql);
}

// Runs a whole sync and returns the progress texts it reported, also when it fails part-way. The
// text of a failure goes to *failure, which is left untouched on success, so a caller that passes
// it must start with an empty string. Without the pointer a failure is dropped, and the caller has
// to notice it by what the catalog holds.
QStringList syncMessages(CatalogService& service, int timeoutMs, QString* failure = nullptr) {
    QStringList messages;
    try {
        runTask(service.syncCatalog(
                    [&messages](const CatalogProgress& p) { messages.append(p.message); }),
                timeoutMs);
    } catch (const std::runtime_error& e) {
        // A timeout of runTask is told apart from a failed import by its text, which must stay
        // equal to the one compared here. It is thrown on, so that a sync that hangs fails the
        // test instead of passing for an import error.
        if (QByteArray(e.what()) == "the task did not finish in time")
            throw;
        if (failure)
            *failure = describeError(std::current_exception());
    } catch (...) {
        if (failure)
            *failure = describeError(std::current_exception());
    }
    return messages;
}

// Compresses a stream piece by piece, each piece flushed so that it can be sent alone.
class GzipPieces {
  public:
    // Window bits of 15 + 16 ask zlib for the largest window and a gzip header instead of a zlib
    // one. The header comes out with the first piece, and later pieces may refer back to earlier
    // ones, so they must be sent in the order they were made.
    GzipPieces() { deflateInit2(&zs_, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY); }
    ~GzipPieces() { deflateEnd(&zs_); }
    QByteArray operator()(const QByteArray& in) {
        QByteArray out;
        QByteArray buffer(256 * 1024, Qt::Uninitialized);
        // The cast is there because zlib declares next_in without const; deflate reads the input
        // and does not write to it.
        zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        zs_.avail_in = uInt(in.size());
        // A buffer that comes back full may mean that more output is waiting, so deflate runs
        // again until it leaves room. Z_SYNC_FLUSH ends the output on a byte boundary, which lets
        // the receiver inflate everything fed so far. Z_FINISH is not used, so the stream has no
        // end mark, as fits a body without an end.
        do {
            zs_.next_out = reinterpret_cast<Bytef*>(buffer.data());
            zs_.avail_out = uInt(buffer.size());
            deflate(&zs_, Z_SYNC_FLUSH);
            out.append(buffer.constData(), buffer.size() - qsizetype(zs_.avail_out));
        } while (zs_.avail_out == 0);
        return out;
    }

  private:
    // Zeroed before deflateInit2 runs: null allocator fields tell zlib to use its own.
    z_stream zs_{};
};

// A guide that starts with `head`, sent at once, and then brings a few valid programmes
// every 100 ms for ever (far above the slowest pace a body may keep), chunked.
RawHttpServer::Script endlessChunkedGuide(QByteArray head, bool gzip) {
    // Copies the head into the script, which runs on the server's side after this function has
    // returned.
    return [head, gzip](RawConnection& c) {
        // The head is the same with and without gzip and names no Content-Encoding. A send that
        // fails means the client has gone, and the script then ends.
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: "
                    "chunked\r\n\r\n"))
            return;
        // Made inside the script, so every connection gets a gzip stream of its own that begins
        // with a header.
        GzipPieces deflate;
        const auto body = [&](const QByteArray& text) {
            return RawHttpServer::chunk(gzip ? deflate(text) : text);
        };
        // The head goes out in pieces of 64 KiB, without pauses: one of 8 MiB takes a little over
        // 128 chunks, and a client that gives up half-way stops the rest.
        for (qsizetype at = 0; at < head.size(); at += 64 * 1024)
            if (!c.send(body(head.mid(at, 64 * 1024))))
                return;
        // Five programmes of about 110 bytes make some 550 bytes per turn, or 5.5 KB a second
        // before compression. The loop has no other end than a failed send, so it stops when the
        // client closes the connection; that is what the tests wait for with clientsGone().
        const QByteArray filler = programmes(0, 5);
        while (c.send(body(filler)))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
}

// Programmes of ten channels c0..c9, one a minute each from an hour ago, then the root's end.
QByteArray tenChannelGuide(int total) {
    QByteArray xml = guideHead();
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (int i = 0; i < total; ++i) {
        // Integer division puts ten programmes on the same minute, one per channel: i = 23 is
        // channel c3 at minute 2. A total of 20000 gives each channel 2000 programmes, or 33 hours
        // and 20 minutes.
        const QDateTime at = start.addSecs(60 * (i / 10));
        xml += "<programme channel=\"c" + QByteArray::number(i % 10) + "\" start=\"" +
               xmltvTime(at) + "\" stop=\"" + xmltvTime(at.addSecs(60)) +
               "\"><title>T</title></programme>\n";
    }
    return xml + "</tv>\n";
}

// Names the guide in the header's url-tvg and gives channel i the id "c" + i, the ids that the
// guides above use. At least one channel is needed for the programmes of c0 to have an owner.
QByteArray playlistWithGuide(const QString& guideUrl, int channels) {
    QByteArray m3u = "#EXTM3U url-tvg=\"" + guideUrl.toUtf8() + "\"\n";
    for (int i = 0; i < channels; ++i)
        m3u += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\" group-title=\"TV\",Canal " +
               QByteArray::number(i) + "\nhttp://127.0.0.1/live/" + QByteArray::number(i) + ".ts\n";
    return m3u;
}

// Picks which download is broken in brokenFramingKeepsTheCatalog and, with it, which import has to
// report the failure.
enum class Importer { playlist, guide, xtream };

} // namespace

// Lets QFETCH and addColumn carry these types through QVariant. The macro specialises a Qt
// template and has to stand at global scope, so the unnamed namespace is closed before it.
Q_DECLARE_METATYPE(vindrel::test::Framing)
Q_DECLARE_METATYPE(Importer)

namespace {} // namespace

// Most of the tests on failures build a good catalog first, take a dump, make one server hostile,
// import again and compare. Servers, directory and service are made anew for each data row; body
// pace, catalog limits, connect timeout and language belong to the process and are what init() and
// cleanup() put back.
class HostileGuideInputTest : public QObject {
    Q_OBJECT

    const QString guideUnavailable = QStringLiteral("Guía no disponible; continuando sin EPG");

  private slots:
    // Runs before every data row. Spanish is set because the expected texts are compared literally
    // in Spanish.
    void init() {
        appLanguageNotifier().setValue(AppLanguage::es);
        setDefaultBodyPace(BodyPace());
        setCatalogLimits(CatalogLimits());
        setProviderConnectTimeout(kProviderConnectTimeout);
    }
    // Qt Test calls this also after a failed check has left the test early, so a tight limit set
    // by one row does not reach the next.
    void cleanup() {
        setDefaultBodyPace(BodyPace());
        setCatalogLimits(CatalogLimits());
        setProviderConnectTimeout(kProviderConnectTimeout);
    }

    // Three bad heads, each alone and in a sync, each plain and compressed: twelve rows.
    void earlyGuideFailureStopsItsDownload_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("inSync");
        QTest::addColumn<bool>("gzip");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QByteArray times =
            " start=\"" + xmltvTime(now) + "\" stop=\"" + xmltvTime(now.addSecs(60)) + "\"";
        // The bad programme, then 200 KB of good ones.
        const QByteArray nul = guideHead() + "<programme channel=\"c0\"" + times + "><title>A" +
                               QByteArray(1, '\0') + "B</title></programme>\n" +
                               programmes(0, 1500);
        // The start tag is closed after the 8 MiB value but the programme is not, so the filler
        // that follows lands inside it.
        const QByteArray longId =
            guideHead() + "<programme channel=\"" + QByteArray(8 * kMiB, 'x') + "\"" + times + ">";
        // The names run from a0 to a999999, all different, so the tag does not break XML's rule
        // against repeated attributes. It comes to nearly 12 MB and is left without its ">", so
        // what follows still belongs to the tag.
        QByteArray attributes = guideHead() + "<programme";
        for (int i = 0; i < 1'000'000; ++i)
            attributes += " a" + QByteArray::number(i) + "=\"1\"";
        for (const bool inSync : {false, true})
            for (const bool gzip : {false, true}) {
                // Gives row names such as "8 MiB channel id, in a playlist sync, gzip".
                const QByteArray where = QByteArray(inSync ? ", in a playlist sync" : ", alone") +
                                         (gzip ? ", gzip" : "");
                QTest::addRow("NUL in the first programme%s", where.constData())
                    << nul << inSync << gzip;
                QTest::addRow("8 MiB channel id%s", where.constData()) << longId << inSync << gzip;
                QTest::addRow("a million attributes%s", where.constData())
                    << attributes << inSync << gzip;
            }
    }
    // The reading fails within the first MBs while the chunked body goes on for ever: the
    // import ends, and its download and workers stop with it.
    void earlyGuideFailureStopsItsDownload() {
        QFETCH(QByteArray, head);
        QFETCH(bool, inSync);
        QFETCH(bool, gzip);
        RawHttpServer guide(endlessChunkedGuide(head, gzip));
        FixtureServer server;
        // A first catalog with a guide of its own, then the same playlist naming the guide
        // that fails.
        server.on("/good.xml", FixtureReply::text(guideHead() + programmes(0, 10) + "</tv>\n"));
        server.on("/list.m3u",
                  FixtureReply::text(playlistWithGuide(server.url("/good.xml").toString(), 3)));
        // Declared before the service and so destroyed after it: the catalog's directory outlives
        // the open database.
        test::TempDir dir;
        CatalogService service(dir.path());
        // The config names no guide of its own, so the address comes from the playlist's url-tvg.
        // Changing the playlist's answer below is therefore enough to change the guide.
        const M3uConfig config{"L", server.url("/list.m3u").toString(), std::nullopt};
        waitForTask(service.activateProvider(config, kProfile));
        syncMessages(service, 60000);
        // The first sync's failure is not asked for, so this count is what proves that there is a
        // stored guide to keep.
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM epg_programs"), qint64(10));
        server.on("/list.m3u", FixtureReply::text(
                                   playlistWithGuide(guide.url(QStringLiteral("/guide.xml")), 3)));
        // Taken after the playlist's answer was changed but before anything reads it, so it shows
        // the catalog of the first sync.
        const QByteArray before = fileDump(service.database());

        QElapsedTimer took;
        took.start();
        // Inside a sync a failed guide must not fail the sync: it ends without an error and
        // reports the guide as unavailable. Alone, the same failure comes back in the outcome, not
        // as an exception.
        if (inSync) {
            QString failure;
            const QStringList messages = syncMessages(service, 120000, &failure);
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QVERIFY(messages.contains(guideUnavailable));
        } else {
            // A lone import is tied to the provider that is active now, through this token.
            const ProviderToken token = service.requireActiveSource();
            const QString url = guide.url(QStringLiteral("/guide.xml"));
            const ProgressListener none;
            const GuideImportOutcome outcome =
                runTask(service.importGuide(url, none, token), 120000);
            QVERIFY(!outcome.imported);
        }
        qInfo() << "import ended after" << took.elapsed() << "ms";
        // The guide's connection is closed by the player, and no worker is left behind,
        // while the body would go on for ever.
        QTRY_VERIFY_WITH_TIMEOUT(guide.clientsGone(), 10000);
        // The pool is shared by the whole process, so zero means that no job of this import, or of
        // an earlier row, is still running.
        QTRY_COMPARE_WITH_TIMEOUT(WorkerPool::shared().activeJobs(), 0, 10000);
        qInfo() << "download stopped after" << took.elapsed() << "ms";
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM epg_programs"), qint64(10));
        // Alone, the guide was the one thing imported, so the whole dump has to be equal. In a
        // sync the playlist is imported too, and the programme count is what this test checks.
        if (!inSync)
            QCOMPARE(fileDump(service.database()), before);
    }

    void guideImportEndsWithTheProvider_data() {
        QTest::addColumn<bool>("quit");
        QTest::newRow("provider change") << false;
        QTest::newRow("application exit") << true;
    }
    // A guide that goes on for ever, slowly, is not waited for when the provider changes or
    // the application ends (which resets the service before it goes).
    void guideImportEndsWithTheProvider() {
        QFETCH(bool, quit);
        // The head is valid and so is the filler: this guide has no reason to fail by itself, and
        // the sync can end only through the change below.
        RawHttpServer guide(endlessChunkedGuide(guideHead(), false));
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text(
                                   playlistWithGuide(guide.url(QStringLiteral("/guide.xml")), 3)));
        server.on("/other.m3u", FixtureReply::text(playlistWithGuide({}, 1)));
        test::TempDir dir;
        // Held by pointer so that the test chooses when the service is destroyed. service->reset()
        // further down is the service's own method, while service.reset() on the last line
        // destroys it.
        auto service = std::make_unique<CatalogService>(dir.path());
        const M3uConfig config{"L", server.url("/list.m3u").toString(), std::nullopt};
        waitForTask(service->activateProvider(config, kProfile));
        QStringList messages;
        const ProgressListener listener = [&messages](const CatalogProgress& p) {
            messages.append(p.message);
        };
        // Both are written by the coroutine and read by the test while the event loop runs, so
        // they are declared before it starts.
        std::optional<QString> failure;
        bool ended = false;
        // The captures of a coroutine lambda live in the lambda object, not in the coroutine's
        // frame. It is kept in a named variable for that reason: a temporary would be gone at the
        // first suspension, and the references with it.
        auto sync = [&]() -> QCoro::Task<void> {
            try {
                co_await service->syncCatalog(listener);
            } catch (...) {
                failure = describeError(std::current_exception());
            }
            ended = true;
        };
        // A QCoro task starts at once and runs to its first suspension; the rest proceeds in the
        // QTRY loops below, which process events.
        QCoro::Task<void> running = sync();
        // A connection to the guide shows that the sync has read the playlist and is now in its
        // guide step, the moment the change has to interrupt.
        QTRY_VERIFY_WITH_TIMEOUT(guide.connections() > 0, 20000);
        QVERIFY(!ended);
        QElapsedTimer took;
        took.start();
        if (quit) {
            waitForTask(service->reset());
        } else {
            const M3uConfig other{"O", server.url("/other.m3u").toString(), std::nullopt};
            waitForTask(service->activateProvider(other, kProfile));
        }
        QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
        // The optional must hold a value before it is read. A sync that ended normally, with the
        // guide merely unavailable, would leave it empty and fail here: both kinds of change have
        // to end the sync as a provider change.
        QVERIFY(failure);
        QCOMPARE(*failure, QStringLiteral("Se ha cambiado de proveedor."));
        QTRY_VERIFY_WITH_TIMEOUT(guide.clientsGone(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(WorkerPool::shared().activeJobs(), 0, 10000);
        qInfo() << "the guide's download stopped" << took.elapsed() << "ms after the change";
        service.reset();
    }

    void partlyFailedGuideKeepsTheStoredOne_data() {
        QTest::addColumn<bool>("overCap");
        QTest::newRow("over the programme cap") << true;
        QTest::newRow("catalog file full") << false;
    }
    // A guide that fails after thousands of its programmes were read stores none of them,
    // inside a playlist sync, and says why.
    void partlyFailedGuideKeepsTheStoredOne() {
        QFETCH(bool, overCap);
        FixtureServer server;
        // The first guide has ten programmes and the second 20000, on the same ten channels, so
        // the two playlists differ in nothing but the guide's address.
        server.on("/good.xml", FixtureReply::text(guideHead() + programmes(0, 10) + "</tv>\n"));
        server.on("/big.xml", FixtureReply::text(tenChannelGuide(20000)));
        server.on("/list.m3u",
                  FixtureReply::text(playlistWithGuide(server.url("/good.xml").toString(), 10)));
        test::TempDir dir;
        CatalogService service(dir.path());
        const M3uConfig config{"L", server.url("/list.m3u").toString(), std::nullopt};
        waitForTask(service.activateProvider(config, kProfile));
        syncMessages(service, 60000);
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM epg_programs"), qint64(10));
        server.on("/list.m3u",
                  FixtureReply::text(playlistWithGuide(server.url("/big.xml").toString(), 10)));
        const QByteArray before = fileDump(service.database());
        if (overCap) {
            CatalogLimits limits;
            // A fifth of the 20000 programmes in /big.xml, so the cap is met well after reading
            // has begun. The other limits keep their defaults.
            limits.guideProgrammes = 4000;
            setCatalogLimits(limits);
        } else {
            // Room for the playlist's rows, not for the guide's.
            test::result(service.database().run([](SQLite::Database& d) {
                // SQLite refuses to grow a file past max_page_count and reports it as full; here
                // that is eight pages more than it has now. The setting belongs to the connection
                // and is not kept in the file, so it is made through the service's own database.
                const qint64 pages = d.execAndGet("PRAGMA page_count").getInt64();
                d.exec("PRAGMA max_page_count = " + std::to_string(pages + 8));
            }));
        }
        QString failure;
        const QStringList messages = syncMessages(service, 60000, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(messages.contains(guideUnavailable));
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM epg_programs"), qint64(10));
        QCOMPARE(fileDump(service.database()), before);

        // The guide step alone tells what went wrong, in the user's words.
        const ProviderToken token = service.requireActiveSource();
        const QString url = server.url("/big.xml").toString();
        const ProgressListener none;
        const GuideImportOutcome outcome = runTask(service.importGuide(url, none, token), 60000);
        QVERIFY(!outcome.imported);
        // Zero although thousands were read: the outcome does not count programmes that were not
        // kept.
        QCOMPARE(outcome.programmes, qint64(0));
        // The cap has a fixed text of its own; for a full file the test asks no more than that
        // some text is given.
        if (overCap)
            QCOMPARE(outcome.failure, catalogTooLargeText());
        else
            QVERIFY(!outcome.failure.isEmpty());
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM epg_programs"), qint64(10));
    }

    void brokenFramingKeepsTheCatalog_data() {
        QTest::addColumn<Importer>("importer");
        QTest::addColumn<Framing>("framing");
        // Each importer meets every entry of kBrokenFramings, with both names in the row's title.
        const std::pair<const char*, Importer> importers[] = {
            {"playlist", Importer::playlist},
            {"guide", Importer::guide},
            {"xtream", Importer::xtream},
        };
        for (const auto& [importerName, importer] : importers)
            for (const auto& [framingName, framing] : vindrel::test::kBrokenFramings)
                QTest::addRow("%s, %s", importerName, framingName) << importer << framing;
    }
    // A body whose framing is broken fails as a broken download, however much it brought
    // before the break, and the catalog stays as the last good sync left it. None of them
    // waits for a silence limit: with the body's limits far away, the import must end
    // within the test's own.
    void brokenFramingKeepsTheCatalog() {
        QFETCH(Importer, importer);
        QFETCH(Framing, framing);
        BodyPace pace;
        // Ten minutes of allowed silence and no floor on the pace put both body limits far beyond
        // the 20 s given to the import below. Ending in time therefore shows that the broken
        // framing itself was noticed.
        pace.inactivity = std::chrono::minutes(10);
        pace.floorBytes = 0;
        setDefaultBodyPace(pace);
        RawProvider provider;
        // One provider serves all three bodies, each for 300 entries, so the same checks fit
        // whichever importer the row names.
        provider.set(playlistWithGuide(provider.url("/guide.xml"), 300),
                     guideHead() + programmes(0, 300) + "</tv>\n", xtreamStreams(300));
        test::TempDir dir;
        CatalogService service(dir.path());
        if (importer == Importer::xtream)
            waitForTask(
                service.activateProvider(XtreamConfig{provider.baseUrl(), "u", "p"}, kProfile));
        else
            waitForTask(service.activateProvider(
                M3uConfig{"L", provider.url("/list.m3u"), std::nullopt}, kProfile));
        QString failure;
        syncMessages(service, 60000, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM streams"), qint64(300));
        // Kept as a number because the Xtream rows need not have any programmes; for the other two
        // a stored guide is required, or the later comparison would prove nothing.
        const qint64 programmesBefore =
            count(service.database(), "SELECT COUNT(*) FROM epg_programs");
        if (importer != Importer::xtream)
            QVERIFY(programmesBefore > 0);
        const QByteArray before = fileDump(service.database());

        // The request to break is picked by a piece of its address: a path for the M3U files, the
        // action in the query for Xtream.
        provider.breakOn(importer == Importer::playlist ? "/list.m3u"
                         : importer == Importer::guide  ? "/guide.xml"
                                                        : "action=get_live_streams",
                         framing);
        QElapsedTimer took;
        took.start();
        // The guide is imported alone because a sync would turn its failure into the general
        // message. A broken playlist or channel list fails the sync itself, and its text arrives
        // in failure, which was checked to be empty above.
        if (importer == Importer::guide) {
            const ProviderToken token = service.requireActiveSource();
            const QString url = provider.url("/guide.xml");
            const ProgressListener none;
            const GuideImportOutcome outcome =
                runTask(service.importGuide(url, none, token), 20000);
            QVERIFY(!outcome.imported);
            QCOMPARE(outcome.failure, guideErrorTexts().cannotConnect);
        } else {
            syncMessages(service, 20000, &failure);
            QCOMPARE(failure, importer == Importer::playlist
                                  ? m3uErrorTexts().cannotConnect
                                  : QStringLiteral("No se pudo conectar con tu proveedor. Revisa "
                                                   "la dirección y tu conexión."));
        }
        qInfo() << "failed after" << took.elapsed() << "ms";
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM streams"), qint64(300));
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM epg_programs"), programmesBefore);
        QCOMPARE(fileDump(service.database()), before);
    }

    void interimAnswersAreSkipped_data() {
        QTest::addColumn<bool>("xtream");
        QTest::addColumn<QByteArray>("interim");
        // Each interim head ends with its own blank line, so several can be joined, as in the
        // third row, and the final head still begins on a fresh line.
        const QByteArray processing = "HTTP/1.1 102 Processing\r\n\r\n";
        const QByteArray hints =
            "HTTP/1.1 103 Early Hints\r\nLink: </logo.png>; rel=preload\r\n\r\n";
        for (const bool xtream : {false, true}) {
            const char* what = xtream ? "xtream" : "playlist and guide";
            QTest::addRow("%s, 102", what) << xtream << processing;
            QTest::addRow("%s, 103", what) << xtream << hints;
            QTest::addRow("%s, 102 then 103", what) << xtream << processing + hints;
        }
    }
    // Interim answers before every final head: the imports read the final answers.
    void interimAnswersAreSkipped() {
        QFETCH(bool, xtream);
        QFETCH(QByteArray, interim);
        RawProvider provider;
        provider.set(playlistWithGuide(provider.url("/guide.xml"), 30),
                     guideHead() + programmes(0, 20) + "</tv>\n", xtreamStreams(30));
        provider.sendFirst(interim);
        test::TempDir dir;
        CatalogService service(dir.path());
        if (xtream)
            waitForTask(
                service.activateProvider(XtreamConfig{provider.baseUrl(), "u", "p"}, kProfile));
        else
            waitForTask(service.activateProvider(
                M3uConfig{"L", provider.url("/list.m3u"), std::nullopt}, kProfile));
        QString failure;
        const QStringList messages = syncMessages(service, 60000, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM streams"), qint64(30));
        // The Xtream rows end here; the guide checks below are for the playlist's guide.
        if (xtream)
            return;
        QVERIFY(!messages.contains(guideUnavailable));
        QCOMPARE(count(service.database(), "SELECT COUNT(*) FROM epg_programs"), qint64(20));
        // The guide step alone too.
        const ProviderToken token = service.requireActiveSource();
        const QString url = provider.url("/guide.xml");
        const ProgressListener none;
        const GuideImportOutcome outcome = runTask(service.importGuide(url, none, token), 60000);
        QVERIFY2(outcome.imported, qPrintable(outcome.failure));
        // The lone import reads the same 20 programmes again behind the same interim answers.
        QCOMPARE(outcome.programmes, qint64(20));
    }

    void httpsOnAPlainPortCannotConnect_data() {
        QTest::addColumn<bool>("guide");
        QTest::newRow("guide") << true;
        QTest::newRow("playlist") << false;
    }
    // A redirect to https on a port that speaks plain HTTP: the TLS handshake never ends, and
    // the download fails as one that cannot connect once the set-up limit is over, not as a
    // silent server after the head's 30 s.
    void httpsOnAPlainPortCannotConnect() {
        QFETCH(bool, guide);
        // Waits for a request head that a TLS client never sends.
        RawHttpServer plain([](RawConnection&) {});
        FixtureServer server;
        // Changes the scheme alone: host, port and path still lead to the plain server.
        const QString target = plain.url(QStringLiteral("/guide.xml"))
                                   .replace(QStringLiteral("http:"), QStringLiteral("https:"));
        server.on("/hop", FixtureReply::redirect(target.toUtf8()));
        setProviderConnectTimeout(std::chrono::milliseconds(300));
        const DownloadErrorTexts texts = guide ? guideErrorTexts() : m3uErrorTexts();
        ProviderHttpClient client;
        QElapsedTimer took;
        took.start();
        QString failure;
        try {
            const QString url = server.url("/hop").toString();
            // Just UserFacingError is caught. A timeout of runTask or an error of another kind
            // escapes and fails the test.
            runTask(downloadStream(client, url, texts), 60000);
        } catch (const UserFacingError& e) {
            failure = e.message();
        }
        qInfo() << "failed after" << took.elapsed() << "ms";
        QCOMPARE(failure, texts.cannotConnect);
        // Well under the 30 s allowed for a head, so the 300 ms set-up limit must have ended the
        // wait.
        QVERIFY(took.elapsed() < 20000);
        // Shows that the redirect was followed and the plain port reached, so the failure comes
        // from the handshake and not from an earlier step.
        QTRY_VERIFY(plain.connections() > 0);
    }
};

// Runs the tests with an event loop but no GUI, so no display is needed. The .moc is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(HostileGuideInputTest)
#include "tst_hostile_guide_input.moc"

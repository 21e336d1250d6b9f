// Hostile bodies against the catalog tool: a megabyte of gzip that stands for a catalog of
// gigabytes is refused as it inflates, with the tool's peak memory bounded; one entry past
// its bounds among good ones is skipped while the import goes on; a body that never ends
// ends at the download's time limit. Every refusal leaves the catalog file as it was.
#include "support/catalog_tool_run.h"
#include "support/fixture_server.h"
#include "support/gzip_generated.h"
#include "support/temp_dir.h"

#include <QFileInfo>
#include <QMutex>
#include <QProcessEnvironment>
#include <QTest>
#include <SQLiteCpp/Database.h>

#include <functional>
#include <sys/resource.h>

using namespace vindrel;
using vindrel::test::checksum;
using vindrel::test::failureLine;
using Run = vindrel::test::ToolRun;
using vindrel::test::FixtureReply;
using vindrel::test::FixtureServer;

namespace {

const QString kCatalogTooLarge =
    QStringLiteral("Tu proveedor ha enviado un catálogo demasiado grande.");
constexpr qint64 kMiB = 1024 * 1024;

test::ToolRun
runTool(const QStringList& args,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    return test::runCatalogTool(args, 240000, environment);
}

// gzip of every block the generator gives until an empty one, at its strongest.
QByteArray gzipOf(const std::function<QByteArray(qint64)>& block) {
    return test::gzipGenerated({}, block, {}, Z_BEST_COMPRESSION, 9);
}

// 3,300 entries each just under the bound on one entry: five texts of 15 to 30 KB and a URL.
QByteArray playlistOfFullEntries() {
    return gzipOf([](qint64 i) {
        if (i > 3300)
            return QByteArray();
        if (i == 0)
            return QByteArray("#EXTM3U\n");
        const QByteArray t = "e" + QByteArray::number(i) + QByteArray(29990, 't');
        return "#EXTINF:-1 tvg-id=\"" + t + "\" tvg-logo=\"" + t + "\" catchup-source=\"" +
               QByteArray(15000, 's') + "\" http-user-agent=\"" + t + "\" group-title=\"G\"," +
               QByteArray(25000, 'n') + "\nhttp://127.0.0.1/live/" + QByteArray::number(i) +
               ".ts\n";
    });
}

// 10 GiB of comment lines: one member of 64 MiB, and that member again 159 times (a body
// may hold gzip members one after another).
QByteArray playlistBombOfComments() {
    const QByteArray lines = (QByteArray("#") + QByteArray(1022, 'c') + "\n").repeated(1024);
    const QByteArray first = gzipOf([&](qint64 i) {
        return i == 0 ? QByteArray("#EXTM3U\n") : i <= 64 ? lines : QByteArray();
    });
    const QByteArray member = gzipOf([&](qint64 i) { return i < 64 ? lines : QByteArray(); });
    return first + member.repeated(159);
}

// Live channels of about 96 KB each: three texts of 32,000 letters.
QByteArray xtreamFullChannels(int count) {
    return gzipOf([count](qint64 i) {
        if (i > count)
            return QByteArray();
        if (i == 0)
            return QByteArray("[");
        return (i > 1 ? ",{" : "{") + QByteArray("\"stream_id\":") + QByteArray::number(i) +
               ",\"name\":\"n" + QByteArray::number(i) + QByteArray(32000, 'N') +
               "\",\"stream_icon\":\"" + QByteArray(32000, 'i') + "\",\"epg_channel_id\":\"" +
               QByteArray(32000, 'e') + "\",\"category_id\":\"1\"}" + (i == count ? "]" : "");
    });
}

// 300 good entries and, in their middle, the one given.
QByteArray playlistWith(const QByteArray& odd) {
    QByteArray out = "#EXTM3U\n";
    for (int i = 0; i < 300; ++i) {
        out += "#EXTINF:-1 group-title=\"G\",Canal " + QByteArray::number(i) +
               "\nhttp://127.0.0.1/live/" + QByteArray::number(i) + ".ts\n";
        if (i == 150)
            out += odd;
    }
    return out;
}

QByteArray xtreamWith(const QByteArray& odd) {
    QByteArray out = "[";
    for (int i = 1; i <= 300; ++i) {
        out += (i > 1 ? ",{" : "{") + QByteArray("\"stream_id\":") + QByteArray::number(i) +
               ",\"name\":\"Canal " + QByteArray::number(i) + "\",\"category_id\":\"1\"}";
        if (i == 150)
            out += "," + odd;
    }
    return out + "]";
}

class XtreamScript {
  public:
    explicit XtreamScript(FixtureServer& server) {
        set("", FixtureReply::json(
                    "{\"user_info\":{\"auth\":1,\"status\":\"Active\"},\"server_info\":{}}"));
        set("get_live_categories",
            FixtureReply::json("[{\"category_id\":\"1\",\"category_name\":\"C\"}]"));
        set("get_live_streams",
            FixtureReply::json("[{\"stream_id\":1,\"name\":\"Canal\",\"category_id\":\"1\"}]"));
        server.on(QStringLiteral("/player_api.php"), [this](const test::RecordedRequest& r) {
            QMutexLocker lock(&mutex_);
            return replies_.value(r.queryValue(QStringLiteral("action")).value_or(QString()),
                                  FixtureReply::json("[]"));
        });
    }
    void set(const QString& action, const FixtureReply& reply) {
        QMutexLocker lock(&mutex_);
        replies_.insert(action, reply);
    }

  private:
    QMutex mutex_;
    QMap<QString, FixtureReply> replies_;
};

// The largest resident size any child of this process reached, in bytes.
qint64 childrenPeakBytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

qint64 entries(const QString& db) {
    SQLite::Database file(db.toStdString(), SQLite::OPEN_READONLY);
    return file.execAndGet("SELECT COUNT(*) FROM streams").getInt64();
}

} // namespace

class CatalogToolHostileBodiesTest : public QObject {
    Q_OBJECT
  private slots:
    void inflatedFarPastRealCatalogs_data() {
        QTest::addColumn<bool>("xtream");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("playlist of 3,300 entries at their bound")
            << false << playlistOfFullEntries();
        QTest::newRow("playlist of 10 GiB of comment lines") << false << playlistBombOfComments();
        QTest::newRow("5,000 Xtream channels of 96 KB") << true << xtreamFullChannels(5000);
    }
    // Each body is under a megabyte or two on the wire: refused while it inflates, long
    // before it fills memory or the disk, and the catalog file stays as it was.
    void inflatedFarPastRealCatalogs() {
        QFETCH(bool, xtream);
        QFETCH(QByteArray, body);
        QVERIFY2(body.size() < 24 * kMiB, qPrintable(QString::number(body.size())));
        FixtureServer server;
        XtreamScript script(server);
        server.on("/good.m3u", FixtureReply::text(test::channelPlaylist(300)));
        server.on("/bad.m3u", FixtureReply::text(body));
        test::TempDir dir;
        const QString db = dir.file("c.db");
        const QStringList args =
            xtream ? QStringList{"import-xtream", server.baseUrl(), "u", "p", "--db", db}
                   : QStringList{"import-m3u", server.url("/bad.m3u").toString(), "--db", db};
        const QStringList good =
            xtream ? args
                   : QStringList{"import-m3u", server.url("/good.m3u").toString(), "--db", db};
        QCOMPARE(runTool(good).exitCode, 0);
        const QByteArray before = checksum(db);
        const qint64 sizeBefore = QFileInfo(db).size();

        if (xtream)
            script.set("get_live_streams", FixtureReply::json(body));
        const Run run = runTool(args);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(failureLine(run), kCatalogTooLarge);
        QCOMPARE(checksum(db), before);
        QCOMPARE(QFileInfo(db).size(), sizeBefore);
        const qint64 peak = childrenPeakBytes();
        qInfo() << "peak of the tool" << peak / kMiB << "MiB";
        QVERIFY2(peak < 400 * kMiB, qPrintable(QString::number(peak / kMiB) + " MiB"));
    }

    void oneEntryPastItsBounds_data() {
        QTest::addColumn<bool>("xtream");
        QTest::addColumn<QByteArray>("odd");
        QTest::newRow("playlist, URL of 16,385 bytes")
            << false
            << "#EXTINF:-1,Largo\nhttp://127.0.0.1/" + QByteArray(16385 - 20, 'u') + ".ts\n";
        const QByteArray t(30000, 't');
        QTest::newRow("playlist, entry of 150 KB")
            << false
            << "#EXTINF:-1 tvg-id=\"" + t + "\" tvg-logo=\"" + t + "\" http-referrer=\"" + t +
                   "\" http-user-agent=\"" + t + "\"," + t + "\nhttp://127.0.0.1/big.ts\n";
        QTest::newRow("xtream, URL of 16,385 bytes")
            << true
            << "{\"stream_id\":9999,\"name\":\"Largo\",\"direct_source\":\"http:/"
               "/127.0.0.1/" +
                   QByteArray(16385 - 17, 'u') + "\"}";
        QTest::newRow("xtream, entry of 180 KB")
            << true
            << "{\"stream_id\":9999,\"name\":\"" + QByteArray("\xC3\xB1").repeated(30000) +
                   "\",\"stream_icon\":\"" + QByteArray("\xC3\xB1").repeated(30000) +
                   "\",\"epg_channel_id\":\"" + QByteArray("\xC3\xB1").repeated(30000) + "\"}";
    }
    // The entry is left out and counted in the log; the 300 others make the catalog.
    void oneEntryPastItsBounds() {
        QFETCH(bool, xtream);
        QFETCH(QByteArray, odd);
        FixtureServer server;
        XtreamScript script(server);
        server.on("/list.m3u", FixtureReply::text(playlistWith(odd)));
        script.set("get_live_streams", FixtureReply::json(xtreamWith(odd)));
        test::TempDir dir;
        const QString db = dir.file("c.db");
        const Run run = runTool(
            xtream ? QStringList{"import-xtream", server.baseUrl(), "u", "p", "--db", db}
                   : QStringList{"import-m3u", server.url("/list.m3u").toString(), "--db", db});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(entries(db), qint64(300));
        QVERIFY2(run.err.contains(QStringLiteral("1 entries past the size bounds of one entry "
                                                 "were skipped")),
                 qPrintable(run.err));
    }

    void bodyThatNeverEnds_data() {
        QTest::addColumn<bool>("guide");
        QTest::addColumn<QString>("text");
        QTest::newRow("playlist") << false
                                  << QStringLiteral("La lista M3U no ha respondido a tiempo. "
                                                    "Inténtalo de nuevo.");
        QTest::newRow("guide") << true << QStringLiteral("La guía no está disponible ahora mismo.");
    }
    // Bytes keep coming well above the rate floor, for ever: the download's time limit
    // (shortened here) ends it.
    void bodyThatNeverEnds() {
        QFETCH(bool, guide);
        QFETCH(QString, text);
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text(test::channelPlaylist(20)));
        FixtureReply endless = FixtureReply::text(
            guide ? "<?xml version=\"1.0\"?>\n<tv>" +
                        QByteArray("<channel id=\"c\"></channel>\n").repeated(2 * kMiB)
                  : "#EXTM3U\n" + (QByteArray("#") + QByteArray(62, 'c') + "\n").repeated(kMiB));
        endless.chunkSize = 512;
        endless.chunkDelay = std::chrono::milliseconds(20);
        server.on("/endless", endless);
        test::TempDir dir;
        const QString db = dir.file("c.db");
        QCOMPARE(runTool({"import-m3u", server.url("/list.m3u").toString(), "--db", db}).exitCode,
                 0);
        const QByteArray before = checksum(db);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VINDREL_DOWNLOAD_TIME_LIMIT_MS", "1500");
        const Run run = runTool(
            {guide ? "import-xmltv" : "import-m3u", server.url("/endless").toString(), "--db", db},
            environment);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(failureLine(run), text);
        QCOMPARE(checksum(db), before);
    }
};

QTEST_GUILESS_MAIN(CatalogToolHostileBodiesTest)
#include "tst_catalog_tool_hostile_bodies.moc"

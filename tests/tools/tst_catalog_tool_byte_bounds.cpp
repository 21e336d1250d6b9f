// Bodies that are small on the wire but stand for huge entries or lists, against the catalog
// tool: the import is refused with its "too large" text and the catalog file stays byte for
// byte as it was.
#include "support/catalog_tool_run.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTest>

using namespace vindrel;
using vindrel::test::checksum;
using vindrel::test::failureLine;
using Run = vindrel::test::ToolRun;
using vindrel::test::FixtureReply;
using vindrel::test::FixtureServer;

namespace {

// Generates oversized playlists and Xtream answers, serves them from a local FixtureServer and
// runs the catalog tool against them. Each data row first imports an ordinary list, so that a
// catalog file exists, and takes its checksum. It then imports the oversized body into the same
// file and compares exit code, failure text and checksum. The order matters: without the first
// import there would be no earlier content to prove untouched. The playlist test puts the two
// bodies at different URLs, while XtreamScript swaps one answer of the same server between the
// runs.
const QString kEntryTooLarge =
    QStringLiteral("Tu proveedor ha enviado una entrada demasiado grande.");
// Expected both for playlist groups and for Xtream categories.
const QString kTooManyCategories = QStringLiteral("Tu proveedor ha enviado demasiadas categorías.");

// Gives each run up to 240,000 ms, four minutes, since the bodies unpack to as much as tens of
// megabytes.
test::ToolRun runTool(const QStringList& args) {
    return test::runCatalogTool(args, 240000);
}

// Entries whose every text stays under the cap on one text, together far over an entry's.
QByteArray playlistOfLongTexts(int entries) {
    // Five fields of each entry carry this text, so one entry holds about 150,000 bytes and 200
    // entries about 30 MB.
    const QByteArray t(30000, 't');
    QByteArray out = "#EXTM3U\n";
    for (int i = 0; i < entries; ++i)
        out += "#EXTINF:-1 tvg-id=\"" + t + "\" tvg-logo=\"" + t + "\" catchup-source=\"" + t +
               "\" http-user-agent=\"" + t + "\" group-title=\"G\"," + t + "\nhttp://127.0.0.1/" +
               QByteArray::number(i) + ".ts\n";
    return out;
}

// Every entry names a group of its own, G0 up to G100000 for 100,001 groups, so the number of
// groups grows while each text stays tiny.
QByteArray playlistOfGroups(int groups) {
    QByteArray out = "#EXTM3U\n";
    for (int i = 0; i < groups; ++i)
        out += "#EXTINF:-1 group-title=\"G" + QByteArray::number(i) + "\",C\nhttp://127.0.0.1/" +
               QByteArray::number(i) + ".ts\n";
    return out;
}

// Ids run from 1 and differ, while the name is the same in all. The explicit QByteArray makes the
// + a concatenation, as two plain literals cannot be added.
QByteArray xtreamCategories(int count) {
    QByteArray out = "[";
    for (int i = 1; i <= count; ++i)
        out += (i > 1 ? ",{" : "{") + QByteArray("\"category_id\":") + QByteArray::number(i) +
               ",\"category_name\":\"c\"}";
    return out + "]";
}

// Live channels whose name, icon and guide id each hold 30,000 two-byte letters.
QByteArray xtreamLongTexts(int count) {
    // Each letter is two bytes in UTF-8 but one QString character: a channel's three texts come to
    // 90,000 characters and 180,000 bytes.
    const QByteArray t = QByteArray("\xC3\xB1").repeated(30000);
    QByteArray out = "[";
    for (int i = 1; i <= count; ++i)
        out += (i > 1 ? ",{" : "{") + QByteArray("\"stream_id\":") + QByteArray::number(i) +
               ",\"name\":\"" + t + "\",\"stream_icon\":\"" + t + "\",\"epg_channel_id\":\"" + t +
               "\"}";
    return out + "]";
}

// Answers player_api.php from a table keyed by action, which a test can change while the server
// runs.
class XtreamScript {
  public:
    explicit XtreamScript(FixtureServer& server) {
        set("", R"({"user_info":{"auth":1,"status":"Active"},"server_info":{}})");
        set("get_live_streams", R"([{"stream_id":1,"name":"Canal","category_id":"1"}])");
        // The handler keeps this, so the script must outlive the requests. An action without an
        // entry gets an empty list, so a test sets only the answer it is about.
        server.on(QStringLiteral("/player_api.php"), [this](const test::RecordedRequest& r) {
            QMutexLocker lock(&mutex_);
            return replies_.value(r.queryValue(QStringLiteral("action")).value_or(QString()),
                                  FixtureReply::json("[]"));
        });
    }
    // Replaces any earlier answer for the action; later requests see the new one, sent gzipped.
    void set(const QString& action, const QByteArray& body) {
        QMutexLocker lock(&mutex_);
        FixtureReply reply = FixtureReply::json(body);
        reply.gzip = true;
        replies_.insert(action, reply);
    }

  private:
    // Guards replies_, which the test changes and the server's handler reads.
    QMutex mutex_;
    QMap<QString, FixtureReply> replies_;
};

} // namespace

class CatalogToolByteBoundsTest : public QObject {
    Q_OBJECT
  private slots:
    void playlistPastTheBounds_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("entries of many long texts") << playlistOfLongTexts(200) << kEntryTooLarge;
        QTest::newRow("stream URL of 2 MiB") << "#EXTM3U\n#EXTINF:-1,Uno\nhttp://127.0.0.1/" +
                                                    QByteArray(2 * 1024 * 1024, 'u') + ".ts\n"
                                             << kEntryTooLarge;
        QTest::newRow("100,001 groups") << playlistOfGroups(100001) << kTooManyCategories;
    }
    // Gzip makes each of these a small download; the bounds count their bytes and groups.
    void playlistPastTheBounds() {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        FixtureServer server;
        server.on("/good.m3u", FixtureReply::text(test::channelPlaylist(300)));
        FixtureReply bad = FixtureReply::text(body);
        bad.gzip = true;
        server.on("/bad.m3u", bad);
        test::TempDir dir;
        const QString db = dir.file("m.db");
        QCOMPARE(runTool({"import-m3u", server.url("/good.m3u").toString(), "--db", db}).exitCode,
                 0);
        const QByteArray before = checksum(db);

        const Run run = runTool({"import-m3u", server.url("/bad.m3u").toString(), "--db", db});
        // 1 is a failed import; wrong usage exits with 2, so a mistyped command cannot pass for a
        // refusal.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(failureLine(run), text);
        QCOMPARE(checksum(db), before);
    }

    void xtreamPastTheBounds_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("100,001 movie categories")
            << "get_vod_categories" << xtreamCategories(100001) << kTooManyCategories;
        QTest::newRow("channels of three long texts")
            << "get_live_streams" << xtreamLongTexts(50) << kEntryTooLarge;
    }
    void xtreamPastTheBounds() {
        QFETCH(QString, action);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        FixtureServer server;
        XtreamScript xtream(server);
        test::TempDir dir;
        const QString db = dir.file("x.db");
        QCOMPARE(runTool({"import-xtream", server.baseUrl(), "u", "p", "--db", db}).exitCode, 0);
        const QByteArray before = checksum(db);

        // Server, credentials and all other answers stay as in the import that worked, so only
        // this body can account for the failure.
        xtream.set(action, body);
        const Run run = runTool({"import-xtream", server.baseUrl(), "u", "p", "--db", db});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(failureLine(run), text);
        QCOMPARE(checksum(db), before);
    }
};

QTEST_GUILESS_MAIN(CatalogToolByteBoundsTest)
#include "tst_catalog_tool_byte_bounds.moc"

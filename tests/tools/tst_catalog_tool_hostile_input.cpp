// Broken and hostile provider answers against the catalog tool: each failure names the right
// text and leaves the catalog file byte for byte as it was.
#include "support/catalog_tool_run.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTest>

using namespace vindrel;
using vindrel::test::checksum;
using vindrel::test::failureLine;
using vindrel::test::fileBytes;
using Run = vindrel::test::ToolRun;
using vindrel::test::FixtureReply;
using vindrel::test::FixtureServer;

namespace {

// These texts are compared whole with the last line of the tool's error output, so a change of
// wording in the tool has to be made here too.
const QString kCannotConnectM3u =
    QStringLiteral("No se pudo conectar con la lista M3U. Revisa la dirección y tu conexión.");
const QString kUnreadable = QStringLiteral("Tu proveedor ha enviado datos que no se pueden leer.");
const QString kUnavailable =
    QStringLiteral("Tu proveedor no está disponible ahora mismo. Inténtalo más tarde.");

test::ToolRun runTool(const QStringList& args) {
    return test::runCatalogTool(args, 120000);
}

// A small Xtream Codes server whose answers a test replaces by action.
class XtreamScript {
  public:
    // Starts as a healthy provider with one category and one entry for each of live, vod and
    // series, so an import works before a test replaces anything. The empty action is the login
    // answer, asked for without an action parameter.
    explicit XtreamScript(FixtureServer& server) {
        set("", R"({"user_info":{"auth":1,"status":"Active"},"server_info":{}})");
        for (const char* type : {"live", "vod", "series"})
            set(QStringLiteral("get_%1_categories").arg(QLatin1String(type)),
                R"([{"category_id":"1","category_name":"Uno"}])");
        set("get_live_streams", R"([{"stream_id":1,"name":"Canal","category_id":"1"}])");
        set("get_vod_streams", R"([{"stream_id":2,"name":"Peli","category_id":"1"}])");
        set("get_series", R"([{"series_id":3,"name":"Serie","category_id":"1"}])");
        // The reply is looked up on each request, so a set() between two runs of the tool changes
        // what the second one gets. An action without a script answers an empty list.
        server.on(QStringLiteral("/player_api.php"), [this](const test::RecordedRequest& r) {
            QMutexLocker lock(&mutex_);
            return replies_.value(r.queryValue(QStringLiteral("action")).value_or(QString()),
                                  FixtureReply::json("[]"));
        });
    }
    // The body is sent as given and is not checked, which lets a test pass JSON that is cut or
    // never closed.
    void set(const QString& action, const QByteArray& body) {
        set(action, FixtureReply::json(body));
    }
    // Replaces the earlier answer for the same action and leaves the others alone.
    void set(const QString& action, const FixtureReply& reply) {
        QMutexLocker lock(&mutex_);
        replies_.insert(action, reply);
    }

  private:
    // Guards replies_, which the request handler reads and set() changes while the server is
    // already up, possibly from different threads.
    QMutex mutex_;
    QMap<QString, FixtureReply> replies_;
};

} // namespace

// Lets cutGzipStream_data keep whole replies in a test column.
Q_DECLARE_METATYPE(vindrel::test::FixtureReply)

class CatalogToolHostileInputTest : public QObject {
    Q_OBJECT
  private slots:
    // Covers arrays and objects, one in a stream list and the other in a category answer. Neither
    // body ever closes what it opens.
    void deepNesting_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("live list of brackets") << "get_live_streams" << QByteArray(1000000, '[');
        QByteArray objects;
        // Five bytes a level, so a million levels make a body of about 5 MB.
        for (int i = 0; i < 1000000; ++i)
            objects += "{\"a\":";
        QTest::newRow("category answer of nested objects") << "get_vod_categories" << objects;
    }
    // A stack overflow would kill the tool; the nesting bound makes it unreadable data.
    void deepNesting() {
        QFETCH(QString, action);
        QFETCH(QByteArray, body);
        FixtureServer server;
        XtreamScript xtream(server);
        test::TempDir dir;
        const QString db = dir.file("x.db");
        // A good import comes first, so there is a catalog that the bad answer could harm.
        QCOMPARE(runTool({"import-xtream", server.baseUrl(), "u", "p", "--db", db}).exitCode, 0);
        const QByteArray before = checksum(db);

        // Just this one answer turns bad; the login and the other lists stay good, so the failure
        // can come from nowhere else.
        xtream.set(action, body);
        const Run bad = runTool({"import-xtream", server.baseUrl(), "u", "p", "--db", db});
        QCOMPARE(bad.exitCode, 1);
        // The body arrives complete, so the text must speak of unreadable data and not of a lost
        // connection.
        QCOMPARE(failureLine(bad), kUnreadable);
        QCOMPARE(checksum(db), before);
    }

    // An "#EXTHTTP:" value nested too deep is ignored like any undecodable one.
    void deepNestingInDirective() {
        FixtureServer server;
        // The directive stands between the #EXTINF line and its URL, so dropping it must still
        // leave a complete entry: one is expected.
        server.on("/list.m3u",
                  FixtureReply::text("#EXTM3U\n#EXTINF:-1,Uno\n#EXTHTTP:" +
                                     QByteArray(1000000, '[') + "\nhttp://127.0.0.1/1.ts\n"));
        test::TempDir dir;
        const Run run =
            runTool({"import-m3u", server.url("/list.m3u").toString(), "--db", dir.file("m.db")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("imported: 1 entries")), qPrintable(run.out));
    }

    void cutGzipStream_data() {
        QTest::addColumn<FixtureReply>("reply");
        // 254 entries against the 300 of the good playlist: were any part of the cut one stored,
        // the catalog would no longer match its checksum.
        const QByteArray whole = test::channelPlaylist(254);
        const QByteArray gz = FixtureServer::gzipCompress(whole);
        const QByteArray cut = gz.left(gz.size() / 2);

        // This reply holds the plain text and leaves the compression to the server; gz serves only
        // to work out where half of the compressed body lies.
        FixtureReply closed = FixtureReply::text(whole);
        closed.gzip = true;
        closed.closeAfter = gz.size() / 2;
        QTest::newRow("content-encoding, connection closed half way") << closed;

        // The half stream is the entire body here, so HTTP sees nothing missing. Only the absent
        // end of the gzip data gives the cut away.
        FixtureReply matching = FixtureReply::text(cut);
        matching.header("Content-Encoding", "gzip");
        QTest::newRow("content-encoding, cut with a matching length") << matching;

        FixtureReply chunked = matching;
        chunked.chunked = true;
        QTest::newRow("content-encoding, chunked and cut") << chunked;

        // No Content-Encoding is set, so the tool must notice by itself that the body is gzip and
        // that it stops short.
        QTest::newRow("raw gzip bytes cut with a matching length") << FixtureReply::text(cut);
    }
    // A gzip stream without its end and trailer is a failed download, like a short body.
    void cutGzipStream() {
        QFETCH(FixtureReply, reply);
        FixtureServer server;
        server.on("/good.m3u", FixtureReply::text(test::channelPlaylist(300)));
        server.on("/cut.m3u", reply);
        test::TempDir dir;
        const QString db = dir.file("m.db");
        QCOMPARE(runTool({"import-m3u", server.url("/good.m3u").toString(), "--db", db}).exitCode,
                 0);
        const QByteArray before = checksum(db);

        const Run bad = runTool({"import-m3u", server.url("/cut.m3u").toString(), "--db", db});
        QCOMPARE(bad.exitCode, 1);
        // The cut counts as a broken download and not as unreadable data, even where the HTTP
        // length was right.
        QCOMPARE(failureLine(bad), kCannotConnectM3u);
        QCOMPARE(checksum(db), before);
    }

    void cutGzipXtreamList() {
        FixtureServer server;
        XtreamScript xtream(server);
        test::TempDir dir;
        const QString db = dir.file("x.db");
        QCOMPARE(runTool({"import-xtream", server.baseUrl(), "u", "p", "--db", db}).exitCode, 0);
        const QByteArray before = checksum(db);

        // 500 entries in valid JSON, so that what inflates from the first half can hold complete
        // entries. The import must still refuse them all.
        QByteArray list = "[";
        for (int i = 1; i <= 500; ++i)
            list += (i > 1 ? "," : "") + QByteArray(R"({"stream_id":)") + QByteArray::number(i) +
                    R"(,"name":"Canal"})";
        list += "]";
        const QByteArray gz = FixtureServer::gzipCompress(list);
        FixtureReply cut = FixtureReply::json(gz.left(gz.size() / 2));
        cut.header("Content-Encoding", "gzip");
        // The live list alone is cut; the login, the categories and the other two lists still
        // answer in full.
        xtream.set("get_live_streams", cut);
        const Run bad = runTool({"import-xtream", server.baseUrl(), "u", "p", "--db", db});
        QCOMPARE(bad.exitCode, 1);
        QCOMPARE(failureLine(bad),
                 QStringLiteral(
                     "No se pudo conectar con tu proveedor. Revisa la dirección y tu conexión."));
        QCOMPARE(checksum(db), before);
    }

    // A broken backend answers every list empty: the catalog stays.
    void everyXtreamListEmpty() {
        FixtureServer server;
        XtreamScript xtream(server);
        test::TempDir dir;
        const QString db = dir.file("x.db");
        QCOMPARE(runTool({"import-xtream", server.baseUrl(), "u", "p", "--db", db}).exitCode, 0);
        const QByteArray before = checksum(db);

        // The login and the categories keep their good answers, so the emptiness of the three
        // lists is the only thing wrong.
        for (const char* action : {"get_live_streams", "get_vod_streams", "get_series"})
            xtream.set(action, "[]");
        const Run bad = runTool({"import-xtream", server.baseUrl(), "u", "p", "--db", db});
        QCOMPARE(bad.exitCode, 1);
        // Each answer is valid JSON, so the failure is told as a provider that is unavailable, not
        // as unreadable data.
        QCOMPARE(failureLine(bad), kUnavailable);
        QCOMPARE(checksum(db), before);

        // Without a catalog to keep there is nothing to protect: an empty import stands.
        const Run fresh =
            runTool({"import-xtream", server.baseUrl(), "u", "p", "--db", dir.file("new.db")});
        QCOMPARE(fresh.exitCode, 0);
    }

    // One number beyond a double's range costs its field, not the list.
    void outOfRangeNumber() {
        FixtureServer server;
        XtreamScript xtream(server);
        // A double ends near 1.8e308, so 1e400 doesn't fit. It sits in the category of the first
        // stream; the second is plain and must come through as well.
        xtream.set(
            "get_live_streams",
            R"([{"stream_id":1,"name":"A","category_id":1e400},{"stream_id":2,"name":"B"}])");
        test::TempDir dir;
        const Run run =
            runTool({"import-xtream", server.baseUrl(), "u", "p", "--db", dir.file("x.db")});
        QCOMPARE(run.exitCode, 0);
        // Four entries: the two live streams given here plus the one film and one series of the
        // default script.
        QVERIFY2(run.out.contains(QStringLiteral("imported: 4 entries")), qPrintable(run.out));
    }

    // An SQLite file begins with a 100-byte header. Overwriting bytes 0 to 99 destroys the
    // signature, so the file is no database at all. Starting at 100 keeps the header valid and
    // ruins the schema page behind it.
    void damagedFile_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("length");
        QTest::newRow("not a database") << 0 << 100;
        QTest::newRow("malformed schema page") << 100 << 3000;
    }
    // A damaged file is set aside (never deleted) and the catalog rebuilt from the provider.
    void damagedFile() {
        QFETCH(int, from);
        QFETCH(int, length);
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text(test::channelPlaylist(20)));
        test::TempDir dir;
        const QString db = dir.file("m.db");
        const QString url = server.url("/list.m3u").toString();
        QCOMPARE(runTool({"import-m3u", url, "--db", db}).exitCode, 0);
        {
            QFile file(db);
            // ReadWrite overwrites in place, where WriteOnly would truncate the file and leave
            // nothing but the damage. The block closes the file, and so flushes it, before its
            // bytes are read back.
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(from);
            file.write(QByteArray(length, '\x5a'));
        }
        // The whole content is kept, to be compared both with the file after stats and with the
        // copy set aside by the import.
        const QByteArray damaged = fileBytes(db);

        const Run stats = runTool({"stats", "--db", db});
        QCOMPARE(stats.exitCode, 1);
        QVERIFY2(stats.err.contains(QStringLiteral("damaged")), qPrintable(stats.err));
        // stats only reports the damage; moving the file away is left to an import, which has a
        // provider to rebuild from.
        QCOMPARE(fileBytes(db), damaged);

        // Damage doesn't fail the import: it exits with 0 and mentions the damaged file on its
        // normal output.
        const Run import = runTool({"import-m3u", url, "--db", db});
        QCOMPARE(import.exitCode, 0);
        QVERIFY2(import.out.contains(QStringLiteral("the catalog file is damaged")),
                 qPrintable(import.out));
        QVERIFY(import.out.contains(QStringLiteral("imported: 20 entries")));
        QStringList aside = QDir(dir.path()).entryList({QStringLiteral("m.db.damaged-*")});
        // The pattern also matches SQLite's -wal and -shm companions if they were moved along, so
        // they are taken out before the copies are counted.
        aside.removeIf(
            [](const QString& name) { return name.endsWith(u"-wal") || name.endsWith(u"-shm"); });
        // QCOMPARE leaves the test when it fails, so first() below is never called on an empty
        // list.
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileBytes(dir.file(aside.first())), damaged);
        // The original path must hold a working catalog again, not just be free of the damaged
        // one.
        QCOMPARE(runTool({"stats", "--db", db}).exitCode, 0);
    }

    // A failed import, stats and page leave a file that is not a current catalog untouched,
    // and work left by an import that died is cleared on the next run.
    void fileStaysAsItWas() {
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text(test::channelPlaylist(5)));
        test::TempDir dir;
        const QString db = dir.file("c.db");
        QCOMPARE(runTool({"import-m3u", server.url("/list.m3u").toString(), "--db", db}).exitCode,
                 0);
        const QByteArray before = checksum(db);
        // Both reading commands must succeed without changing a byte of the catalog.
        QCOMPARE(runTool({"stats", "--db", db}).exitCode, 0);
        QCOMPARE(runTool({"page", "--db", db, "--type", "live"}).exitCode, 0);
        QCOMPARE(checksum(db), before);

        // An older layout (version 3): a failed import must not upgrade it first.
        {
            QFile file(db);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(60); // user_version in the header, big-endian
            // The length is given because the text starts with a zero byte: without it QByteArray
            // would stop there and write nothing.
            file.write(QByteArray("\x00\x00\x00\x03", 4));
        }
        // A new reference is needed, since the edit of the version changed the file.
        const QByteArray old = checksum(db);
        QDir(dir.path()).mkpath(QStringLiteral(".vindrel-import-abc123"));
        // A file inside the leftover directory means that clearing it takes more than removing an
        // empty directory.
        QFile stale(dir.file(".vindrel-import-abc123/catalog.db"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        // The server has no reply registered for this path, so the import fails while the old
        // layout is in place.
        const Run bad = runTool({"import-m3u", server.url("/missing.m3u").toString(), "--db", db});
        QCOMPARE(bad.exitCode, 1);
        QCOMPARE(checksum(db), old);
        // A write-ahead log left beside the catalog would show that the failed import had touched
        // it, even with the main file unchanged.
        QVERIFY(!QFileInfo::exists(db + QStringLiteral("-wal")));
        // The names start with a dot, so QDir lists them only with the Hidden flag. Zero covers
        // the planted directory and any that the failed import made for itself.
        QCOMPARE(QDir(dir.path())
                     .entryList({QStringLiteral(".vindrel-import-*")}, QDir::Dirs | QDir::Hidden)
                     .size(),
                 0);
    }

    // An argument that starts with a slash is a path on the fixture server, which doesn't exist
    // yet when the rows are built; the test turns it into a full URL.
    void smallerFaults_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("text");
        QTest::newRow("html page as a guide")
            << QStringList{"import-xmltv", "/page.html"}
            << QStringLiteral("La guía no está disponible ahora mismo.");
        QTest::newRow("playlist address without host")
            << QStringList{"import-m3u", "http://"}
            << QStringLiteral("La dirección de la lista M3U no es válida.");
        QTest::newRow("server address without host")
            << QStringList{"import-xtream", "http://", "u", "p"}
            << QStringLiteral(
                   "No se pudo conectar con tu proveedor. Revisa la dirección y tu conexión.");
    }
    void smallerFaults() {
        QFETCH(QStringList, args);
        QFETCH(QString, text);
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text(test::channelPlaylist(3)));
        // Well-formed markup, but a web page and not a guide, so the import must fail on its
        // content.
        FixtureReply html = FixtureReply::text("<html><body><p>Not found</p></body></html>");
        html.contentType = "text/html";
        server.on("/page.html", html);
        test::TempDir dir;
        const QString db = dir.file("c.db");
        QCOMPARE(runTool({"import-m3u", server.url("/list.m3u").toString(), "--db", db}).exitCode,
                 0);
        const QByteArray before = checksum(db);
        for (QString& a : args)
            if (a.startsWith(u'/'))
                a = server.url(a).toString();
        const Run run = runTool(args + QStringList{"--db", db});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(failureLine(run), text);
        QCOMPARE(checksum(db), before);
    }
};

// No GUI application is created, so the test runs without a display.
QTEST_GUILESS_MAIN(CatalogToolHostileInputTest)
#include "tst_catalog_tool_hostile_input.moc"

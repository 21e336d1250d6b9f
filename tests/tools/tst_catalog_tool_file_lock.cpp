// Two imports of one catalog file: the second is refused while the first runs (each would
// replace the file with its own copy, and what the first wrote would be lost), and the
// first then finishes as usual.
#include "support/fixture_server.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <chrono>
#include <future>

using namespace vindrel;
using vindrel::test::FixtureReply;
using vindrel::test::FixtureServer;

namespace {

QString toolPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vindrel-catalog");
}

QByteArray playlist(int entries) {
    QByteArray out = "#EXTM3U\n";
    for (int i = 0; i < entries; ++i)
        out += "#EXTINF:-1 group-title=\"G\",Canal " + QByteArray::number(i) +
               "\nhttp://127.0.0.1/live/" + QByteArray::number(i) + ".ts\n";
    return out;
}

// Holds one answer of the test server until the test lets it go.
struct HeldAnswer {
    std::promise<void> arrived;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    // On the server thread: tell the test the request is here, then wait for it.
    void hold() {
        arrived.set_value();
        released.wait_for(std::chrono::seconds(120));
    }
    bool waitArrived() {
        return arrived.get_future().wait_for(std::chrono::seconds(120)) ==
               std::future_status::ready;
    }
    void letGo() {
        try {
            release.set_value();
        } catch (const std::future_error&) {
            // already let go
        }
    }
};

} // namespace

class CatalogToolFileLockTest : public QObject {
    Q_OBJECT
  private slots:
    void secondImportIsRefused() {
        // The first request waits here until the test lets it go.
        auto gate = std::make_shared<HeldAnswer>();
        FixtureServer server;
        // Whatever fails below, the server thread is let go before the server stops.
        const auto guard = qScopeGuard([gate] { gate->letGo(); });
        auto first = std::make_shared<std::atomic<bool>>(true);
        server.on("/slow.m3u", [gate, first](const test::RecordedRequest&) {
            if (first->exchange(false))
                gate->hold();
            return FixtureReply::text(playlist(50));
        });
        server.on("/other.m3u", FixtureReply::text(playlist(7)));
        test::TempDir dir;
        const QString db = dir.file("m.db");

        QProcess running;
        running.start(toolPath(), {"import-m3u", server.url("/slow.m3u").toString(), "--db", db});
        QVERIFY(gate->waitArrived());

        QProcess second;
        second.start(toolPath(), {"import-m3u", server.url("/other.m3u").toString(), "--db", db});
        QVERIFY(second.waitForFinished(120000));
        const QString err = QString::fromUtf8(second.readAllStandardError());
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("another import of this catalog file is running")),
                 qPrintable(err));
        QVERIFY(!QFileInfo::exists(db));

        gate->letGo();
        QVERIFY(running.waitForFinished(120000));
        QCOMPARE(running.exitCode(), 0);
        QVERIFY2(running.readAllStandardOutput().contains("imported: 50 entries"),
                 "the first import did not finish");

        // Once it is done the file is free again.
        QProcess later;
        later.start(toolPath(), {"import-m3u", server.url("/other.m3u").toString(), "--db", db});
        QVERIFY(later.waitForFinished(120000));
        QCOMPARE(later.exitCode(), 0);
    }

    void userRowsWrittenDuringImport_data() {
        QTest::addColumn<QString>("command");
        QTest::newRow("playlist") << "import-m3u";
        QTest::newRow("xtream") << "import-xtream";
        QTest::newRow("guide") << "import-xmltv";
    }
    // The import works on a file of its own that takes the catalog's place at the end: a
    // favorite and a position the user adds meanwhile are still there after that.
    void userRowsWrittenDuringImport() {
        QFETCH(QString, command);
        auto gate = std::make_shared<HeldAnswer>();
        FixtureServer server;
        const auto guard = qScopeGuard([gate] { gate->letGo(); });
        auto holding = std::make_shared<std::atomic<bool>>(false);
        const auto held = [gate, holding](FixtureReply reply) {
            return [gate, holding, reply](const test::RecordedRequest&) {
                if (holding->exchange(false))
                    gate->hold();
                return reply;
            };
        };
        server.on("/list.m3u", held(FixtureReply::text(playlist(50))));
        server.on("/guide.xml", held(FixtureReply::text("<?xml version=\"1.0\"?>\n<tv></tv>\n")));
        server.on("/player_api.php", [held](const test::RecordedRequest& r) {
            const QString action = r.queryValue(QStringLiteral("action")).value_or(QString());
            if (action.isEmpty())
                return FixtureReply::json(R"({"user_info":{"auth":1},"server_info":{}})");
            if (action == u"get_live_streams")
                return held(FixtureReply::json(R"([{"stream_id":1,"name":"Uno"}])"))(r);
            return FixtureReply::json("[]");
        });
        test::TempDir dir;
        const QString db = dir.file("m.db");
        const QStringList first =
            command == u"import-xtream"
                ? QStringList{command, server.baseUrl(), "u", "p", "--db", db}
                : QStringList{"import-m3u", server.url("/list.m3u").toString(), "--db", db};
        QProcess made;
        made.start(toolPath(), first);
        QVERIFY(made.waitForFinished(120000));
        QCOMPARE(made.exitCode(), 0);
        const auto addUserRows = [&db](int from, int to) {
            SQLite::Database file(db.toStdString(), SQLite::OPEN_READWRITE);
            for (int i = from; i < to; ++i) {
                SQLite::Statement favorite(file, "INSERT INTO favorites(content_type, stream_id, "
                                                 "name) VALUES ('live', ?, 'F')");
                favorite.bind(1, i);
                favorite.exec();
                SQLite::Statement position(
                    file, "INSERT INTO playback_progress(content_type, stream_id, position_ms, "
                          "duration_ms, updated_at) VALUES ('vod', ?, 1000, 9000, 1)");
                position.bind(1, i);
                position.exec();
            }
        };
        addUserRows(0, 3);

        holding->store(true);
        const QStringList args =
            command == u"import-xmltv"
                ? QStringList{command, server.url("/guide.xml").toString(), "--db", db}
                : first;
        QProcess running;
        running.start(toolPath(), args);
        QVERIFY(gate->waitArrived());
        addUserRows(3, 4);
        gate->letGo();
        QVERIFY(running.waitForFinished(120000));
        QVERIFY2(running.exitCode() == 0, running.readAllStandardError().constData());
        SQLite::Database file(db.toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(file.execAndGet("SELECT COUNT(*) FROM favorites").getInt(), 4);
        QCOMPARE(file.execAndGet("SELECT COUNT(*) FROM playback_progress").getInt(), 4);
    }

    void brokenLockFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArrayLiteral("\x00\xff garbage\n\n\x01");
    }
    // A lock file left behind, whatever it holds, never blocks an import: only a live lock
    // of the system on it does.
    void brokenLockFile() {
        QFETCH(QByteArray, content);
        FixtureServer server;
        server.on("/list.m3u", FixtureReply::text(playlist(7)));
        test::TempDir dir;
        const QString db = dir.file("m.db");
        for (int run = 0; run < 2; ++run) {
            QFile lock(db + ".lock");
            QVERIFY(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lock.write(content);
            lock.close();
            QProcess import;
            import.start(toolPath(),
                         {"import-m3u", server.url("/list.m3u").toString(), "--db", db});
            QVERIFY(import.waitForFinished(120000));
            QVERIFY2(import.exitCode() == 0, import.readAllStandardError().constData());
        }
    }
};

QTEST_GUILESS_MAIN(CatalogToolFileLockTest)
#include "tst_catalog_tool_file_lock.moc"

#include "catalog_tool/catalog_commands.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/xtream_routes.h"
#include "support/catalog_tool_run.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <utility>

using namespace vindrel;
using vindrel::test::checksum;
using Run = vindrel::test::ToolRun;

namespace {

constexpr int kToolTimeoutMs = 60000;

test::ToolRun runTool(const QStringList& args) {
    return test::runCatalogTool(args, kToolTimeoutMs);
}

QString statValue(const QString& stats, const QString& key) {
    for (const QString& line : stats.split(u'\n'))
        if (line.startsWith(key + QStringLiteral(": ")))
            return line.mid(key.size() + 2);
    return {};
}

} // namespace

class CatalogToolTest : public QObject {
    Q_OBJECT
  private slots:
    void m3uWithGuideThenStatsAndPage() {
        fixture::FixtureProvider provider;
        provider.addRoutes(fixture::addAllRoutes);
        provider.start();
        const QString base = QString::fromStdString(provider.baseUrl());
        test::TempDir dir;
        const QString db = dir.file("m3u.db");
        const Run import =
            runTool({"import-m3u", base + "/playlist.m3u?entries=1000&channels=20", "--guide",
                     base + "/guide.xml.gz?channels=20&programmes=12", "--db", db});
        QCOMPARE(import.exitCode, 0);
        QVERIFY2(import.out.contains(QStringLiteral("Descargando la lista M3U")),
                 qPrintable(import.out));
        QVERIFY(import.out.contains(QRegularExpression(
            QStringLiteral("\\nimported: 1000 entries, \\d+ programmes in \\d+\\.\\d\\d s\\n$"))));

        const Run stats = runTool({"stats", "--db", db});
        QCOMPARE(stats.exitCode, 0);
        // Four in five fixture entries are live channels; the rest movies and series.
        QCOMPARE(statValue(stats.out, "live").toInt() + statValue(stats.out, "vod").toInt() +
                     statValue(stats.out, "series").toInt(),
                 1000);
        QCOMPARE(statValue(stats.out, "live"), QStringLiteral("800"));
        QVERIFY(statValue(stats.out, "programmes").toInt() > 0);
        QCOMPARE(statValue(stats.out, "user_version"), QStringLiteral("6"));

        const Run page = runTool({"page", "--db", db, "--type", "live", "--offset", "780"});
        QCOMPARE(page.exitCode, 0);
        const QStringList lines = page.out.trimmed().split(u'\n');
        QCOMPARE(lines.size(), 21); // 20 entries of the last page and the total
        QCOMPARE(lines.last(), QStringLiteral("total: 800"));
        QVERIFY(lines.first().startsWith(QStringLiteral("{\"id\":\"m3u_")));
    }

    // The tool writes a private copy without a log and puts it in place once it worked:
    // the file it leaves is whole on its own, in the player's WAL journal, with nothing
    // beside it, again and again over itself.
    void importsOverItsOwnFile() {
        fixture::FixtureProvider provider;
        provider.addRoutes(fixture::addPlaylistRoutes);
        provider.start();
        const QString base = QString::fromStdString(provider.baseUrl());
        test::TempDir dir;
        const QString db = dir.file("again.db");
        for (const int entries : {300, 500, 200}) {
            const Run import =
                runTool({"import-m3u",
                         base + QStringLiteral("/playlist.m3u?entries=%1&channels=20").arg(entries),
                         "--db", db, "--timings"});
            QCOMPARE(import.exitCode, 0);
            QVERIFY2(import.out.contains(QStringLiteral("\ntiming.sync ")), qPrintable(import.out));
            QFile file(db);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray header = file.read(20);
            // Bytes 18 and 19 of the header: 2 and 2 for a WAL file.
            QCOMPARE(header.mid(18, 2), QByteArray("\x02\x02", 2));
            for (const char* companion : {"-wal", "-shm", "-journal"})
                QVERIFY2(!QFile::exists(db + QLatin1String(companion)), companion);
            const Run stats = runTool({"stats", "--db", db});
            QCOMPARE(stats.exitCode, 0);
            QCOMPARE(statValue(stats.out, "live").toInt() + statValue(stats.out, "vod").toInt() +
                         statValue(stats.out, "series").toInt(),
                     entries);
        }
    }

    // What the user made in the file (favorites, positions, settings) outlives an import
    // over it, and the file is only ever replaced whole.
    void importKeepsTheUsersRows() {
        fixture::FixtureProvider provider;
        provider.addRoutes(fixture::addPlaylistRoutes);
        provider.start();
        const QString url =
            QString::fromStdString(provider.baseUrl()) + "/playlist.m3u?entries=300&channels=20";
        test::TempDir dir;
        const QString db = dir.file("kept.db");
        QCOMPARE(runTool({"import-m3u", url, "--db", db}).exitCode, 0);
        {
            SQLite::Database file(db.toStdString(), SQLite::OPEN_READWRITE);
            file.exec("INSERT INTO favorites (content_type, stream_id, name) VALUES "
                      "('live', 'a', 'Uno'), ('vod', 'b', 'Dos')");
            file.exec("INSERT INTO playback_progress (content_type, stream_id, position_ms, "
                      "duration_ms, updated_at) VALUES ('vod', 'b', 1000, 9000, 7)");
            file.exec("INSERT OR REPLACE INTO metadata (key, value) VALUES "
                      "('playback_user_agent', 'Agente/1')");
        }
        QVERIFY(!QFile::exists(db + "-wal"));
        const QByteArray before = checksum(db);
        const Run again = runTool({"import-m3u", url, "--db", db});
        QCOMPARE(again.exitCode, 0);
        // Read from the file itself, not from a copy made because it could not be read.
        QVERIFY2(!again.err.contains(QStringLiteral("previous catalog file")),
                 qPrintable(again.err));
        QVERIFY(checksum(db) != before);
        SQLite::Database file(db.toStdString(), SQLite::OPEN_READONLY);
        QCOMPARE(file.execAndGet("SELECT group_concat(stream_id || ':' || name, ',') FROM "
                                 "(SELECT * FROM favorites ORDER BY rowid)")
                     .getString(),
                 std::string("a:Uno,b:Dos"));
        QCOMPARE(file.execAndGet("SELECT position_ms FROM playback_progress").getInt(), 1000);
        QCOMPARE(file.execAndGet("SELECT value FROM metadata WHERE key = 'playback_user_agent'")
                     .getString(),
                 std::string("Agente/1"));
        QCOMPARE(file.execAndGet("SELECT COUNT(*) FROM streams").getInt(), 300);
        QVERIFY(file.execAndGet("SELECT value FROM metadata WHERE key = 'catalog_complete_at'")
                    .getString() != "");
    }

    void replacementCrashWindows_data() {
        QTest::addColumn<QString>("stopAfter");
        QTest::addColumn<int>("entriesLeft");
        QTest::newRow("log merged, file not yet replaced") << "merge" << 300;
        QTest::newRow("file replaced, folder not yet synced") << "rename" << 500;
    }
    // An import that dies after putting the previous file's log into it, or after replacing
    // the file, leaves a whole catalog (the old one or the new one) with the user's rows the
    // log alone held, and no log beside it to be replayed into the other; the next import
    // finishes as usual and clears what the dead one left.
    void replacementCrashWindows() {
        QFETCH(QString, stopAfter);
        QFETCH(int, entriesLeft);
        fixture::FixtureProvider provider;
        provider.addRoutes(fixture::addPlaylistRoutes);
        provider.start();
        const QString playlist =
            QString::fromStdString(provider.baseUrl()) + "/playlist.m3u?channels=20&entries=";
        test::TempDir dir;
        const QString db = dir.file("w.db");
        QCOMPARE(runTool({"import-m3u", playlist + "300", "--db", db}).exitCode, 0);
        // A favorite only the file's log holds, as a player that died before merging it leaves.
        {
            SQLite::Database file(db.toStdString(), SQLite::OPEN_READWRITE);
            sqlite3_db_config(file.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            file.exec("INSERT INTO favorites (content_type, stream_id, name) VALUES "
                      "('live', 'a', 'Uno')");
        }
        QVERIFY(QFileInfo(db + "-wal").size() > 0);
        const auto favoritesAndEntries = [&db] {
            SQLite::Database file(db.toStdString(), SQLite::OPEN_READONLY);
            return std::pair(
                file.execAndGet("SELECT group_concat(stream_id) FROM favorites").getString(),
                file.execAndGet("SELECT COUNT(*) FROM streams").getInt());
        };

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VINDREL_CATALOG_TOOL_STOP_AFTER", stopAfter);
        const Run stopped = test::runCatalogTool({"import-m3u", playlist + "500", "--db", db},
                                                 kToolTimeoutMs, environment);
        QCOMPARE(stopped.exitCode, tool::kStoppedExitCode);
        for (const char* companion : {"-wal", "-shm"})
            QVERIFY2(!QFile::exists(db + QLatin1String(companion)), companion);
        QCOMPARE(favoritesAndEntries(), std::pair(std::string("a"), entriesLeft));

        QCOMPARE(runTool({"import-m3u", playlist + "200", "--db", db}).exitCode, 0);
        QCOMPARE(favoritesAndEntries(), std::pair(std::string("a"), 200));
        QCOMPARE(QDir(dir.path())
                     .entryList({QStringLiteral(".vindrel-import-*")}, QDir::Dirs | QDir::Hidden)
                     .size(),
                 0);
    }

    void xtreamImportAndAFailureThatKeepsTheFile() {
        fixture::FixtureProvider provider;
        provider.addRoutes([](fixture::FixtureProvider& p) { fixture::addXtreamRoutes(p); });
        provider.start();
        test::TempDir dir;
        const QString db = dir.file("x.db");
        const Run import = runTool({"import-xtream", QString::fromStdString(provider.baseUrl()),
                                    "demo", "demo", "--db", db});
        QCOMPARE(import.exitCode, 0);
        QVERIFY(import.out.contains(QStringLiteral("imported: 800 entries")));
        const QByteArray before = checksum(db);
        QVERIFY(!before.isEmpty());

        // An unreachable server: the friendly text, a failing exit, the same file.
        const Run failed =
            runTool({"import-xtream", "http://127.0.0.1:1", "demo", "demo", "--db", db});
        QVERIFY(failed.exitCode != 0);
        // The last line: warnings of the layers below may come first.
        QCOMPARE(failed.err.trimmed().split(u'\n').last(),
                 QStringLiteral(
                     "No se pudo conectar con tu proveedor. Revisa la dirección y tu conexión."));
        QCOMPARE(checksum(db), before);
        QVERIFY(!QFile::exists(db + "-wal"));
    }

    void usageErrors() {
        QCOMPARE(runTool({}).exitCode, 2);
        QCOMPARE(runTool({"page", "--db", "/nonexistent/x.db", "--type", "live"}).exitCode, 2);
        QCOMPARE(runTool({"stats"}).exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(CatalogToolTest)
#include "tst_catalog_tool.moc"

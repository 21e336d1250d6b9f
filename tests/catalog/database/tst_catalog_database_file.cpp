/*
 * Checks how a provider's catalogue file is named, created, upgraded, moved, deleted and used from
 * other threads. The helpers write files in older layouts with plain SQLite connections and read
 * schemas back as sets or lists that can be compared. A typical test prepares a file in its own
 * temporary folder, closes that connection, opens the folder through CatalogDatabase and then
 * looks at the result with small queries. Work on an open database goes through futures, which
 * also carry the exceptions back to the test.
 */
#include "catalog/core/profile_id.h"
#include "catalog/database/catalog_database.h"
#include "catalog/database/streams_columns.h"
#include "common/errors.h"
#include "support/catalog_db_support.h"
#include "support/temp_dir.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFile>
#include <QSet>
#include <sqlite3.h>
#include <thread>

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::result;

namespace {

// The spaces around the address are intended: they show that the key is built from the trimmed
// form.
const XtreamConfig kXtream{QStringLiteral(" http://tv.example:8080 "), QStringLiteral("ana"),
                           QStringLiteral("secret")};

// The tables of older releases, written out by hand as they were.
void createOldLayout(SQLite::Database& db, int version) {
    // The column lists grow with the version: user_agent from 2, the archive and catch-up columns
    // from 4, saved_at of episodes from 5. The playback_progress table comes with version 3.
    std::string streams =
        "content_type TEXT NOT NULL, id TEXT NOT NULL, name TEXT NOT NULL, "
        "name_norm TEXT NOT NULL, icon TEXT, category_id TEXT, description TEXT, "
        "rating TEXT, runtime TEXT, extension TEXT, direct_source TEXT, tvg_id TEXT, "
        "sort_order INTEGER NOT NULL DEFAULT 0";
    if (version >= 2)
        streams += ", user_agent TEXT";
    if (version >= 4)
        streams += ", archive_enabled INTEGER NOT NULL DEFAULT 0, archive_duration_days INTEGER, "
                   "catchup_mode TEXT, catchup_source TEXT, catchup_days INTEGER";
    // Added last because SQL wants table constraints after all column definitions.
    streams += ", PRIMARY KEY(content_type, id)";
    std::string episodes =
        "series_id TEXT NOT NULL, id TEXT NOT NULL, title TEXT NOT NULL, "
        "title_norm TEXT NOT NULL, season INTEGER NOT NULL DEFAULT 0, "
        "episode_number INTEGER NOT NULL DEFAULT 0, runtime TEXT, extension TEXT, "
        "direct_source TEXT, sort_order INTEGER NOT NULL DEFAULT 0";
    if (version >= 5)
        episodes += ", saved_at INTEGER NOT NULL DEFAULT 0";
    episodes += ", PRIMARY KEY(series_id, id)";
    std::string epg =
        "stream_id TEXT NOT NULL, title TEXT NOT NULL, start_at INTEGER, end_at INTEGER, "
        "saved_at INTEGER NOT NULL";
    if (version >= 4)
        epg += ", description TEXT, has_archive INTEGER NOT NULL DEFAULT 0";
    epg += ", PRIMARY KEY(stream_id, start_at)";
    const std::string categories =
        "content_type TEXT NOT NULL, id TEXT NOT NULL, name TEXT NOT NULL, "
        "sort_order INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(content_type, id)";

    // If a statement throws, the transaction is rolled back when it goes out of scope, so no
    // half-written layout remains.
    SQLite::Transaction transaction(db); // one sync for the whole fixture
    db.exec("CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    db.exec("CREATE TABLE categories (" + categories + ")");
    db.exec("CREATE TABLE categories_staging (" + categories + ")");
    db.exec("CREATE TABLE streams (" + streams + ")");
    // In these layouts the staging twin has the same primary key as streams, unlike in a file of
    // the current version.
    db.exec("CREATE TABLE streams_staging (" + streams + ")");
    db.exec("CREATE TABLE episodes (" + episodes + ")");
    db.exec("CREATE TABLE favorites (content_type TEXT NOT NULL, stream_id TEXT NOT NULL, name "
            "TEXT NOT NULL, "
            "icon TEXT, category_id TEXT, PRIMARY KEY(content_type, stream_id))");
    db.exec("CREATE TABLE epg_programs (" + epg + ")");
    // Versions 1 and 2 have neither this table nor a schema_version row, so user_version alone
    // tells how old such a file is.
    if (version >= 3) {
        db.exec(
            "CREATE TABLE playback_progress (content_type TEXT NOT NULL, stream_id TEXT NOT NULL, "
            "episode_id TEXT, position_ms INTEGER NOT NULL, duration_ms INTEGER NOT NULL, "
            "updated_at INTEGER NOT NULL, PRIMARY KEY(content_type, stream_id))");
        db.exec("CREATE INDEX idx_playback_progress_updated ON playback_progress(updated_at DESC)");
        db.exec("INSERT INTO metadata VALUES('schema_version', '" + std::to_string(version) + "')");
    }
    db.exec(
        "CREATE INDEX idx_streams_type_category ON streams(content_type, category_id, sort_order)");
    db.exec("CREATE INDEX idx_streams_type_name ON streams(content_type, name_norm)");
    db.exec("CREATE INDEX idx_episodes_series ON episodes(series_id, season, episode_number)");
    db.exec("CREATE INDEX idx_epg_stream_time ON epg_programs(stream_id, start_at, end_at)");

    // One row each in five tables, for the upgrade test to find again. Nothing goes into
    // playback_progress, so that table is expected to be empty whatever the starting version.
    db.exec("INSERT INTO categories VALUES('vod', 'c1', 'Cine', 1)");
    db.exec("INSERT INTO streams(content_type, id, name, name_norm, category_id, sort_order) "
            "VALUES('vod', '7', 'Película', 'pelicula', 'c1', 1)");
    db.exec("INSERT INTO episodes(series_id, id, title, title_norm, season, episode_number) "
            "VALUES('s1', 'e1', 'Piloto', 'piloto', 1, 1)");
    db.exec("INSERT INTO favorites VALUES('vod', '7', 'Película', NULL, 'c1')");
    db.exec("INSERT INTO epg_programs(stream_id, title, start_at, end_at, saved_at) VALUES('9', "
            "'News', 1, 2, 3)");
    // SQLite stores user_version in the database header, and the change belongs to the open
    // transaction like the tables do.
    db.exec("PRAGMA user_version = " + std::to_string(version));
    transaction.commit();
}

// Maps each table to the set of its column names. Sets ignore the order, which matters because
// ALTER TABLE appends new columns at the end, while a new file may declare them further forward.
QMap<QString, QSet<QString>> columnsOf(SQLite::Database& db) {
    QMap<QString, QSet<QString>> columns;
    SQLite::Statement st(db,
                         "SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p "
                         "WHERE m.type = 'table'");
    while (st.executeStep())
        columns[QString::fromStdString(st.getColumn(0).getString())].insert(
            QString::fromStdString(st.getColumn(1).getString()));
    return columns;
}

// One line per column of a table, as its CREATE TABLE declares it: "name TYPE [NOT NULL]
// [DEFAULT x]", with " KEY" on the primary key's columns.
QStringList declaredColumns(SQLite::Database& db, const std::string& table) {
    QStringList columns;
    // The name notnull is quoted because it is also an SQL keyword. Sorting by cid keeps the order
    // of declaration, on which the comparison of the lists depends.
    SQLite::Statement st(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM "
                             "pragma_table_info('" +
                                 table + "') ORDER BY cid");
    while (st.executeStep()) {
        QString line =
            QString::fromStdString(st.getColumn(0).getString() + " " + st.getColumn(1).getString());
        if (st.getColumn(2).getInt() != 0)
            line += " NOT NULL";
        // The default is NULL for a column declared without one. For sort_order the finished line
        // reads "sort_order INTEGER NOT NULL DEFAULT 0".
        if (!st.getColumn(3).isNull())
            line += " DEFAULT " + QString::fromStdString(st.getColumn(3).getString());
        // pk holds the place within the primary key, counted from 1, and 0 for other columns. With
        // the key (content_type, id) the values are 1 and 2, so both are marked.
        if (st.getColumn(4).getInt() != 0)
            line += " KEY";
        columns << line;
    }
    return columns;
}

// Indexes that SQLite makes by itself for a primary key have no SQL text, so the filter leaves
// just those made with CREATE INDEX.
QSet<QString> indexesOf(SQLite::Database& db) {
    QSet<QString> names;
    SQLite::Statement st(db,
                         "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL");
    while (st.executeStep())
        names.insert(QString::fromStdString(st.getColumn(0).getString()));
    return names;
}

// Opens a read-only connection of its own, so looking at the version cannot upgrade or otherwise
// change the file.
int userVersion(const QString& path) {
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet("PRAGMA user_version").getInt();
}

// The second query is issued after the first result has come back, so this covers resuming a
// coroutine and using the database again. The database is held by reference and must outlive the
// task; the caller waits for it to finish.
QCoro::Task<int> awaitTwice(CatalogDatabase& database) {
    const int first = co_await database.run(
        [](SQLite::Database& db) { return db.execAndGet("SELECT 20").getInt(); });
    const int second = co_await database.run(
        [](SQLite::Database& db) { return db.execAndGet("SELECT 22").getInt(); });
    co_return first + second;
}

} // namespace

// In the tests below the temporary folder is declared before the database that uses it, so the
// database is destroyed before its folder is removed.
class CatalogDatabaseFileTest : public QObject {
    Q_OBJECT
  private slots:
    void fnvHash_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hash");
        QTest::newRow("empty") << ""
                               << "811c9dc5";
        QTest::newRow("a") << "a"
                           << "e40c292c";
        QTest::newRow("foobar") << "foobar"
                                << "bf9cf968";
        // The letter is two bytes in UTF-8, and a hash over UTF-16 units would differ. The result
        // begins with a zero, so it also shows that the text is padded to eight digits.
        QTest::newRow("utf-8 bytes") << QString::fromUtf8("ñ") << "069dc2f9";
    }
    void fnvHash() {
        QFETCH(QString, text);
        QFETCH(QString, hash);
        QCOMPARE(fnv1a32Hex(text), hash);
    }

    void fileNames() {
        const QString key = providerKey(kXtream);
        const QString path = catalogDatabasePath("/data", kDefaultProfileId, key);
        // Spells out what is hashed: the profile, the kind of provider, the trimmed address and
        // the user name.
        QCOMPARE(path, "/data/vindrel_" + fnv1a32Hex("default|xtream|http://tv.example:8080|ana") +
                           ".db");
        QVERIFY(catalogDatabasePath("/data", "other", key) != path);
        XtreamConfig trimmedUrl = kXtream;
        trimmedUrl.serverUrl = "http://tv.example:8080";
        // The password is not part of the key, so a user who changes it keeps the same catalogue
        // file.
        trimmedUrl.password = "changed";
        QCOMPARE(catalogDatabasePath("/data", kDefaultProfileId, providerKey(trimmedUrl)), path);
        XtreamConfig blankUser = kXtream;
        // Unlike the address, the user name is not trimmed: a leading space leads to another file.
        blankUser.username = " ana";
        QVERIFY(catalogDatabasePath("/data", kDefaultProfileId, providerKey(blankUser)) != path);
        // The legacy key does contain the password, and the one for playlists trims both name and
        // address. These forms must stay as they are, because they are how existing older files
        // are found.
        QCOMPARE(legacyProviderKey(kXtream), "xtream|http://tv.example:8080|ana|secret");
        QCOMPARE(legacyProviderKey(M3uConfig{" Lista ", " http://l.example/a.m3u ", {}}),
                 "m3u|Lista|http://l.example/a.m3u");
    }

    void freshFileReachesVersion6() {
        test::TempDir dir;
        CatalogDatabase database(dir.path());
        result(database.open(kXtream, kDefaultProfileId));
        const QString path = *database.filePath();
        QVERIFY(databaseExists(path));
        // The version is kept twice, in the file header and as text in metadata, and both have to
        // agree.
        QCOMPARE(test::scalar(database, "PRAGMA user_version"), 6);
        QCOMPARE(
            test::textScalar(database, "SELECT value FROM metadata WHERE key = 'schema_version'"),
            "6");
        QCOMPARE(test::textScalar(database, "PRAGMA journal_mode"), "wal");
        QCOMPARE(test::scalar(database, "PRAGMA synchronous"), 1); // NORMAL
        const auto columns =
            result(database.run([](SQLite::Database& db) { return columnsOf(db); }));
        // Compares whole sets, so a table too many fails just as a missing one does.
        QCOMPARE(QSet<QString>(columns.keyBegin(), columns.keyEnd()),
                 (QSet<QString>{"metadata", "categories", "categories_staging", "streams",
                                "streams_staging", "episodes", "favorites", "epg_programs",
                                "playback_progress"}));
        QCOMPARE(columns["streams"].size(), 20);
        // Both tables need the same columns.
        QCOMPARE(columns["streams"], columns["streams_staging"]);
        const auto indexes =
            result(database.run([](SQLite::Database& db) { return indexesOf(db); }));
        for (const char* name :
             {"idx_streams_type_category", "idx_streams_type_name", "idx_episodes_series",
              "idx_epg_stream_time", "idx_playback_progress_updated"})
            QVERIFY2(indexes.contains(name), name);
    }

    // The file's streams twins hold the listed columns in the listed order, the browsing
    // table keyed by (content_type, id); files of the previous release keep opening
    // because their twenty columns lead the list unchanged.
    void streamsTablesFollowTheColumnList() {
        test::TempDir dir;
        CatalogDatabase database(dir.path());
        result(database.open(kXtream, kDefaultProfileId));
        QStringList listed;
        for (const StreamsColumn& column : kStreamsColumns)
            listed << QString::fromLatin1(column.name) + " " + column.declaration;
        // The first two listed columns are content_type and id, the primary key of streams.
        // Staging is compared with the plain list below, so it must have no key and can hold
        // duplicates during an import.
        QStringList keyed = listed;
        keyed[0] += " KEY";
        keyed[1] += " KEY";
        // The lists are copied out as a pair because the connection may be used only inside the
        // function passed to run().
        const auto [streams, staging] = result(database.run([](SQLite::Database& db) {
            return std::pair(declaredColumns(db, "streams"),
                             declaredColumns(db, "streams_staging"));
        }));
        QCOMPARE(streams, keyed);
        QCOMPARE(staging, listed);
        const QStringList previousRelease{"content_type TEXT NOT NULL",
                                          "id TEXT NOT NULL",
                                          "name TEXT NOT NULL",
                                          "name_norm TEXT NOT NULL",
                                          "icon TEXT",
                                          "category_id TEXT",
                                          "description TEXT",
                                          "rating TEXT",
                                          "runtime TEXT",
                                          "extension TEXT",
                                          "direct_source TEXT",
                                          "tvg_id TEXT",
                                          "user_agent TEXT",
                                          "referrer TEXT",
                                          "archive_enabled INTEGER NOT NULL DEFAULT 0",
                                          "archive_duration_days INTEGER",
                                          "catchup_mode TEXT",
                                          "catchup_source TEXT",
                                          "catchup_days INTEGER",
                                          "sort_order INTEGER NOT NULL DEFAULT 0"};
        // Compares the first twenty entries and no more, so new columns may be appended, but none
        // may be inserted, renamed or redeclared among the old ones.
        QCOMPARE(listed.mid(0, previousRelease.size()), previousRelease);
    }

    void olderVersionUpgrades_data() {
        QTest::addColumn<int>("version");
        for (int version = 1; version <= 5; ++version)
            QTest::addRow("version %d", version) << version;
    }
    void olderVersionUpgrades() {
        QFETCH(int, version);
        test::TempDir dir;
        const QString path =
            catalogDatabasePath(dir.path(), kDefaultProfileId, providerKey(kXtream));
        {
            // The connection lives in its own block, so it is closed before CatalogDatabase opens
            // the same file.
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            createOldLayout(db, version);
        }
        QMap<QString, QSet<QString>> freshColumns;
        {
            // A second folder is needed here: the same provider in the first one would resolve to
            // the old file instead of creating a new one.
            test::TempDir freshDir;
            CatalogDatabase fresh(freshDir.path());
            result(fresh.open(kXtream, kDefaultProfileId));
            freshColumns = result(fresh.run([](SQLite::Database& db) { return columnsOf(db); }));
        }

        CatalogDatabase database(dir.path());
        result(database.open(kXtream, kDefaultProfileId));
        QCOMPARE(*database.filePath(), path);
        QCOMPARE(test::scalar(database, "PRAGMA user_version"), 6);
        QCOMPARE(
            test::textScalar(database, "SELECT value FROM metadata WHERE key = 'schema_version'"),
            "6");
        // An upgraded file must end with the same tables and columns as one made from scratch,
        // whichever version it started from.
        QCOMPARE(result(database.run([](SQLite::Database& db) { return columnsOf(db); })),
                 freshColumns);
        QCOMPARE(test::textScalar(
                     database, "SELECT name FROM streams WHERE content_type = 'vod' AND id = '7'"),
                 QString::fromUtf8("Película"));
        // The old row was inserted without this column, so the 0 comes from its default, both in
        // files that had the column and in those that gain it during the upgrade. The same holds
        // for saved_at and has_archive below.
        QCOMPARE(test::scalar(database, "SELECT archive_enabled FROM streams"), 0);
        QCOMPARE(test::scalar(database, "SELECT COUNT(*) FROM categories"), 1);
        QCOMPARE(test::scalar(database, "SELECT saved_at FROM episodes WHERE id = 'e1'"), 0);
        QCOMPARE(test::scalar(database, "SELECT COUNT(*) FROM favorites"), 1);
        QCOMPARE(test::scalar(database, "SELECT has_archive FROM epg_programs"), 0);
        QCOMPARE(test::scalar(database, "SELECT COUNT(*) FROM playback_progress"), 0);
    }

    void failedUpgradeLeavesFileAsItWas() {
        test::TempDir dir;
        const QString path =
            catalogDatabasePath(dir.path(), kDefaultProfileId, providerKey(kXtream));
        {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // Starting at version 1, the steps to 2, 3 and 4 succeed and the step to 5 fails on
            // the duplicate column. The checks at the end therefore show that the completed steps
            // are undone too.
            createOldLayout(db, 1);
            // The fourth step will meet a column it wants to add.
            db.exec("ALTER TABLE episodes ADD COLUMN saved_at INTEGER NOT NULL DEFAULT 0");
        }
        CatalogDatabase database(dir.path());
        auto opening = database.open(kXtream, kDefaultProfileId);
        // The failure is carried by the future, so it appears when the test waits and not when
        // open() is called.
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, opening.waitForFinished());
        QCOMPARE(*database.filePath(), path); // remembered, but nothing is open
        QVERIFY_THROWS_EXCEPTION(StateError, test::scalar(database, "SELECT 1"));
        QCOMPARE(userVersion(path), 1);
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        // The column would come from the step to version 2 and the table below from the step to 3.
        // Both are absent, as is the schema_version row, so nothing of the upgrade was kept.
        QVERIFY(!test::hasColumn(db, "streams", "user_agent"));
        QVERIFY(!db.tableExists("playback_progress"));
        QCOMPARE(db.execAndGet("SELECT COUNT(*) FROM metadata").getInt(), 0);
        QCOMPARE(db.execAndGet("SELECT COUNT(*) FROM streams").getInt(), 1);
    }

    void newerVersionOpensWithoutSteps() {
        test::TempDir dir;
        const QString path =
            catalogDatabasePath(dir.path(), kDefaultProfileId, providerKey(kXtream));
        {
            SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // The file holds this one table, so anything that a creation or upgrade step adds
            // would be visible.
            db.exec("CREATE TABLE metadata (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
            db.exec("PRAGMA user_version = 9");
        }
        CatalogDatabase database(dir.path());
        result(database.open(kXtream, kDefaultProfileId));
        // The stored number goes down from 9 to 6, yet the missing episodes table below shows that
        // no step ran to get there.
        QCOMPARE(test::scalar(database, "PRAGMA user_version"), 6);
        QCOMPARE(
            test::scalar(database, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'episodes'"),
            0);
    }

    void legacyFileMovesWithItsUncheckpointedRows() {
        test::TempDir dir;
        const QString legacy =
            catalogDatabasePath(dir.path(), kDefaultProfileId, legacyProviderKey(kXtream));
        {
            SQLite::Database db(legacy.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // Written before the switch to WAL, so these rows are in the main file, while the
            // favourite added below goes to the log.
            createOldLayout(db, 5);
            db.exec("PRAGMA journal_mode = WAL");
            // Without automatic checkpoints the new row is not copied into the main file. Closing
            // the last connection would normally do that as well and delete the log, which is why
            // that is turned off too.
            db.exec("PRAGMA wal_autocheckpoint = 0");
            // As after a crash: the committed rows live only in the "-wal" file.
            sqlite3_db_config(db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            db.exec("INSERT INTO favorites VALUES('live', '42', 'Canal', NULL, NULL)");
        }
        // Confirms the starting point; without a log file the test would prove nothing about rows
        // that are waiting in it.
        QVERIFY(QFile::exists(legacy + "-wal"));
        CatalogDatabase database(dir.path());
        result(database.open(kXtream, kDefaultProfileId));
        // The row is found only if the log was carried over together with the main file or merged
        // into it first.
        QCOMPARE(test::scalar(database, "SELECT COUNT(*) FROM favorites WHERE stream_id = '42'"),
                 1);
        QCOMPARE(test::scalar(database, "SELECT COUNT(*) FROM streams"), 1);
        QVERIFY(!QFile::exists(legacy));
        QVERIFY(!QFile::exists(legacy + "-wal"));
        QVERIFY(!QFile::exists(legacy + "-shm"));
    }

    void legacyFileLeftAloneWhenCurrentExists() {
        test::TempDir dir;
        const QString legacy =
            catalogDatabasePath(dir.path(), kDefaultProfileId, legacyProviderKey(kXtream));
        {
            SQLite::Database db(legacy.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // This first legacy file is taken over by the open() below, which leaves a current
            // file in its place.
            createOldLayout(db, 5);
        }
        {
            CatalogDatabase first(dir.path());
            result(first.open(kXtream, kDefaultProfileId));
            // Emptying favorites marks the current file: a legacy file written by
            // createOldLayout() holds one favourite, so the count tells which of the two is in
            // use.
            result(first.run([](SQLite::Database& db) { db.exec("DELETE FROM favorites"); }));
        }
        QVERIFY(!QFile::exists(legacy));
        {
            SQLite::Database db(legacy.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            createOldLayout(db, 5);
        }
        CatalogDatabase database(dir.path());
        result(database.open(kXtream, kDefaultProfileId));
        // One favourite here would mean that the reappeared legacy file had replaced the current
        // one.
        QCOMPARE(test::scalar(database, "SELECT COUNT(*) FROM favorites"), 0);
        QVERIFY(QFile::exists(legacy));
        QCOMPARE(userVersion(legacy), 5);
    }

    void deleteRemovesBothFilesAndClosesTheOpenOne() {
        test::TempDir dir;
        const QString legacy =
            catalogDatabasePath(dir.path(), kDefaultProfileId, legacyProviderKey(kXtream));
        CatalogDatabase database(dir.path());
        result(database.open(kXtream, kDefaultProfileId));
        const QString path = *database.filePath();
        // A write after opening makes sure there is a log file next to the database, which the
        // check below relies on.
        result(database.run(
            [](SQLite::Database& db) { db.exec("INSERT INTO metadata VALUES('k', 'v')"); }));
        // Empty files are enough, since deletion goes by name. Each temporary closes its file at
        // the end of the statement.
        QFile(legacy).open(QIODevice::WriteOnly);
        QFile(legacy + "-wal").open(QIODevice::WriteOnly);
        QVERIFY(QFile::exists(path + "-wal"));

        result(database.deleteProviderFiles(kXtream, kDefaultProfileId));
        // Deleting the open provider also closes the database and forgets the path, unlike a
        // failed open(), which keeps it.
        QVERIFY(!database.filePath());
        QVERIFY_THROWS_EXCEPTION(StateError, test::scalar(database, "SELECT 1"));
        for (const QString& file : {path, path + "-wal", path + "-shm", legacy, legacy + "-wal"})
            QVERIFY2(!QFile::exists(file), qPrintable(file));
        // Nothing left to delete is not an error.
        result(database.deleteProviderFiles(kXtream, kDefaultProfileId));
    }

    void closedDatabaseRefuses() {
        test::TempDir dir;
        CatalogDatabase database(dir.path());
        bool ran = false;
        // run() itself must not throw on a closed database; the error arrives through the future.
        // The flag is captured by reference, which is fine because the test waits for the future
        // before it ends.
        auto before = database.run([&ran](SQLite::Database&) { ran = true; });
        try {
            before.waitForFinished();
            QFAIL("a closed database ran a statement");
        } catch (const StateError& error) {
            QCOMPARE(error.text(), QString::fromUtf8("La base de catálogo no está abierta."));
        }
        QVERIFY(!ran);
        result(database.open(kXtream, kDefaultProfileId));
        result(database.close());
        QVERIFY(!database.filePath());
        // After close() the database refuses just as it did before the first open().
        QVERIFY_THROWS_EXCEPTION(StateError, test::scalar(database, "SELECT 1"));
        result(database.close()); // closing twice is fine
    }

    void runPrimitive() {
        test::TempDir dir;
        CatalogDatabase database(dir.path());
        result(database.open(kXtream, kDefaultProfileId));
        const auto uiThread = std::this_thread::get_id();
        // Calls run in the order they were made, off the calling thread.
        QList<QFuture<void>> writes;
        // The twenty writes replace the same row, so its final value tells which ran last: 19 if
        // the order was kept. The counter is captured by value because the function runs later,
        // when the loop has moved on.
        for (int i = 0; i < 20; ++i)
            writes << database.run([i](SQLite::Database& db) {
                SQLite::Statement st(db, "INSERT OR REPLACE INTO metadata VALUES('last', ?)");
                st.bind(1, std::to_string(i));
                st.exec();
            });
        // No wait for the writes is needed before this: calls run in order, so they are done once
        // this one has answered.
        const auto thread =
            result(database.run([](SQLite::Database&) { return std::this_thread::get_id(); }));
        QVERIFY(thread != uiThread);
        QCOMPARE(test::textScalar(database, "SELECT value FROM metadata WHERE key = 'last'"), "19");
        // Failures come back as the original exception; the next call still runs.
        auto failing =
            database.run([](SQLite::Database& db) { db.exec("SELECT * FROM missing_table"); });
        QVERIFY_THROWS_EXCEPTION(SQLite::Exception, failing.waitForFinished());
        // The return type is written out because a body that only throws would be deduced as void,
        // and this case covers a future that should have held a value.
        auto thrown = database.run([](SQLite::Database&) -> int { throw UserFacingError("x"); });
        QVERIFY_THROWS_EXCEPTION(UserFacingError, thrown.waitForFinished());
        // Waits for the coroutine to end, 20 + 22 = 42.
        QCOMPARE(QCoro::waitFor(awaitTwice(database)), 42);

        // A cached statement used again while it is running gets a twin of its own.
        const int rows = result(database.runConnection([](CatalogConnection& connection) {
            connection.requireDatabase().exec("INSERT INTO metadata VALUES('a', '1'), ('b', '2')");
            const std::string sql = "SELECT key FROM metadata ORDER BY key";
            auto outer = connection.statement(sql);
            int seen = 0;
            while (outer->executeStep()) {
                // The same text is requested while the outer loop is still stepping. If both
                // shared one statement, the inner loop would move the outer one's position and the
                // count would be wrong.
                auto inner = connection.statement(sql);
                while (inner->executeStep())
                    ++seen;
            }
            return seen;
        }));
        QCOMPARE(rows, 16); // four keys (with schema_version and last), each time all four
    }
};

QTEST_GUILESS_MAIN(CatalogDatabaseFileTest)
#include "tst_catalog_database_file.moc"

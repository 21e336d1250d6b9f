// The catalog file layout at version 6 and the steps that bring older files there.
#include "catalog/database/catalog_database_schema.h"
#include "catalog/database/catalog_database.h"
#include "catalog/database/streams_columns.h"

#include <SQLiteCpp/Statement.h>

namespace vindrel::catalog {

namespace {

const char* const kCreateMetadata = R"sql(
CREATE TABLE metadata (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
))sql";

// Only the column list, without a table name, so that categories and its staging twin are created
// from the same text. Staging inserts leave out sort_order; promotion fills it from the staging
// rowid.
const char* const kCategoriesColumns = R"sql((
    content_type TEXT NOT NULL,
    id TEXT NOT NULL,
    name TEXT NOT NULL,
    sort_order INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY(content_type, id)
))sql";

// The series is part of the key, so two series may hold the same episode id.
const char* const kCreateEpisodes = R"sql(
CREATE TABLE episodes (
    series_id TEXT NOT NULL,
    id TEXT NOT NULL,
    title TEXT NOT NULL,
    title_norm TEXT NOT NULL,
    season INTEGER NOT NULL DEFAULT 0,
    episode_number INTEGER NOT NULL DEFAULT 0,
    runtime TEXT,
    extension TEXT,
    direct_source TEXT,
    sort_order INTEGER NOT NULL DEFAULT 0,
    saved_at INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY(series_id, id)
))sql";

// A favorite carries its own name, icon and category, and promoting a new catalog does not touch
// this table.
const char* const kCreateFavorites = R"sql(
CREATE TABLE favorites (
    content_type TEXT NOT NULL,
    stream_id TEXT NOT NULL,
    name TEXT NOT NULL,
    icon TEXT,
    category_id TEXT,
    PRIMARY KEY(content_type, stream_id)
))sql";

// start_at may be NULL, and SQLite counts NULLs in such a key as distinct, so a stream can hold
// several programs without a start.
const char* const kCreateEpgPrograms = R"sql(
CREATE TABLE epg_programs (
    stream_id TEXT NOT NULL,
    title TEXT NOT NULL,
    start_at INTEGER,
    end_at INTEGER,
    description TEXT,
    has_archive INTEGER NOT NULL DEFAULT 0,
    saved_at INTEGER NOT NULL,
    PRIMARY KEY(stream_id, start_at)
))sql";

// episode_id is outside the key: a stream has one position at a time, whichever episode it belongs
// to.
const char* const kCreatePlaybackProgress = R"sql(
CREATE TABLE playback_progress (
    content_type TEXT NOT NULL,
    stream_id TEXT NOT NULL,
    episode_id TEXT,
    position_ms INTEGER NOT NULL,
    duration_ms INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY(content_type, stream_id)
))sql";

const char* const kCreateProgressIndex =
    "CREATE INDEX idx_playback_progress_updated ON playback_progress(updated_at DESC)";

// Promotion drops this index and builds it again from this text, while createSchema spells out the
// same statement for new files. A change has to be made in both places, as for the name index
// below.
const char* const kCreateTypeCategoryIndex =
    "CREATE INDEX idx_streams_type_category ON streams(content_type, category_id, sort_order)";
const char* const kCreateTypeNameIndex =
    "CREATE INDEX idx_streams_type_name ON streams(content_type, name_norm)";
// Pages walk entries in sort order; with the name (the tie-break) and the folded name
// in the index, skipping rows and matching searches never reads the table.
const char* const kCreateTypeOrderIndex =
    "CREATE INDEX IF NOT EXISTS idx_streams_type_order ON "
    "streams(content_type, sort_order, name COLLATE NOCASE, name_norm)";

// Shared by new files and the upgrade from before version 3. A column added to the table text
// would therefore already be there when such a file reaches a later step that adds it, and SQLite
// refuses a duplicate column.
void createPlaybackProgress(SQLite::Database& db) {
    db.exec(kCreatePlaybackProgress);
    db.exec(kCreateProgressIndex);
}

// Both texts go into the statement as they are. SQLite accepts a NOT NULL column here only with a
// default other than NULL, which is why those definitions end in DEFAULT 0.
void addColumn(SQLite::Database& db, const char* table, const char* column) {
    db.exec(std::string("ALTER TABLE ") + table + " ADD COLUMN " + column);
}

// The streams twins always change together.
void addStreamsColumn(SQLite::Database& db, const char* column) {
    addColumn(db, "streams", column);
    addColumn(db, "streams_staging", column);
}

} // namespace

// Expects a file without these tables, since nothing here tolerates an existing one. The sort
// order index is left to createSpeedIndexes and the version number to writeSchemaVersion.
void CatalogDatabase::createSchema(SQLite::Database& db) {
    db.exec(kCreateMetadata);
    db.exec(std::string("CREATE TABLE categories ") + kCategoriesColumns);
    db.exec(std::string("CREATE TABLE categories_staging ") + kCategoriesColumns);
    // The browsing table is keyed by (content_type, id); the staging table has no key while
    // an import appends to it: the key is built once, by a sort, when rows are promoted.
    const std::string streamsColumns = streamsColumnDefinitions();
    // The key is a table constraint, and SQLite wants those after the last column, so it is
    // appended to the shared definitions.
    db.exec("CREATE TABLE streams (" + streamsColumns + ",\n    PRIMARY KEY(content_type, id))");
    db.exec("CREATE TABLE streams_staging (" + streamsColumns + ")");
    db.exec(kCreateEpisodes);
    db.exec(kCreateFavorites);
    db.exec(kCreateEpgPrograms);
    createPlaybackProgress(db);
    db.exec(
        "CREATE INDEX idx_streams_type_category ON streams(content_type, category_id, sort_order)");
    db.exec("CREATE INDEX idx_streams_type_name ON streams(content_type, name_norm)");
    db.exec("CREATE INDEX idx_episodes_series ON episodes(series_id, season, episode_number)");
    db.exec("CREATE INDEX idx_epg_stream_time ON epg_programs(stream_id, start_at, end_at)");
}

// The tests are independent and run in ascending order, so a file passes through each step it
// lacks. From version 3, for example, it skips user_agent and the progress table, then gains the
// archive columns, saved_at and referrer. The new version number is not written here.
void CatalogDatabase::upgradeSchema(SQLite::Database& db, int oldVersion) {
    if (oldVersion < 2)
        addStreamsColumn(db, "user_agent TEXT");
    if (oldVersion < 3) {
        createPlaybackProgress(db);
    }
    if (oldVersion < 4) {
        for (const char* table : {"streams", "streams_staging"}) {
            addColumn(db, table, "archive_enabled INTEGER NOT NULL DEFAULT 0");
            addColumn(db, table, "archive_duration_days INTEGER");
            addColumn(db, table, "catchup_mode TEXT");
            addColumn(db, table, "catchup_source TEXT");
            addColumn(db, table, "catchup_days INTEGER");
        }
        addColumn(db, "epg_programs", "description TEXT");
        addColumn(db, "epg_programs", "has_archive INTEGER NOT NULL DEFAULT 0");
    }
    // Episodes already in the file get 0 as their saved_at.
    if (oldVersion < 5)
        addColumn(db, "episodes", "saved_at INTEGER NOT NULL DEFAULT 0");
    if (oldVersion < 6)
        addStreamsColumn(db, "referrer TEXT");
}

void CatalogDatabase::writeSchemaVersion(SQLite::Database& db) {
    db.exec("PRAGMA user_version = " + std::to_string(kCatalogSchemaVersion));
    writeSetting(db, QStringLiteral("schema_version"), QString::number(kCatalogSchemaVersion));
}

// Promotion drops these by name and then runs each statement, so the name must be the one inside
// the statement. An index left out of the list would be lost when the twins swap, because the old
// table is dropped with its indexes.
const std::vector<IndexDefinition>& streamsSecondaryIndexes() {
    static const std::vector<IndexDefinition> indexes{
        {"idx_streams_type_category", kCreateTypeCategoryIndex},
        {"idx_streams_type_name", kCreateTypeNameIndex},
        {"idx_streams_type_order", kCreateTypeOrderIndex},
    };
    return indexes;
}

// There must be no streams_staging when this runs; promotion calls it after renaming the old one
// to streams.
void createStagingLikeStreams(SQLite::Database& db) {
    std::string sql = "CREATE TABLE streams_staging (";
    // Key membership is not selected, which is how the copy ends up without a key. "notnull" is
    // quoted because it is an SQLite keyword, and cid is the column's position in the table.
    SQLite::Statement columns(db, "SELECT name, type, \"notnull\", dflt_value FROM "
                                  "pragma_table_info('streams') ORDER BY cid");
    bool first = true;
    while (columns.executeStep()) {
        if (!first)
            sql += ", ";
        first = false;
        // Names and defaults come from the file's own schema; names are quoted all the same.
        std::string name = columns.getColumn(0).getString();
        std::string quoted = "\"";
        // A quote inside a name is doubled, so a"b becomes "a""b".
        for (const char c : name)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        sql += quoted + "\" " + columns.getColumn(1).getString();
        if (columns.getColumn(2).getInt() != 0)
            sql += " NOT NULL";
        // dflt_value is the default as SQL text and can be appended unchanged. archive_enabled,
        // for example, comes out as "archive_enabled" INTEGER NOT NULL DEFAULT 0. NULL means that
        // the column has no default.
        if (!columns.getColumn(3).isNull())
            sql += " DEFAULT " + columns.getColumn(3).getString();
    }
    sql += ")";
    db.exec(sql);
}

// The statement has IF NOT EXISTS, so running this on a file that already has the index changes
// nothing.
void CatalogDatabase::createSpeedIndexes(SQLite::Database& db) {
    db.exec(kCreateTypeOrderIndex);
}

// The key is the primary key of metadata, so a second write replaces the first. A null QString is
// stored as an empty text, which the NOT NULL value column accepts.
void CatalogDatabase::writeSetting(SQLite::Database& db, const QString& key, const QString& value) {
    SQLite::Statement statement(db, "INSERT OR REPLACE INTO metadata(key, value) VALUES(?, ?)");
    statement.bind(1, key.toStdString());
    statement.bind(2, value.toStdString());
    statement.exec();
}

} // namespace vindrel::catalog

#include "catalog/xmltv/guide_store.h"

#include "catalog/core/import_timings.h"
#include "catalog/database/catalog_database_rows.h"

#include <QStringEncoder>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

namespace vindrel::catalog {

namespace {

const char kMaxCatchupDays[] =
    "SELECT MAX(CASE WHEN catchup_mode IS NOT NULL AND LOWER(catchup_mode) NOT IN "
    "('none', 'off', 'disabled', '0') THEN COALESCE(catchup_days, 7) ELSE COALESCE(catchup_days, "
    "0) END) "
    "AS days FROM streams WHERE content_type = 'live'";

const char kInsertProgram[] = "INSERT OR REPLACE INTO epg_programs(stream_id, title, start_at, "
                              "end_at, description, has_archive, saved_at) "
                              "VALUES(?, ?, ?, ?, ?, ?, ?)";

// The gathering table is the stored table's twin (its columns in the same order, its key
// and its indexes): a later row of one (stream_id, start_at) replaces an earlier one as it
// comes, and the whole guide goes into an empty stored table as SQLite copies a table into
// its twin, records and index entries as they are, instead of row by row. It lives in a
// private database of its own, in the temporary folder: leaving it is closing that file,
// not a walk over every page of it. Its writes are never synced and their journal stays
// in memory: a gathering that fails is dropped whole.
const char kGatheringName[] = "guide_import";
const char kGatheringTable[] = "guide_import.guide_import_rows";
const char kAttachGathering[] = "ATTACH DATABASE '' AS guide_import";
const char kDetachGathering[] = "DETACH DATABASE guide_import";
const char kGatheringJournal[] = "PRAGMA guide_import.journal_mode = MEMORY";
const char kGatheringUnsynced[] = "PRAGMA guide_import.synchronous = OFF";
const char kStoredSchema[] = "SELECT type, sql FROM main.sqlite_schema WHERE tbl_name = "
                             "'epg_programs' AND sql IS NOT NULL ORDER BY type = 'index', rowid";
const char kGatherProgram[] =
    "INSERT OR REPLACE INTO guide_import.guide_import_rows(stream_id, title, start_at, end_at, "
    "description, has_archive, saved_at) VALUES(?, ?, ?, ?, ?, ?, ?)";
const char kAnyStoredRow[] = "SELECT 1 FROM main.epg_programs LIMIT 1";
// Stored rows that no gathered row replaces join the gathering, and the stored table is
// emptied for the copy.
const char kKeepUnreplaced[] =
    "INSERT OR IGNORE INTO guide_import.guide_import_rows SELECT * FROM main.epg_programs";
const char kEmptyStored[] = "DELETE FROM main.epg_programs";
// Without a column list and as a bare SELECT *, so that SQLite copies it as a whole.
const char kCopyGathered[] =
    "INSERT INTO main.epg_programs SELECT * FROM guide_import.guide_import_rows";

// The negation of GuideWindow::keeps; a NULL end_at never matches "end_at <= ?".
const char kPurge[] =
    "DELETE FROM epg_programs WHERE start_at IS NULL OR start_at >= ? OR end_at <= ?";

const char kChannelKeys[] = "SELECT id FROM streams UNION SELECT tvg_id FROM streams WHERE tvg_id "
                            "IS NOT NULL AND tvg_id <> ''";

std::optional<qint64> epochMs(const std::optional<QDateTime>& time) {
    if (!time)
        return std::nullopt;
    return time->toMSecsSinceEpoch();
}

} // namespace

QFuture<int> maxCatchupDays(CatalogDatabase& database) {
    return database.run([](SQLite::Database& db) {
        SQLite::Statement st(db, kMaxCatchupDays);
        if (!st.executeStep() || st.getColumn(0).isNull())
            return 0;
        const qint64 days = st.getColumn(0).getInt64();
        return int(std::clamp<qint64>(days, 0, std::numeric_limits<int>::max()));
    });
}

namespace {

// The UTF-8 of a text bound to a statement, in a buffer reused row after row: binding it
// copies nothing (the statement copies it once, into the row).
class Utf8Column {
  public:
    const std::string& of(const QString& text) {
        QStringEncoder encoder(QStringEncoder::Utf8);
        bytes_.resize(std::size_t(encoder.requiredSpace(text.size())));
        char* const end = encoder.appendToBuffer(bytes_.data(), text);
        bytes_.resize(std::size_t(end - bytes_.data()));
        return bytes_;
    }
    void bind(SQLite::Statement& st, int index, const QString& text) {
        st.bindNoCopy(index, of(text));
    }
    void bind(SQLite::Statement& st, int index, const OptText& text) {
        if (text)
            bind(st, index, *text);
        else
            st.bind(index);
    }

  private:
    std::string bytes_;
};

void insertPrograms(SQLite::Database& db, const QList<EpgProgram>& programs, qint64 savedAt,
                    const char* sql = kInsertProgram) {
    if (programs.isEmpty())
        return;
    const StageTimer timer(ImportStage::guideInserts);
    SQLite::Transaction transaction(db);
    SQLite::Statement st(db, sql);
    Utf8Column channel, title, description;
    // Programmes come grouped by channel: its key is encoded once per run of them.
    const QString* lastChannel = nullptr;
    for (const EpgProgram& p : programs) {
        if (!lastChannel || *lastChannel != p.stream_id) {
            channel.bind(st, 1, p.stream_id);
            lastChannel = &p.stream_id;
        }
        title.bind(st, 2, p.title);
        rows::bindOptInt64(st, 3, epochMs(p.start));
        rows::bindOptInt64(st, 4, epochMs(p.end));
        description.bind(st, 5, p.description);
        st.bind(6, p.hasArchive() ? 1 : 0);
        st.bind(7, int64_t(savedAt));
        st.exec();
        // Bindings stay: the channel's holds for the next row of the same channel.
        st.reset();
    }
    transaction.commit();
}

} // namespace

QFuture<void> storeEpgPrograms(CatalogDatabase& database, QList<EpgProgram> programs,
                               const Clock& clock) {
    const qint64 savedAt = clock.nowMs();
    return database.run([programs = std::move(programs), savedAt](SQLite::Database& db) {
        insertPrograms(db, programs, savedAt);
    });
}

namespace {

// Inserts with `sql` unless an earlier write of the chain failed; a failure breaks it.
QFuture<void> insertInChain(CatalogDatabase& database, QList<EpgProgram> programs,
                            const Clock& clock, std::shared_ptr<GuideStoreChain> chain,
                            const char* sql) {
    const qint64 savedAt = clock.nowMs();
    return database.run([programs = std::move(programs), savedAt, chain = std::move(chain),
                         sql](SQLite::Database& db) {
        if (chain->broken.load())
            return;
        try {
            insertPrograms(db, programs, savedAt, sql);
        } catch (...) {
            chain->broken.store(true);
            throw;
        }
    });
}

} // namespace

QFuture<void> storeEpgPrograms(CatalogDatabase& database, QList<EpgProgram> programs,
                               const Clock& clock, std::shared_ptr<GuideStoreChain> chain) {
    return insertInChain(database, std::move(programs), clock, std::move(chain), kInsertProgram);
}

namespace {
void purge(SQLite::Database& db, const GuideWindow& window) {
    SQLite::Statement st(db, kPurge);
    st.bind(1, int64_t(window.endMs));
    st.bind(2, int64_t(window.startMs));
    st.exec();
}
} // namespace

QFuture<void> purgeEpg(CatalogDatabase& database, const GuideWindow& window) {
    return database.run([window](SQLite::Database& db) { purge(db, window); });
}

namespace {

bool gathering(SQLite::Database& db) {
    SQLite::Statement st(db, "SELECT 1 FROM pragma_database_list WHERE name = ?");
    st.bind(1, kGatheringName);
    return st.executeStep();
}

void dropGathering(SQLite::Database& db) {
    if (gathering(db))
        db.exec(kDetachGathering);
}

// The stored table's own statements (as the file holds them, after any upgrade) made for
// its twin: same columns in the same order, same key, same indexes.
void createGatheringTable(SQLite::Database& db) {
    SQLite::Statement schema(db, kStoredSchema);
    int indexes = 0;
    while (schema.executeStep()) {
        const std::string type = schema.getColumn(0).getString();
        const std::string sql = schema.getColumn(1).getString();
        const std::size_t columns = sql.find('(');
        if (columns == std::string::npos)
            throw std::runtime_error("epg_programs has a statement without columns");
        if (type == "table") {
            db.exec(std::string("CREATE TABLE ") + kGatheringTable + ' ' + sql.substr(columns));
        } else {
            const bool unique = sql.rfind("CREATE UNIQUE", 0) == 0;
            db.exec(std::string(unique ? "CREATE UNIQUE INDEX" : "CREATE INDEX") +
                    " guide_import.guide_import_index_" + std::to_string(++indexes) +
                    " ON guide_import_rows" + sql.substr(columns));
        }
    }
}

} // namespace

QFuture<void> beginGuideGathering(CatalogDatabase& database) {
    return database.run([](SQLite::Database& db) {
        dropGathering(db);
        db.exec(kAttachGathering);
        try {
            db.exec(kGatheringJournal);
            db.exec(kGatheringUnsynced);
            createGatheringTable(db);
        } catch (...) {
            dropGathering(db);
            throw;
        }
    });
}

QFuture<void> gatherEpgPrograms(CatalogDatabase& database, QList<EpgProgram> programs,
                                const Clock& clock, std::shared_ptr<GuideStoreChain> chain) {
    return insertInChain(database, std::move(programs), clock, std::move(chain), kGatherProgram);
}

QFuture<void> commitGatheredGuide(CatalogDatabase& database, const GuideWindow& window) {
    return database.run([window](SQLite::Database& db) {
        {
            const StageTimer timer(ImportStage::guideInserts);
            SQLite::Transaction transaction(db);
            // The gathered rows are the window's own (the reader kept them by the same
            // rule): purging first leaves the same rows and walks only the older ones.
            purge(db, window);
            // Insert-or-replace of the gathered rows, as one copy into an empty table.
            if (SQLite::Statement(db, kAnyStoredRow).executeStep()) {
                db.exec(kKeepUnreplaced);
                db.exec(kEmptyStored);
            }
            db.exec(kCopyGathered);
            transaction.commit();
        }
        // Its file goes back to the temporary folder at once.
        dropGathering(db);
    });
}

QFuture<void> discardGatheredGuide(CatalogDatabase& database) {
    return database.run([](SQLite::Database& db) { dropGathering(db); });
}

QFuture<QSet<QString>> guideChannelKeys(CatalogDatabase& database) {
    return database.run([](SQLite::Database& db) {
        QSet<QString> keys;
        SQLite::Statement st(db, kChannelKeys);
        while (st.executeStep())
            keys.insert(rows::text(st.getColumn(0)));
        return keys;
    });
}

} // namespace vindrel::catalog

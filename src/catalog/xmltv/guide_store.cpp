#include "catalog/xmltv/guide_store.h"

#include "catalog/core/import_timings.h"
#include "catalog/database/catalog_database_rows.h"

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

// The gathering table: no key, so rows keep their arrival order (the rowid) and a later
// row of one (stream_id, start_at) replaces an earlier one when they are committed.
const char kCreateGathering[] =
    "CREATE TEMP TABLE IF NOT EXISTS guide_import_rows(stream_id TEXT NOT NULL, title TEXT NOT "
    "NULL, start_at INTEGER, end_at INTEGER, description TEXT, has_archive INTEGER NOT NULL, "
    "saved_at INTEGER NOT NULL)";
const char kGatherProgram[] = "INSERT INTO temp.guide_import_rows(stream_id, title, start_at, "
                              "end_at, description, has_archive, saved_at) "
                              "VALUES(?, ?, ?, ?, ?, ?, ?)";
const char kCommitGathered[] =
    "INSERT OR REPLACE INTO epg_programs(stream_id, title, start_at, end_at, description, "
    "has_archive, saved_at) SELECT stream_id, title, start_at, end_at, description, has_archive, "
    "saved_at FROM temp.guide_import_rows ORDER BY rowid";
const char kDropGathering[] = "DROP TABLE IF EXISTS temp.guide_import_rows";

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

void insertPrograms(SQLite::Database& db, const QList<EpgProgram>& programs, qint64 savedAt,
                    const char* sql = kInsertProgram) {
    if (programs.isEmpty())
        return;
    const StageTimer timer(ImportStage::guideInserts);
    SQLite::Transaction transaction(db);
    SQLite::Statement st(db, sql);
    for (const EpgProgram& p : programs) {
        rows::bindText(st, 1, p.stream_id);
        rows::bindText(st, 2, p.title);
        rows::bindOptInt64(st, 3, epochMs(p.start));
        rows::bindOptInt64(st, 4, epochMs(p.end));
        rows::bindOptText(st, 5, p.description);
        st.bind(6, p.hasArchive() ? 1 : 0);
        st.bind(7, int64_t(savedAt));
        st.exec();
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

QFuture<void> beginGuideGathering(CatalogDatabase& database) {
    return database.run([](SQLite::Database& db) {
        db.exec(kDropGathering);
        db.exec(kCreateGathering);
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
            db.exec(kCommitGathered);
            purge(db, window);
            transaction.commit();
        }
        // Its pages go back to the temporary folder at once.
        db.exec(kDropGathering);
    });
}

QFuture<void> discardGatheredGuide(CatalogDatabase& database) {
    return database.run([](SQLite::Database& db) { db.exec(kDropGathering); });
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

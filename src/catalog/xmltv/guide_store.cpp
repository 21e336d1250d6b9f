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

void insertPrograms(SQLite::Database& db, const QList<EpgProgram>& programs, qint64 savedAt) {
    if (programs.isEmpty())
        return;
    const StageTimer timer(ImportStage::guideInserts);
    SQLite::Transaction transaction(db);
    SQLite::Statement st(db, kInsertProgram);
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

QFuture<void> storeEpgPrograms(CatalogDatabase& database, QList<EpgProgram> programs,
                               const Clock& clock, std::shared_ptr<GuideStoreChain> chain) {
    const qint64 savedAt = clock.nowMs();
    return database.run(
        [programs = std::move(programs), savedAt, chain = std::move(chain)](SQLite::Database& db) {
            if (chain->broken.load())
                return;
            try {
                insertPrograms(db, programs, savedAt);
            } catch (...) {
                chain->broken.store(true);
                throw;
            }
        });
}

QFuture<void> purgeEpg(CatalogDatabase& database, const GuideWindow& window) {
    return database.run([window](SQLite::Database& db) {
        SQLite::Statement st(db, kPurge);
        st.bind(1, int64_t(window.endMs));
        st.bind(2, int64_t(window.startMs));
        st.exec();
    });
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

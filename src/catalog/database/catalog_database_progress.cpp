// The playback_progress table: where to resume and what to continue watching.
#include "catalog/database/catalog_database.h"
#include "catalog/database/catalog_database_rows.h"
#include "catalog/database/catalog_database_statements.h"

#include <SQLiteCpp/Transaction.h>

namespace vindrel::catalog {

using namespace std::chrono;
using rows::bindOptText;
using rows::bindText;

namespace {

// Matches on type and item alone, so for a series it drops the row whichever episode it holds.
// With no such row nothing happens.
void deleteProgress(CatalogConnection& connection, const std::string& type, const QString& itemId) {
    auto st = connection.statement(
        "DELETE FROM playback_progress WHERE content_type = ? AND stream_id = ?");
    st->bind(1, type);
    bindText(*st, 2, itemId);
    st->exec();
}

// Writes the row and purges expired ones in a single transaction: an exception before the commit
// rolls both back. A null episodeId stands for an item without episodes.
void storeProgress(CatalogConnection& connection, const std::string& type, const QString& itemId,
                   const OptText& episodeId, qint64 positionMs, qint64 durationMs, qint64 nowMs) {
    SQLite::Transaction transaction(connection.requireDatabase());
    {
        auto st = connection.statement(
            "INSERT OR REPLACE INTO playback_progress(content_type, stream_id, "
            "episode_id, position_ms, duration_ms, updated_at) VALUES(?, ?, ?, ?, ?, ?)");
        st->bind(1, type);
        bindText(*st, 2, itemId);
        bindOptText(*st, 3, episodeId);
        st->bind(4, int64_t(positionMs));
        st->bind(5, int64_t(durationMs));
        st->bind(6, int64_t(nowMs));
        st->exec();
    }
    {
        // Runs with every write, so expired rows go without a job of their own. The comparison is
        // strict: with a now of 1000 and a retention of 300, a row from 700 stays and one from 699
        // goes.
        auto st = connection.statement(
            "DELETE FROM playback_progress WHERE content_type = 'live' OR updated_at < ?");
        st->bind(1, int64_t(nowMs - milliseconds(kProgressRetention).count()));
        st->exec();
    }
    transaction.commit();
}

} // namespace

QFuture<void> CatalogDatabase::savePlaybackProgress(const CatalogItem& item,
                                                    std::chrono::milliseconds duration,
                                                    const std::optional<CatalogEpisode>& episode,
                                                    std::chrono::milliseconds position) {
    // Read before the work is handed over, so the row carries the time of the call and not the
    // time the database gets to it.
    const qint64 nowMs = clock_->nowMs();
    return runConnection([item, duration, episode, position, nowMs](CatalogConnection& connection) {
        connection.requireDatabase();
        if (item.content_type == ContentType::live || duration.count() <= 0 ||
            (item.content_type == ContentType::series && !episode))
            return;
        const std::string type = typeText(item.content_type);
        // The check above has ruled out a duration of zero or less, as std::clamp needs a lower
        // bound that does not exceed the upper one. With a duration of 1000, -5 becomes 0 and 1200
        // becomes 1000.
        const qint64 positionMs = std::clamp<qint64>(position.count(), 0, duration.count());
        if (double(positionMs) >= kFinishedShare * double(duration.count())) {
            if (item.content_type == ContentType::series) {
                // A finished episode hands the series row over to its successor at position 0,
                // which keeps the series in the continue-watching list. After the last episode, as
                // after a vod item, the row is deleted instead.
                if (const auto next = nextEpisode(connection, item.id, episode->id)) {
                    storeProgress(connection, type, item.id, next->id, 0, 0, nowMs);
                    return;
                }
            }
            deleteProgress(connection, type, item.id);
        } else if (positionMs > kMinimumResumePosition.count()) {
            // Reached only past the minimum position. A shorter play writes nothing and leaves an
            // earlier row as it was, so opening an item briefly does not lose its resume point.
            storeProgress(connection, type, item.id, episode ? OptText(episode->id) : std::nullopt,
                          positionMs, duration.count(), nowMs);
        }
    });
}

QFuture<void> CatalogDatabase::clearPlaybackProgress(const CatalogItem& item) {
    return runConnection(
        [type = typeText(item.content_type), id = item.id](CatalogConnection& connection) {
            deleteProgress(connection, type, id);
        });
}

QFuture<std::optional<std::chrono::milliseconds>>
CatalogDatabase::loadResumePosition(const CatalogItem& item,
                                    const std::optional<CatalogEpisode>& episode) {
    const OptText episodeId = episode ? OptText(episode->id) : std::nullopt;
    return runConnection([type = typeText(item.content_type), id = item.id,
                          episodeId](CatalogConnection& connection) -> std::optional<milliseconds> {
        auto st = connection.statement("SELECT position_ms, episode_id FROM playback_progress "
                                       "WHERE content_type = ? AND stream_id = ? LIMIT 1");
        st->bind(1, type);
        bindText(*st, 2, id);
        if (!st->executeStep())
            return std::nullopt;
        // The lookup goes by item, so a series may hold another episode's position, which must not
        // be applied here. For items without episodes both sides are null and match.
        if (rows::optText(st->getColumn("episode_id")) != episodeId)
            return std::nullopt;
        return milliseconds(st->getColumn("position_ms").getInt64());
    });
}

QFuture<QList<ContinueWatchingEntry>> CatalogDatabase::loadContinueWatching() {
    const qint64 cutOff = clock_->nowMs() - milliseconds(kProgressRetention).count();
    return runConnection([cutOff](CatalogConnection& connection) {
        // The inner join drops items that are gone from streams, the left join keeps vod rows,
        // which need no episode, and the WHERE clause then drops series rows whose episode no
        // longer exists. The progress_episode_ aliases keep the episode's id and runtime apart
        // from the item's.
        auto st = connection.statement(
            "SELECT " + itemColumnsOfS() +
            ", p.position_ms AS position_ms, p.duration_ms AS duration_ms, "
            "e.id AS progress_episode_id, e.title AS progress_episode_title, "
            "e.season AS progress_episode_season, e.episode_number AS progress_episode_number, "
            "e.runtime AS progress_episode_runtime, e.extension AS progress_episode_extension, "
            "e.direct_source AS progress_episode_direct_source "
            "FROM playback_progress p "
            "JOIN streams s ON s.content_type = p.content_type AND s.id = p.stream_id "
            "LEFT JOIN episodes e ON p.content_type = 'series' AND e.series_id = p.stream_id "
            "AND e.id = p.episode_id "
            "WHERE p.updated_at >= ? AND (p.content_type = 'vod' OR "
            "(p.content_type = 'series' AND e.id IS NOT NULL)) "
            "ORDER BY p.updated_at DESC LIMIT ?");
        st->bind(1, int64_t(cutOff));
        st->bind(2, kContinueWatchingLimit);
        QList<ContinueWatchingEntry> entries;
        while (st->executeStep())
            entries << rows::continueWatchingFromRow(*st);
        return entries;
    });
}

} // namespace vindrel::catalog

// The episodes table: a series' episodes as last fetched, by season and in order.
#include "catalog/database/catalog_database.h"
#include "catalog/database/catalog_database_rows.h"
#include "catalog/database/catalog_database_statements.h"
#include "common/text.h"

#include <SQLiteCpp/Transaction.h>

namespace vindrel::catalog {

using rows::bindOptText;
using rows::bindText;

// Deletes the series' rows and inserts the new list in one transaction, so a failure part way
// leaves the earlier episodes in place. An empty list just removes what was stored.
QFuture<void> CatalogDatabase::replaceEpisodes(const QString& seriesId,
                                               QList<CatalogEpisode> episodes) {
    // Taken once, before the job is handed over: every row of the list gets the same time, and
    // waiting for the connection does not shift it.
    const qint64 savedAt = clock_->nowMs();
    return runConnection(
        [seriesId, episodes = std::move(episodes), savedAt](CatalogConnection& connection) {
            // Rolls back when it is destroyed without a commit, which covers an exception from any
            // statement below.
            SQLite::Transaction transaction(connection.requireDatabase());
            {
                auto st = connection.statement("DELETE FROM episodes WHERE series_id = ?");
                bindText(*st, 1, seriesId);
                st->exec();
            }
            // Providers do repeat episode ids; the last occurrence wins (values and
            // position) instead of making the series impossible to open.
            auto st = connection.statement(
                "INSERT OR REPLACE INTO episodes(series_id, id, title, title_norm, season, "
                "episode_number, runtime, extension, direct_source, sort_order, saved_at) "
                "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            for (qsizetype i = 0; i < episodes.size(); ++i) {
                const auto& episode = episodes[i];
                bindText(*st, 1, seriesId);
                bindText(*st, 2, episode.id);
                bindText(*st, 3, episode.title);
                bindText(*st, 4, normalizeName(episode.title));
                st->bind(5, episode.season);
                st->bind(6, episode.episode_number);
                bindOptText(*st, 7, episode.runtime);
                bindOptText(*st, 8, episode.extension);
                bindOptText(*st, 9, episode.direct_source);
                // The position in the list becomes the sort order, which loadEpisodePage sorts by.
                // For the ids a, b, a the first a is replaced, leaving b with 1 and a with 2; gaps
                // in the numbers do no harm.
                st->bind(10, int64_t(i));
                st->bind(11, int64_t(savedAt));
                st->exec();
                // SQLite refuses new values on a statement that has run until it is reset. The old
                // values survive a reset, so each round binds all eleven again.
                st->reset();
            }
            transaction.commit();
        });
}

QFuture<std::optional<QDateTime>> CatalogDatabase::episodesSavedAt(const QString& seriesId) {
    return runConnection([seriesId](CatalogConnection& connection) {
        auto st = connection.statement("SELECT MAX(saved_at) FROM episodes WHERE series_id = ?");
        bindText(*st, 1, seriesId);
        // MAX returns one row even when the series has no episodes; its value is then NULL, which
        // is why the result is optional.
        st->executeStep();
        return rows::optLocalTime(st->getColumn(0));
    });
}

// Pages within a single season. The page's offset repeats the caller's value, while the query
// treats a negative one as 0.
QFuture<EpisodePage> CatalogDatabase::loadEpisodePage(const QString& seriesId, int offset,
                                                      int season) {
    return runConnection([seriesId, offset, season](CatalogConnection& connection) {
        EpisodePage page;
        page.offset = offset;
        {
            // Counted separately because the LIMIT below hides how many rows there are; the total
            // is also right when the offset lies past the end.
            auto st = connection.statement(
                "SELECT COUNT(*) FROM episodes WHERE series_id = ? AND season = ?");
            bindText(*st, 1, seriesId);
            st->bind(2, season);
            st->executeStep();
            page.total = st->getColumn(0).getInt();
        }
        // The season is fixed by the WHERE clause, so the order is that of the saved list, with
        // the episode number deciding between equal sort orders.
        auto st =
            connection.statement("SELECT " VINDREL_EPISODE_COLUMNS " FROM episodes "
                                 "WHERE series_id = ? AND season = ? "
                                 "ORDER BY sort_order, season, episode_number LIMIT ? OFFSET ?");
        bindText(*st, 1, seriesId);
        st->bind(2, season);
        st->bind(3, kEpisodePageSize);
        st->bind(4, std::max(0, offset));
        while (st->executeStep())
            page.items << rows::episodeFromRow(*st);
        return page;
    });
}

// Derived from the stored episodes, so a season appears once, in ascending order, and a series
// with nothing saved gives an empty list.
QFuture<QList<int>> CatalogDatabase::loadSeasons(const QString& seriesId) {
    return runConnection([seriesId](CatalogConnection& connection) {
        auto st = connection.statement(
            "SELECT DISTINCT season FROM episodes WHERE series_id = ? ORDER BY season");
        bindText(*st, 1, seriesId);
        QList<int> seasons;
        while (st->executeStep())
            seasons << st->getColumn("season").getInt();
        return seasons;
    });
}

QFuture<std::optional<CatalogEpisode>> CatalogDatabase::findNextEpisode(const QString& seriesId,
                                                                        const QString& episodeId) {
    // The ids are captured by value because the job may run after the caller's strings are gone.
    // The choice itself is made by nextEpisode.
    return runConnection([seriesId, episodeId](CatalogConnection& connection) {
        return nextEpisode(connection, seriesId, episodeId);
    });
}

} // namespace vindrel::catalog

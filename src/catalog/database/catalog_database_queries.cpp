// Every read and small write of the screens and the player on the open catalog.
#include "catalog/database/catalog_database.h"
#include "catalog/database/catalog_database_rows.h"
#include "catalog/database/catalog_database_schema.h"
#include "common/text.h"

#include <SQLiteCpp/Transaction.h>

#include <QHash>

namespace vindrel::catalog {

namespace {

using namespace std::chrono;
using rows::bindOptText;
using rows::bindText;

// The columns itemFromRow reads, for statements on streams alone.
#define VINDREL_ITEM_COLUMNS                                                                       \
    "content_type, id, name, icon, category_id, description, rating, runtime, extension, "         \
    "direct_source, "                                                                              \
    "tvg_id, user_agent, referrer, archive_enabled, archive_duration_days, catchup_mode, "         \
    "catchup_source, "                                                                             \
    "catchup_days"

// The same columns of the streams table under the alias s, in joins.
#define VINDREL_ITEM_COLUMNS_OF_S                                                                  \
    "s.content_type AS content_type, s.id AS id, s.name AS name, s.icon AS icon, "                 \
    "s.category_id AS category_id, s.description AS description, s.rating AS rating, "             \
    "s.runtime AS runtime, s.extension AS extension, s.direct_source AS direct_source, "           \
    "s.tvg_id AS tvg_id, s.user_agent AS user_agent, s.referrer AS referrer, "                     \
    "s.archive_enabled AS archive_enabled, s.archive_duration_days AS archive_duration_days, "     \
    "s.catchup_mode AS catchup_mode, s.catchup_source AS catchup_source, s.catchup_days AS "       \
    "catchup_days"

// Shared by the statements whose rows go to episodeFromRow, so that a column added for it reaches
// both the next-episode lookup and the episode pages.
#define VINDREL_EPISODE_COLUMNS                                                                    \
    "id, title, season, episode_number, runtime, extension, direct_source"

// Shared by the two guide queries, whose rows both go to epgProgramFromRow. loadNowRows also needs
// stream_id to find the items a program belongs to.
#define VINDREL_EPG_COLUMNS "stream_id, title, start_at, end_at, description, has_archive"

// The UTF-8 form of the type, as it is bound to the content_type columns. Reads and writes must
// both go through it, or their keys would not match.
std::string typeText(ContentType type) {
    return contentTypeText(type).toStdString();
}

// A LIKE pattern that matches the text anywhere, its wildcards taken literally.
QString containsPattern(const QString& text) {
    // With the ESCAPE '\' clause of PageFilter::where, "50%_a" becomes "%50\%\_a%" and finds just
    // that text. An empty text would give "%%", which matches any name, so loadCatalogPage leaves
    // the pattern empty when the search is blank.
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'%';
    for (const QChar c : text) {
        // The backslash has to be escaped as well: left alone, it would act as the escape sign for
        // the character after it.
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    escaped += u'%';
    return escaped;
}

// "?, ?, ?" for n parameters: only the count comes from outside, never a value.
std::string placeholders(qsizetype count) {
    // A count of 3 gives "?, ?, ?" and a count of 0 an empty text. The callers here pass at least
    // 1: a page that has rows, a non-empty group of keys, or the result of epgKeys.
    std::string text;
    for (qsizetype i = 0; i < count; ++i)
        text += i == 0 ? "?" : ", ?";
    return text;
}

// Follows sort_order without looking at the season, so the last episode of one season leads to the
// first of the next if the list has them in that order. Gaps do no harm: after order 4 comes 7 if
// 5 and 6 are missing. For an unknown episodeId the inner SELECT yields NULL, the comparison is
// never true and the result is nullopt, the same as after the last episode.
std::optional<CatalogEpisode> nextEpisode(CatalogConnection& connection, const QString& seriesId,
                                          const QString& episodeId) {
    auto st =
        connection.statement("SELECT " VINDREL_EPISODE_COLUMNS " FROM episodes "
                             "WHERE series_id = ?1 AND sort_order > "
                             "(SELECT sort_order FROM episodes WHERE series_id = ?1 AND id = ?2) "
                             "ORDER BY sort_order LIMIT 1");
    bindText(*st, 1, seriesId);
    bindText(*st, 2, episodeId);
    if (!st->executeStep())
        return std::nullopt;
    return rows::episodeFromRow(*st);
}

// Takes no episode: the progress of a series is looked up by the series' id, so this clears it as
// a whole. A missing row is not an error.
void deleteProgress(CatalogConnection& connection, const std::string& type, const QString& itemId) {
    auto st = connection.statement(
        "DELETE FROM playback_progress WHERE content_type = ? AND stream_id = ?");
    st->bind(1, type);
    bindText(*st, 2, itemId);
    st->exec();
}

// Replaces what was stored for the item and then removes what has expired. Both steps share one
// timestamp, so the row just written is never older than the limit of the purge.
void storeProgress(CatalogConnection& connection, const std::string& type, const QString& itemId,
                   const OptText& episodeId, qint64 positionMs, qint64 durationMs, qint64 nowMs) {
    // Rolls back in its destructor unless commit was reached, so a failing purge also undoes the
    // insert. The inner blocks end the life of each statement handle before the commit.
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
        // Live rows are removed whatever their age, since live channels have no position to
        // resume. For the rest the limit is the one loadContinueWatching reads with: a row exactly
        // at it is kept here and still listed there.
        auto st = connection.statement(
            "DELETE FROM playback_progress WHERE content_type = 'live' OR updated_at < ?");
        st->bind(1, int64_t(nowMs - milliseconds(kProgressRetention).count()));
        st->exec();
    }
    transaction.commit();
}

} // namespace

// The ids under which guide rows of this item may be stored, its own id first. The result is never
// empty, which the IN lists built from it rely on. A tvg_id equal to the id is left out, as
// loadNowRows would otherwise list the item twice under one key.
QStringList epgKeys(const CatalogItem& item) {
    QStringList keys{item.id};
    if (item.tvg_id && !item.tvg_id->isEmpty() && *item.tvg_id != item.id)
        keys << *item.tvg_id;
    return keys;
}

// Keeps at most 80 programs around now: 24 before the current one, then the current one and 55
// after it. With 200 programs and the current one at index 100 that is 76 to 155; at index 10 it
// is 0 to 65. The list must be sorted by start, as loadChannelGuide delivers it.
QList<EpgProgram> trimGuideWindow(const QList<EpgProgram>& programs, const QDateTime& now) {
    // Stays at the size when every program has ended, and the cut then returns the last 24. An
    // empty list gives an empty range.
    qsizetype current = programs.size();
    for (qsizetype i = 0; i < programs.size(); ++i) {
        // The first program that has not ended counts as current, even if it starts later than
        // now, so a gap in the guide still gets a window. A program without an end counts as not
        // ended.
        if (!programs[i].end || *programs[i].end > now) {
            current = i;
            break;
        }
    }
    const qsizetype from = std::max<qsizetype>(0, current - 24);
    const qsizetype to = std::min<qsizetype>(programs.size(), current + 56);
    return programs.mid(from, to - from);
}

namespace {

// One browsing filter: its WHERE clause (constant text with numbered parameters) and
// the values bound to it.
struct PageFilter {
    ContentType type = ContentType::live;
    // Null means all categories. An empty id is a different filter, one that matches rows with an
    // empty category_id, and key() keeps the two apart.
    std::optional<QString> categoryId;
    QString pattern; // empty: no search

    // The numbers are fixed for each condition, so leaving one out does not shift the others: a
    // search without a category uses ?1 and ?3. Statements that add parameters of their own
    // continue at ?4.
    std::string where() const {
        std::string text = " WHERE content_type = ?1";
        if (categoryId)
            text += " AND category_id = ?2";
        if (!pattern.isEmpty())
            text += " AND name_norm LIKE ?3 ESCAPE '\\'";
        return text;
    }
    // Must test the same conditions as where(). Binding a number that the statement does not
    // contain is an error in SQLite, for instance 3 when there is no search.
    void bind(SQLite::Statement& st) const {
        st.bind(1, typeText(type));
        if (categoryId)
            bindText(st, 2, *categoryId);
        if (!pattern.isEmpty())
            bindText(st, 3, pattern);
    }
    // Identifies the filter in the connection's cache, so each field that changes the result has
    // to be part of it. The leading 1 or 0 tells an empty category id from no category, and the
    // control character keeps neighbouring fields from running together.
    QString key() const {
        return contentTypeText(type) + u'\x1f' +
               (categoryId ? QStringLiteral("1") + *categoryId : QStringLiteral("0")) + u'\x1f' +
               pattern;
    }
};

// Returns a reference to the entry held by the connection, scanning the table only when the filter
// is not cached yet. While no two rows share a sort order, the entry lists them all; otherwise it
// holds just the total.
const CatalogConnection::FilterPositions& filterPositions(CatalogConnection& connection,
                                                          const PageFilter& filter) {
    const QString key = filter.key();
    if (const auto* cached = connection.cachedFilter(key))
        return *cached;
    // One walk over the filter's sort orders (an index) gives the total and the rows of
    // every page.
    CatalogConnection::FilterPositions scanned;
    scanned.keyed = true;
    auto st = connection.statement("SELECT sort_order FROM streams" + filter.where() +
                                   " ORDER BY sort_order");
    filter.bind(*st);
    while (st->executeStep()) {
        const qint64 order = st->getColumn(0).getInt64();
        // Comparing with the last order is enough because the rows arrive sorted. For 1, 2, 2, 3
        // the second 2 ends keyed mode and empties the list, yet the walk goes on, as the total of
        // 4 is still needed.
        if (scanned.keyed && !scanned.orders.empty() && scanned.orders.back() == order) {
            scanned.keyed = false; // ties: pages fall back to plain offsets
            scanned.orders = {};
        }
        if (scanned.keyed)
            scanned.orders.push_back(order);
        ++scanned.total;
    }
    return connection.cacheFilter(key, std::move(scanned));
}

} // namespace

// Fills the cache for each type without category or search. loadCatalogPage builds the same key
// for such a request, so the first unfiltered page need not wait for the scan.
void warmBrowsing(CatalogConnection& connection) {
    for (const ContentType type : kContentTypes)
        filterPositions(connection, PageFilter{type, std::nullopt, QString()});
}

// Takes the total and, where possible, the sort orders of the page from filterPositions, so a page
// deep in the list need not step over all rows before it. Filters with tied sort orders use LIMIT
// and OFFSET.
QFuture<CatalogPage> CatalogDatabase::loadCatalogPage(const std::optional<QString>& categoryId,
                                                      int offset, const QString& search,
                                                      ContentType type) {
    PageFilter filter{type, categoryId, QString()};
    // Blanks alone count as no search. Other text goes through normalizeName first because it is
    // compared with name_norm and not with the displayed name.
    if (!trimText(search).isEmpty())
        filter.pattern = containsPattern(normalizeName(search));
    return runConnection([filter, offset](CatalogConnection& connection) {
        const auto& positions = filterPositions(connection, filter);
        CatalogPage page;
        page.total = positions.total;
        const int start = std::max(0, offset);
        // A start past the end returns no items but still the real total, so the caller can tell
        // it from an empty catalog. It also keeps the count below at 1 or more.
        if (start >= page.total)
            return page;
        if (positions.keyed) {
            // Sort orders are unique here, so they alone give the order of the rows.
            const int count = std::min(kCatalogPageSize, page.total - start);
            auto st =
                connection.statement("SELECT " VINDREL_ITEM_COLUMNS
                                     " FROM streams WHERE content_type = ? AND sort_order IN (" +
                                     placeholders(count) + ") ORDER BY sort_order");
            st->bind(1, typeText(filter.type));
            // Parameter 1 is the type, so the orders begin at 2. Start plus count never exceeds
            // the total, which in keyed mode equals the number of orders.
            for (int i = 0; i < count; ++i)
                st->bind(2 + i, int64_t(positions.orders[size_t(start + i)]));
            while (st->executeStep())
                page.items << rows::itemFromRow(*st);
        } else {
            // With ties the sort order alone would leave the sequence of equal rows open, and rows
            // could repeat or go missing between pages. The name serves as the second criterion.
            auto st = connection.statement(
                "SELECT " VINDREL_ITEM_COLUMNS " FROM streams" + filter.where() +
                " ORDER BY sort_order, name COLLATE NOCASE LIMIT ?4 OFFSET ?5");
            filter.bind(*st);
            st->bind(4, kCatalogPageSize);
            st->bind(5, start);
            while (st->executeStep())
                page.items << rows::itemFromRow(*st);
        }
        return page;
    });
}

QFuture<QList<CatalogCategory>> CatalogDatabase::loadCategories(ContentType type) {
    return runConnection([type](CatalogConnection& connection) {
        // EXISTS hides categories that have no stream of this type, so that none opens onto an
        // empty list. The numbered ?1 lets one bound value serve both conditions.
        auto st = connection.statement(
            "SELECT id, name FROM categories c WHERE content_type = ?1 AND EXISTS "
            "(SELECT 1 FROM streams s WHERE s.content_type = ?1 AND s.category_id = c.id) "
            "ORDER BY sort_order, name COLLATE NOCASE");
        st->bind(1, typeText(type));
        QList<CatalogCategory> categories;
        while (st->executeStep())
            categories << rows::categoryFromRow(*st);
        return categories;
    });
}

QFuture<std::optional<QString>>
CatalogDatabase::categoryName(ContentType type, const std::optional<QString>& categoryId) {
    return runConnection(
        [type, categoryId](CatalogConnection& connection) -> std::optional<QString> {
            // Called before the shortcut below, so a request without a category goes through it as
            // well and does not answer without touching the connection.
            connection.requireDatabase();
            if (!categoryId || categoryId->isEmpty())
                return std::nullopt;
            auto st = connection.statement(
                "SELECT name FROM categories WHERE content_type = ? AND id = ? LIMIT 1");
            st->bind(1, typeText(type));
            bindText(*st, 2, *categoryId);
            if (!st->executeStep())
                return std::nullopt;
            return rows::text(st->getColumn(0));
        });
}

// The step itself is the answer: it returns true exactly when there is a row, so nothing has to be
// read from it.
QFuture<bool> CatalogDatabase::isFavorite(ContentType type, const QString& itemId) {
    return runConnection([type, itemId](CatalogConnection& connection) {
        auto st = connection.statement(
            "SELECT 1 FROM favorites WHERE content_type = ? AND stream_id = ? LIMIT 1");
        st->bind(1, typeText(type));
        bindText(*st, 2, itemId);
        return st->executeStep();
    });
}

// Gives back the new state: true when the item was added, false when it was removed. The check and
// the write share one transaction, so no other writer can commit a change to the table between
// them unnoticed.
QFuture<bool> CatalogDatabase::toggleFavorite(const CatalogItem& item) {
    return runConnection([item](CatalogConnection& connection) {
        const std::string type = typeText(item.content_type);
        SQLite::Transaction transaction(connection.requireDatabase());
        bool wasFavorite = false;
        {
            // The block ends the reading handle before the row is written and the transaction
            // committed; only the flag is carried on.
            auto st = connection.statement(
                "SELECT 1 FROM favorites WHERE content_type = ? AND stream_id = ? LIMIT 1");
            st->bind(1, type);
            bindText(*st, 2, item.id);
            wasFavorite = st->executeStep();
        }
        if (wasFavorite) {
            auto st = connection.statement(
                "DELETE FROM favorites WHERE content_type = ? AND stream_id = ?");
            st->bind(1, type);
            bindText(*st, 2, item.id);
            st->exec();
        } else {
            // Name, icon and category are copied into the favorite, so loadFavorites can show it
            // from this table alone, even when the stream is no longer in the catalog.
            auto st = connection.statement("INSERT INTO favorites(content_type, stream_id, name, "
                                           "icon, category_id) VALUES(?, ?, ?, ?, ?)");
            st->bind(1, type);
            bindText(*st, 2, item.id);
            bindText(*st, 3, item.name);
            bindOptText(*st, 4, item.icon);
            bindOptText(*st, 5, item.category_id);
            st->exec();
        }
        transaction.commit();
        return !wasFavorite;
    });
}

// Reads the copies made when each favorite was added. A later change of the stream's name or icon
// does not show here, whereas loadFavoriteItems takes them from streams.
QFuture<QList<FavoriteEntry>> CatalogDatabase::loadFavorites(ContentType type) {
    return runConnection([type](CatalogConnection& connection) {
        auto st = connection.statement(
            "SELECT content_type, stream_id, name, icon, category_id FROM favorites "
            "WHERE content_type = ? ORDER BY name COLLATE NOCASE");
        st->bind(1, typeText(type));
        QList<FavoriteEntry> favorites;
        while (st->executeStep())
            favorites << rows::favoriteFromRow(*st);
        return favorites;
    });
}

// Covers all types at once. The join leaves out favorites whose stream is gone, so this list can
// be shorter than the favorites count of loadHomeCounts. The order still follows the name saved
// with the favorite.
QFuture<QList<CatalogItem>> CatalogDatabase::loadFavoriteItems() {
    return runConnection([](CatalogConnection& connection) {
        auto st = connection.statement(
            "SELECT " VINDREL_ITEM_COLUMNS_OF_S " FROM favorites f "
            "JOIN streams s ON s.content_type = f.content_type AND s.id = f.stream_id "
            "ORDER BY f.name COLLATE NOCASE");
        QList<CatalogItem> items;
        while (st->executeStep())
            items << rows::itemFromRow(*st);
        return items;
    });
}

// Swaps the whole list of a series in one transaction: if an insert fails, the old episodes come
// back. An empty list just removes them, after which episodesSavedAt has no time to report.
QFuture<void> CatalogDatabase::replaceEpisodes(const QString& seriesId,
                                               QList<CatalogEpisode> episodes) {
    // One time for the whole list, so all its rows share the same age.
    const qint64 savedAt = clock_->nowMs();
    return runConnection(
        [seriesId, episodes = std::move(episodes), savedAt](CatalogConnection& connection) {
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
                // The position in the list becomes the order that nextEpisode and loadEpisodePage
                // follow. For the ids a, b, a the first a is replaced, leaving b at 1 and a at 2.
                st->bind(10, int64_t(i));
                st->bind(11, int64_t(savedAt));
                st->exec();
                // SQLite refuses new values on a statement that has been stepped but not reset. A
                // reset does not clear the old ones, so each round has to bind all eleven.
                st->reset();
            }
            transaction.commit();
        });
}

// An aggregate without GROUP BY always yields one row, so the result of the step needs no check.
// For a series without episodes the value in it is NULL.
QFuture<std::optional<QDateTime>> CatalogDatabase::episodesSavedAt(const QString& seriesId) {
    return runConnection([seriesId](CatalogConnection& connection) {
        auto st = connection.statement("SELECT MAX(saved_at) FROM episodes WHERE series_id = ?");
        bindText(*st, 1, seriesId);
        st->executeStep();
        return rows::optLocalTime(st->getColumn(0));
    });
}

QFuture<EpisodePage> CatalogDatabase::loadEpisodePage(const QString& seriesId, int offset,
                                                      int season) {
    return runConnection([seriesId, offset, season](CatalogConnection& connection) {
        EpisodePage page;
        page.offset = offset;
        {
            // Counts the whole season and not the page, so the total stays right even when the
            // offset lies past the end and no items follow.
            auto st = connection.statement(
                "SELECT COUNT(*) FROM episodes WHERE series_id = ? AND season = ?");
            bindText(*st, 1, seriesId);
            st->bind(2, season);
            st->executeStep();
            page.total = st->getColumn(0).getInt();
        }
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

// Built from the stored episodes, so a season is listed only if loadEpisodePage has something to
// show for it.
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

// Uses the same lookup as savePlaybackProgress, so the episode offered next is also the one a
// finished episode hands its progress over to.
QFuture<std::optional<CatalogEpisode>> CatalogDatabase::findNextEpisode(const QString& seriesId,
                                                                        const QString& episodeId) {
    return runConnection([seriesId, episodeId](CatalogConnection& connection) {
        return nextEpisode(connection, seriesId, episodeId);
    });
}

// Maps item ids to the program running now. Items without a fresh, current program are absent from
// the map. The search runs per guide key and is spread back to the items, as several channels can
// share one tvg_id.
QFuture<QMap<QString, EpgProgram>>
CatalogDatabase::loadNowRows(QList<CatalogItem> items, std::chrono::milliseconds staleness) {
    const qint64 nowMs = clock_->nowMs();
    return runConnection([items = std::move(items), nowMs,
                          staleness](CatalogConnection& connection) {
        connection.requireDatabase();
        const qint64 freshSince = nowMs - staleness.count();
        QStringList keys; // first-seen order
        // The way back from a key to its items. If channels A and B both have the tvg_id "x", then
        // "x" is queried once and its program is given to both.
        QHash<QString, QStringList> itemsOfKey;
        for (const auto& item : items) {
            for (const QString& key : epgKeys(item)) {
                auto it = itemsOfKey.find(key);
                if (it == itemsOfKey.end()) {
                    keys << key;
                    it = itemsOfKey.insert(key, {});
                }
                it->append(item.id);
            }
        }
        QMap<QString, EpgProgram> now;
        // Splitting bounds the number of parameters per statement, which SQLite limits. Each
        // statement takes its keys plus the three times bound after them.
        for (qsizetype from = 0; from < keys.size(); from += kGuideKeysPerStatement) {
            const auto group = keys.mid(from, kGuideKeysPerStatement);
            // A missing start or end counts as open on that side. A program that starts exactly
            // now is running, one that ends exactly now is not, so back-to-back programs never
            // both match.
            auto st = connection.statement("SELECT " VINDREL_EPG_COLUMNS
                                           " FROM epg_programs WHERE stream_id IN (" +
                                           placeholders(group.size()) +
                                           ") AND (start_at IS NULL OR start_at <= ?) "
                                           "AND (end_at IS NULL OR end_at > ?) AND saved_at >= ? "
                                           "ORDER BY saved_at DESC");
            // The running index has to follow the order of the question marks in the text: first
            // the keys, then now twice, then the oldest accepted save time.
            int index = 1;
            for (const QString& key : group)
                bindText(*st, index++, key);
            st->bind(index++, int64_t(nowMs));
            st->bind(index++, int64_t(nowMs));
            st->bind(index++, int64_t(freshSince));
            while (st->executeStep()) {
                const EpgProgram program = rows::epgProgramFromRow(*st);
                // The most recently saved row wins within a group, an earlier group over a later
                // one.
                for (const QString& itemId : itemsOfKey.value(program.stream_id))
                    if (!now.contains(itemId))
                        now.insert(itemId, program);
            }
        }
        return now;
    });
}

// Loads a wide span of time from the database and leaves the cut to a handy number of programs to
// trimGuideWindow. All limits come from a single reading of the clock, so they agree with each
// other.
QFuture<QList<EpgProgram>> CatalogDatabase::loadChannelGuide(const CatalogItem& item, int days,
                                                             std::chrono::milliseconds staleness) {
    const QDateTime now = clock_->now();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // The days to look back are held between 1 and 14: 0 gives 1 day, or 86,400,000 ms, and 30
    // gives 14. The look ahead is fixed at 48 hours.
    const qint64 windowStart = nowMs - std::clamp(days, 1, 14) * milliseconds(hours(24)).count();
    const qint64 windowEnd = nowMs + milliseconds(hours(48)).count();
    const qint64 freshSince = nowMs - staleness.count();
    return runConnection([keys = epgKeys(item), now, windowStart, windowEnd,
                          freshSince](CatalogConnection& connection) {
        // Rows without a start fail the comparison with NULL and drop out. The sorting is not just
        // for display: trimGuideWindow finds the current program by walking from the earliest on.
        auto st = connection.statement(
            "SELECT " VINDREL_EPG_COLUMNS " FROM epg_programs WHERE stream_id IN (" +
            placeholders(keys.size()) +
            ") AND start_at >= ? AND start_at < ? AND saved_at >= ? ORDER BY start_at");
        int index = 1;
        for (const QString& key : keys)
            bindText(*st, index++, key);
        st->bind(index++, int64_t(windowStart));
        st->bind(index++, int64_t(windowEnd));
        st->bind(index++, int64_t(freshSince));
        QList<EpgProgram> programs;
        while (st->executeStep())
            programs << rows::epgProgramFromRow(*st);
        return trimGuideWindow(programs, now);
    });
}

// Decides between three outcomes: a finished item is removed or moved to its next episode, one
// past the minimum position is stored, and anything shorter changes nothing. Live items, unknown
// durations and series without an episode are ignored.
QFuture<void> CatalogDatabase::savePlaybackProgress(const CatalogItem& item,
                                                    std::chrono::milliseconds duration,
                                                    const std::optional<CatalogEpisode>& episode,
                                                    std::chrono::milliseconds position) {
    const qint64 nowMs = clock_->nowMs();
    return runConnection([item, duration, episode, position, nowMs](CatalogConnection& connection) {
        connection.requireDatabase();
        if (item.content_type == ContentType::live || duration.count() <= 0 ||
            (item.content_type == ContentType::series && !episode))
            return;
        const std::string type = typeText(item.content_type);
        const qint64 positionMs = std::clamp<qint64>(position.count(), 0, duration.count());
        // The share is compared in floating point, and reaching it exactly already counts as
        // finished.
        if (double(positionMs) >= kFinishedShare * double(duration.count())) {
            if (item.content_type == ContentType::series) {
                if (const auto next = nextEpisode(connection, item.id, episode->id)) {
                    // Position and duration are both 0 because nothing of the next episode has
                    // been played. Readers of the row have to expect a duration of 0.
                    storeProgress(connection, type, item.id, next->id, 0, 0, nowMs);
                    return;
                }
            }
            deleteProgress(connection, type, item.id);
        } else if (positionMs > kMinimumResumePosition.count()) {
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

// Nullopt means there is nothing stored for this item and episode. An episode that was only queued
// up as the next one yields 0 ms instead.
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
        if (rows::optText(st->getColumn("episode_id")) != episodeId)
            return std::nullopt;
        return milliseconds(st->getColumn("position_ms").getInt64());
    });
}

QFuture<QList<ContinueWatchingEntry>> CatalogDatabase::loadContinueWatching() {
    const qint64 cutOff = clock_->nowMs() - milliseconds(kProgressRetention).count();
    return runConnection([cutOff](CatalogConnection& connection) {
        // Each progress row joins at most the one episode it names, so a series is listed once.
        // Live rows fail both type conditions, and the newest entries come first, before the limit
        // cuts the list.
        auto st = connection.statement(
            "SELECT " VINDREL_ITEM_COLUMNS_OF_S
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

// Counting all streams is done once and kept on the connection, while favorites are counted on
// each call, since toggleFavorite changes them without touching typeCounts.
QFuture<HomeCounts> CatalogDatabase::loadHomeCounts() {
    return runConnection([](CatalogConnection& connection) {
        if (!connection.typeCounts) {
            // Indexed by the numeric value of ContentType. GROUP BY gives no row for a type
            // without streams, so the zeros are what such a type reports. Rows with an unknown
            // type text are skipped.
            std::array<int, 3> perType{0, 0, 0};
            auto st = connection.statement(
                "SELECT content_type, COUNT(*) FROM streams GROUP BY content_type");
            while (st->executeStep()) {
                if (const auto type = contentTypeFromText(rows::text(st->getColumn(0))))
                    perType[size_t(*type)] = st->getColumn(1).getInt();
            }
            connection.typeCounts = perType;
        }
        HomeCounts counts;
        counts.live = (*connection.typeCounts)[size_t(ContentType::live)];
        counts.vod = (*connection.typeCounts)[size_t(ContentType::vod)];
        counts.series = (*connection.typeCounts)[size_t(ContentType::series)];
        auto st = connection.statement("SELECT COUNT(*) FROM favorites");
        st->executeStep();
        counts.favorites = st->getColumn(0).getInt();
        return counts;
    });
}

} // namespace vindrel::catalog

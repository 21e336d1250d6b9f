/*
 * Maps rows of SQLite statements to catalog records, finding every column by name, so the order of
 * a SELECT list is free but each name has to be in it. Items are read by walking the shared column
 * list of the streams table. Episodes go through one reader that takes a set of names, which lets
 * the same code read a plain episode row and one joined to a playback position. A
 * continue-watching entry uses both on a single row. An unknown content type ends the mapping with
 * an exception.
 */
#include "catalog/database/catalog_database_rows.h"

#include "catalog/database/streams_columns.h"
#include "common/errors.h"

#include <type_traits>
#include <variant>

namespace vindrel::catalog::rows {

std::optional<QDateTime> optLocalTime(const SQLite::Column& column) {
    if (column.isNull())
        return std::nullopt;
    // Without a time zone argument Qt gives local time. A stored 0 is a real time, the epoch, and
    // is not taken as missing.
    return QDateTime::fromMSecsSinceEpoch(column.getInt64());
}

namespace {

// The names an episode's fields are read under.
struct EpisodeColumns {
    const char* id;
    const char* title;
    const char* season;
    const char* number;
    const char* runtime;
    const char* extension;
    const char* directSource;
};

// The values are matched to the fields by position, and all are plain strings, so a swapped pair
// would compile and fill the wrong field.
constexpr EpisodeColumns kEpisodeColumns{"id",      "title",     "season",       "episode_number",
                                         "runtime", "extension", "direct_source"};
// The episode joined to a playback position.
constexpr EpisodeColumns kProgressEpisodeColumns{
    "progress_episode_id",           "progress_episode_title",   "progress_episode_season",
    "progress_episode_number",       "progress_episode_runtime", "progress_episode_extension",
    "progress_episode_direct_source"};

CatalogEpisode episodeFrom(const SQLite::Statement& row, const EpisodeColumns& columns) {
    CatalogEpisode episode;
    episode.id = text(row.getColumn(columns.id));
    episode.title = text(row.getColumn(columns.title));
    // SQLite reads NULL as 0 here, while the optional texts below keep NULL apart from an empty
    // text.
    episode.season = row.getColumn(columns.season).getInt();
    episode.episode_number = row.getColumn(columns.number).getInt();
    episode.runtime = optText(row.getColumn(columns.runtime));
    episode.extension = optText(row.getColumn(columns.extension));
    episode.direct_source = optText(row.getColumn(columns.directSource));
    return episode;
}

} // namespace

ContentType contentTypeFromColumn(const SQLite::Column& column) {
    const QString stored = text(column);
    if (const auto type = contentTypeFromText(stored))
        return *type;
    // The message carries the stored text, so the failing value can be seen.
    throw DataTypeError(QStringLiteral("unknown content type in the catalog: ") + stored);
}

CatalogItem itemFromRow(const SQLite::Statement& row) {
    CatalogItem item;
    for (const StreamsColumn& column : kStreamsColumns) {
        // The type of the member pointer picks the reader at compile time. A member type without a
        // branch here would be skipped without an error and keep its default, so a new one needs
        // its own branch.
        std::visit(
            [&](const auto& field) {
                using Field = std::decay_t<decltype(field)>;
                if constexpr (std::is_same_v<Field, ContentType CatalogItem::*>)
                    item.*field = contentTypeFromColumn(row.getColumn(column.name));
                else if constexpr (std::is_same_v<Field, QString CatalogItem::*>)
                    item.*field = text(row.getColumn(column.name));
                else if constexpr (std::is_same_v<Field, OptText CatalogItem::*>)
                    item.*field = optText(row.getColumn(column.name));
                else if constexpr (std::is_same_v<Field, bool CatalogItem::*>)
                    item.*field = flag(row.getColumn(column.name));
                else if constexpr (std::is_same_v<Field, std::optional<int> CatalogItem::*>)
                    item.*field = optInt(row.getColumn(column.name));
            },
            column.field);
    }
    return item;
}

CatalogEpisode episodeFromRow(const SQLite::Statement& row) {
    return episodeFrom(row, kEpisodeColumns);
}

CatalogCategory categoryFromRow(const SQLite::Statement& row) {
    return CatalogCategory{text(row.getColumn("id")), text(row.getColumn("name"))};
}

FavoriteEntry favoriteFromRow(const SQLite::Statement& row) {
    // The stored kind must still be one we know, as for every mapped entry.
    contentTypeFromColumn(row.getColumn("content_type"));
    return FavoriteEntry{text(row.getColumn("stream_id"))};
}

EpgProgram epgProgramFromRow(const SQLite::Statement& row) {
    EpgProgram program;
    program.stream_id = text(row.getColumn("stream_id"));
    program.title = text(row.getColumn("title"));
    program.start = optLocalTime(row.getColumn("start_at"));
    program.end = optLocalTime(row.getColumn("end_at"));
    program.description = optText(row.getColumn("description"));
    program.has_archive = flag(row.getColumn("has_archive"));
    return program;
}

ContinueWatchingEntry continueWatchingFromRow(const SQLite::Statement& row) {
    ContinueWatchingEntry entry;
    entry.item = itemFromRow(row);
    // A NULL id means that no episode was joined to this row. The prefixed names keep the
    // episode's id apart from the item's own id, which itemFromRow has just read from the same
    // row.
    if (!row.getColumn(kProgressEpisodeColumns.id).isNull())
        entry.episode = episodeFrom(row, kProgressEpisodeColumns);
    entry.position = std::chrono::milliseconds(row.getColumn("position_ms").getInt64());
    entry.duration = std::chrono::milliseconds(row.getColumn("duration_ms").getInt64());
    return entry;
}

} // namespace vindrel::catalog::rows

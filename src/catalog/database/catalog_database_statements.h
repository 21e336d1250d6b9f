#pragma once
// What the statements on the open catalog share: the column lists the row readers
// expect, content type and parameter list texts, and the next episode of a series.
// Only for code on the database thread.
#include "catalog/core/records.h"

#include <QString>
#include <optional>
#include <string>

namespace vindrel::catalog {

class CatalogConnection;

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

#define VINDREL_EPISODE_COLUMNS                                                                    \
    "id, title, season, episode_number, runtime, extension, direct_source"

#define VINDREL_EPG_COLUMNS "stream_id, title, start_at, end_at, description, has_archive"

std::string typeText(ContentType type);

// "?, ?, ?" for n parameters: only the count comes from outside, never a value.
std::string placeholders(qsizetype count);

// The episode after episodeId in the series' order; none after the last one.
std::optional<CatalogEpisode> nextEpisode(CatalogConnection& connection, const QString& seriesId,
                                          const QString& episodeId);

} // namespace vindrel::catalog

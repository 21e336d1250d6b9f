#pragma once
// What the statements on the open catalog share: the column lists the row readers
// expect, content type and parameter list texts, and the next episode of a series.
// Only for code on the database thread.
#include "catalog/core/records.h"
#include "catalog/database/streams_columns.h"

#include <QString>
#include <optional>
#include <string>

namespace vindrel::catalog {

class CatalogConnection;

// The columns itemFromRow reads are itemColumns() and itemColumnsOfS() (streams_columns.h).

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

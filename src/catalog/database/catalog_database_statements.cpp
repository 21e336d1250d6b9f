// The pieces that statements on several tables share.
#include "catalog/database/catalog_database_statements.h"
#include "catalog/database/catalog_database.h"
#include "catalog/database/catalog_database_rows.h"

namespace vindrel::catalog {

using rows::bindText;

// Turns content types and parameter counts into text for SQL statements, and finds the episode
// that follows another through a statement leased from the connection.
std::string typeText(ContentType type) {
    return contentTypeText(type).toStdString();
}

std::string placeholders(qsizetype count) {
    std::string text;
    // A count of zero or less skips the loop and gives an empty text.
    for (qsizetype i = 0; i < count; ++i)
        text += i == 0 ? "?" : ", ?";
    return text;
}

std::optional<CatalogEpisode> nextEpisode(CatalogConnection& connection, const QString& seriesId,
                                          const QString& episodeId) {
    // An episodeId not in the series makes the subquery NULL, so the comparison matches no row and
    // the result is none. The strict > also passes over other episodes with the same sort_order.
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

} // namespace vindrel::catalog

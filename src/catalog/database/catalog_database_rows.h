#pragma once
// Binding record fields to statement parameters and reading them back from rows.
// Only for code on the database thread.
#include "catalog/core/records.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <QString>
#include <optional>
#include <string>

namespace vindrel::catalog::rows {

inline void bindText(SQLite::Statement& st, int index, const QString& value) {
    st.bind(index, value.toStdString());
}

inline void bindOptText(SQLite::Statement& st, int index, const OptText& value) {
    if (value)
        bindText(st, index, *value);
    else
        st.bind(index);
}

inline void bindOptInt64(SQLite::Statement& st, int index, const std::optional<qint64>& value) {
    if (value)
        st.bind(index, int64_t(*value));
    else
        st.bind(index);
}

inline QString text(const SQLite::Column& column) {
    return QString::fromUtf8(static_cast<const char*>(column.getText()), column.getBytes());
}

inline OptText optText(const SQLite::Column& column) {
    if (column.isNull())
        return std::nullopt;
    return text(column);
}

inline std::optional<int> optInt(const SQLite::Column& column) {
    if (column.isNull())
        return std::nullopt;
    return column.getInt();
}

// Flags: anything but NULL and 0 is set.
inline bool flag(const SQLite::Column& column) {
    return !column.isNull() && column.getInt64() != 0;
}

// Epoch milliseconds as a local time; NULL gives none.
std::optional<QDateTime> optLocalTime(const SQLite::Column& column);

// Row mappers; each reads its columns by name.
ContentType contentTypeFromColumn(const SQLite::Column& column);
CatalogItem itemFromRow(const SQLite::Statement& row);
CatalogEpisode episodeFromRow(const SQLite::Statement& row);
CatalogCategory categoryFromRow(const SQLite::Statement& row);
FavoriteEntry favoriteFromRow(const SQLite::Statement& row);
EpgProgram epgProgramFromRow(const SQLite::Statement& row);
ContinueWatchingEntry continueWatchingFromRow(const SQLite::Statement& row);

} // namespace vindrel::catalog::rows

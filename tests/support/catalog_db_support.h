#pragma once
// Shared helpers of the catalog database tests: waiting for results, raw access.
#include "catalog/database/catalog_database.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <QFuture>
#include <QTest>

namespace vindrel::test {

// The test thread may block: it is not the UI thread of an application.
template <class T> T result(QFuture<T> future) {
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// A single integer from a statement run on the catalog's own connection.
inline qint64 scalar(catalog::CatalogDatabase& database, const std::string& sql) {
    return result(
        database.run([sql](SQLite::Database& db) { return db.execAndGet(sql).getInt64(); }));
}

inline QString textScalar(catalog::CatalogDatabase& database, const std::string& sql) {
    return result(database.run([sql](SQLite::Database& db) {
        return QString::fromStdString(db.execAndGet(sql).getString());
    }));
}

inline bool hasColumn(SQLite::Database& db, const std::string& table, const std::string& column) {
    SQLite::Statement st(db, "SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ?");
    st.bind(1, table);
    st.bind(2, column);
    st.executeStep();
    return st.getColumn(0).getInt() == 1;
}

} // namespace vindrel::test

#include "catalog/database/bulk_write_settings.h"

#include <string>

namespace vindrel::catalog {

namespace {
constexpr int kBulkCacheKiB = 65536;
} // namespace

QFuture<BulkWriteSettings> beginBulkWrites(CatalogDatabase& database) {
    return database.run([](SQLite::Database& db) {
        BulkWriteSettings previous;
        previous.walAutocheckpointPages = db.execAndGet("PRAGMA wal_autocheckpoint").getInt();
        previous.cacheSize = db.execAndGet("PRAGMA cache_size").getInt();
        // No checkpoint on this thread while the import writes: endBulkWrites hands the
        // whole log to a background checkpoint instead.
        db.exec("PRAGMA wal_autocheckpoint = 0");
        db.exec("PRAGMA cache_size = -" + std::to_string(kBulkCacheKiB));
        return previous;
    });
}

QFuture<void> endBulkWrites(CatalogDatabase& database, BulkWriteSettings previous) {
    return database.runConnection([previous](CatalogConnection& connection) {
        if (!connection.isOpen())
            return;
        SQLite::Database& db = connection.requireDatabase();
        db.exec("PRAGMA wal_autocheckpoint = " + std::to_string(previous.walAutocheckpointPages));
        db.exec("PRAGMA cache_size = " + std::to_string(previous.cacheSize));
        connection.checkpointInBackground();
    });
}

} // namespace vindrel::catalog

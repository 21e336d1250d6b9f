/*
 * Swaps two SQLite connection settings for larger ones while a bulk import runs. beginBulkWrites
 * reads both values before it changes either, and the caller must keep its result, since
 * endBulkWrites can restore only what it is handed.
 */
#include "catalog/bulk_write_settings.h"

#include <string>

namespace vindrel::catalog {

namespace {
constexpr int kBulkAutocheckpointPages = 16384;
constexpr int kBulkCacheKiB = 65536;
} // namespace

QFuture<BulkWriteSettings> beginBulkWrites(CatalogDatabase& database) {
    return database.run([](SQLite::Database& db) {
        BulkWriteSettings previous;
        previous.walAutocheckpointPages = db.execAndGet("PRAGMA wal_autocheckpoint").getInt();
        previous.cacheSize = db.execAndGet("PRAGMA cache_size").getInt();
        db.exec("PRAGMA wal_autocheckpoint = " + std::to_string(kBulkAutocheckpointPages));
        // SQLite reads a negative cache_size as KiB and a positive one as pages, so -65536 asks
        // for 64 MiB whatever the page size.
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
    });
}

} // namespace vindrel::catalog

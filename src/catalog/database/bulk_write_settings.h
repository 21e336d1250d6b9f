#pragma once
// Connection settings for the length of a bulk import, and their restoring.
#include "catalog/database/catalog_database.h"

#include <QFuture>

namespace vindrel::catalog {

struct BulkWriteSettings {
    int walAutocheckpointPages = 1000;
    int cacheSize = -2000; // as PRAGMA cache_size reads it
    long long mmapSize = 0;
    int sorterThreads = 0;
    int tempStore = 0; // as PRAGMA temp_store reads it
};

// Imports write hundreds of thousands of rows: no automatic checkpoint of the log while
// they run (endBulkWrites starts one in the background; each checkpoint copies pages
// back and syncs the file) and a 64 MiB page cache for the indexes being filled. Reads
// go through that cache instead of the memory map: a promotion over a previous catalog
// visits every page of it, and mapped pages would all count as the import's memory.
// The index builds of a promotion sort on helper threads, one per spare core (up to 4),
// in runs that spill to temporary files: a sort held whole in memory walks a list of
// every row of the catalog (slower, and it counted as the import's memory).
// Durability stays as configured. Returns the settings in force before.
// A guide's rows arrive grouped by channel, so their pages stay few: it takes a smaller
// cache (cacheKiB).
inline constexpr int kBulkCacheKiB = 65536;
inline constexpr int kGuideBulkCacheKiB = 16384;
QFuture<BulkWriteSettings> beginBulkWrites(CatalogDatabase& database, int cacheKiB = kBulkCacheKiB);
// Puts the earlier settings back and starts the background checkpoint; a closed
// database has nothing to restore.
QFuture<void> endBulkWrites(CatalogDatabase& database, BulkWriteSettings previous);

} // namespace vindrel::catalog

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
// back and syncs the file) and a larger page cache for the pages being filled. Reads
// go through that cache instead of the memory map: a promotion over a previous catalog
// visits every page of it, and mapped pages would all count as the import's memory.
// The index builds of a promotion sort on helper threads, one per spare core (up to 4).
// Durability stays as configured. Returns the settings in force before.
// Playlist rows are appended to a staging table without key, so few pages are hot at a
// time; a guide's rows arrive grouped by channel. Each takes its own cache (cacheKiB).
inline constexpr int kBulkCacheKiB = 65536;
inline constexpr int kPlaylistBulkCacheKiB = 16384;
inline constexpr int kGuideBulkCacheKiB = 16384;
// Where temporary tables and sorts live while the writes run. With `files`, the sorts of
// index builds go in runs to temporary files (of the system's temporary folder) and
// merge from there: a sort held whole in memory walks a list of every row of the
// catalog, which is slower and counted as the import's memory.
enum class BulkTempStorage { unchanged, files };
QFuture<BulkWriteSettings> beginBulkWrites(CatalogDatabase& database, int cacheKiB = kBulkCacheKiB,
                                           BulkTempStorage temp = BulkTempStorage::unchanged);
// Puts the earlier settings back and starts the background checkpoint; a closed
// database has nothing to restore.
QFuture<void> endBulkWrites(CatalogDatabase& database, BulkWriteSettings previous);

} // namespace vindrel::catalog

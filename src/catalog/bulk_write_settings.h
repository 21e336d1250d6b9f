#pragma once
// Connection settings for the length of a bulk import, and their restoring.
#include "catalog/catalog_database.h"

#include <QFuture>

namespace vindrel::catalog {

struct BulkWriteSettings {
    int walAutocheckpointPages = 1000;
    int cacheSize = -2000; // as PRAGMA cache_size reads it
};

// Imports write hundreds of thousands of rows twice (staging, then promotion): checkpoint
// the journal every 64 MiB instead of every 4 MiB (each checkpoint syncs the file) and
// keep the indexes being filled in a 64 MiB page cache. Durability stays as configured.
// Returns the settings in force before.
QFuture<BulkWriteSettings> beginBulkWrites(CatalogDatabase& database);
// Puts the earlier settings back; a closed database has nothing to restore.
QFuture<void> endBulkWrites(CatalogDatabase& database, BulkWriteSettings previous);

} // namespace vindrel::catalog

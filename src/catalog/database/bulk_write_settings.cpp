/*
 * Switches the open connection to settings for bulk writing and later puts the earlier ones back.
 * Both steps are queued on the database thread, so the caller keeps the returned BulkWriteSettings
 * and passes it to endBulkWrites after its last write.
 */
#include "catalog/database/bulk_write_settings.h"

#include <QThread>
#include <algorithm>
#include <string>

namespace vindrel::catalog {

QFuture<BulkWriteSettings> beginBulkWrites(CatalogDatabase& database, int cacheKiB,
                                           BulkTempStorage temp) {
    return database.run([cacheKiB, temp](SQLite::Database& db) {
        BulkWriteSettings previous;
        // All five values are read before the first change; read later, they would be the import's
        // own.
        previous.walAutocheckpointPages = db.execAndGet("PRAGMA wal_autocheckpoint").getInt();
        previous.cacheSize = db.execAndGet("PRAGMA cache_size").getInt();
        previous.mmapSize = db.execAndGet("PRAGMA mmap_size").getInt64();
        previous.sorterThreads = db.execAndGet("PRAGMA threads").getInt();
        previous.tempStore = db.execAndGet("PRAGMA temp_store").getInt();
        // No checkpoint on this thread while the import writes: endBulkWrites hands the
        // whole log to a background checkpoint instead.
        db.exec("PRAGMA wal_autocheckpoint = 0");
        // A negative cache_size counts KiB, a positive one pages: 16384 becomes -16384, or 16 MiB.
        db.exec("PRAGMA cache_size = -" + std::to_string(cacheKiB));
        db.exec("PRAGMA mmap_size = 0");
        // Eight cores give min(7, 4) = 4 helpers, a single core gives 0.
        db.exec("PRAGMA threads = " +
                std::to_string(std::clamp(QThread::idealThreadCount() - 1, 0, 4)));
        if (temp == BulkTempStorage::files)
            db.exec("PRAGMA temp_store = FILE");
        return previous;
    });
}

QFuture<void> endBulkWrites(CatalogDatabase& database, BulkWriteSettings previous) {
    // Uses runConnection because run() would fail on a closed database before the check below.
    return database.runConnection([previous](CatalogConnection& connection) {
        if (!connection.isOpen())
            return;
        SQLite::Database& db = connection.requireDatabase();
        db.exec("PRAGMA wal_autocheckpoint = " + std::to_string(previous.walAutocheckpointPages));
        // Goes back exactly as read, sign included, so KiB and pages are not confused.
        db.exec("PRAGMA cache_size = " + std::to_string(previous.cacheSize));
        db.exec("PRAGMA mmap_size = " + std::to_string(previous.mmapSize));
        db.exec("PRAGMA threads = " + std::to_string(previous.sorterThreads));
        // SQLite drops existing temporary tables when temp_store changes, so none may still be
        // needed here.
        db.exec("PRAGMA temp_store = " + std::to_string(previous.tempStore));
        connection.checkpointInBackground();
    });
}

} // namespace vindrel::catalog

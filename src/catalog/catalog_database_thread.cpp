/*
 * Runs database jobs one after another on a thread that owns the SQLite connection. post queues a
 * job under the mutex and wakes loop, which takes the oldest one and hands it the connection. Jobs
 * run outside the lock, so others can be posted meanwhile. The connection keeps prepared
 * statements by their SQL text, along with cached totals, and drops both when it closes.
 */
#include "catalog/catalog_database_thread.h"

#include "catalog/catalog_database.h"
#include "common/errors.h"

#include <SQLiteCpp/Transaction.h>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace vindrel::catalog {

SQLite::Database& CatalogConnection::requireDatabase() {
    if (!db_)
        throw StateError(kDatabaseClosedText);
    return *db_;
}

void CatalogConnection::open(const QString& path) {
    close();
    auto db = std::make_unique<SQLite::Database>(path.toStdString(),
                                                 SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The version check, every schema step and the new version commit together or not at all.
    {
        // IMMEDIATE takes the write lock before the version is read, so two openers cannot both
        // see version 0 and create the schema.
        SQLite::Transaction transaction(*db, SQLite::TransactionBehavior::IMMEDIATE);
        const int version = db->execAndGet("PRAGMA user_version").getInt();
        if (version == 0)
            CatalogDatabase::createSchema(*db);
        else if (version < kCatalogSchemaVersion)
            CatalogDatabase::upgradeSchema(*db, version);
        CatalogDatabase::createSpeedIndexes(*db);
        if (version != kCatalogSchemaVersion)
            db->exec("PRAGMA user_version = " + std::to_string(kCatalogSchemaVersion));
        transaction.commit();
    }
    // SQLite cannot switch to WAL inside a transaction, so this waits for the commit.
    db->exec("PRAGMA journal_mode = WAL");
    db->exec("PRAGMA synchronous = NORMAL");
    // Set last: if a step above throws, the connection stays closed.
    db_ = std::move(db);
}

void CatalogConnection::close() {
    totals_.clear();
    // Statements must be finalized before their database closes.
    statements_.clear();
    db_.reset();
}

StatementLease CatalogConnection::statement(const std::string& sql) {
    auto& db = requireDatabase();
    auto& slot = statements_[sql];
    if (!slot) {
        try {
            slot = std::make_unique<SQLite::Statement>(db, sql);
        } catch (...) {
            // The lookup has already added an empty slot, which must not stay behind when
            // preparing fails.
            statements_.erase(sql);
            throw;
        }
    }
    return StatementLease(*slot);
}

std::optional<int> CatalogConnection::cachedTotal(const QString& key) const {
    const auto it = totals_.constFind(key);
    if (it == totals_.constEnd())
        return std::nullopt;
    return *it;
}

void CatalogConnection::cacheTotal(const QString& key, int total) {
    totals_.insert(key, total);
}

DatabaseThread::DatabaseThread(const QString& name) : thread_([this] { loop(); }) {
#if defined(__linux__)
    // Shown by debuggers and profilers; Linux limits names to 15 bytes.
    pthread_setname_np(thread_.native_handle(), name.left(15).toUtf8().constData());
#else
    (void)name;
#endif
}

DatabaseThread::~DatabaseThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void DatabaseThread::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void DatabaseThread::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The wait ends with an empty queue only when stopping, so jobs already queued still
            // run before the thread ends.
            if (queue_.empty())
                break;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        // Jobs report their own failures through their futures.
        job(connection_);
    }
    connection_.close();
}

} // namespace vindrel::catalog

#include "catalog/database/catalog_database_thread.h"

#include "catalog/core/catalog_logging.h"
#include "catalog/core/import_timings.h"
#include "catalog/database/catalog_database.h"
#include "catalog/database/catalog_database_schema.h"
#include "common/dropped_failure.h"
#include "common/errors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <map>
#include <set>

#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace vindrel::catalog {

SQLite::Database& CatalogConnection::requireDatabase() {
    if (!db_)
        throw StateError(kDatabaseClosedText);
    return *db_;
}

namespace {

// SQLite's verdicts on a file that is no catalog any more: not a database at all, or one
// whose pages are damaged.
bool isDamagedFile(const SQLite::Exception& e) {
    const int primary = e.getErrorCode() & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Column names of every table of a database, by table.
std::map<std::string, std::set<std::string>> tableColumns(SQLite::Database& db,
                                                          const std::string& schema = "main") {
    std::map<std::string, std::set<std::string>> out;
    SQLite::Statement tables(db, "SELECT name FROM " + schema +
                                     ".sqlite_master WHERE type = 'table' AND name NOT LIKE "
                                     "'sqlite_%'");
    while (tables.executeStep()) {
        const std::string table = tables.getColumn(0).getString();
        // A table name read from the file itself: quoted as an identifier.
        std::string quoted = "\"";
        for (char c : table)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        quoted += '"';
        std::string sql = "PRAGMA ";
        sql += schema;
        sql += ".table_info(";
        sql += quoted;
        sql += ')';
        SQLite::Statement columns(db, sql);
        auto& names = out[table];
        while (columns.executeStep())
            names.insert(columns.getColumn(1).getString());
    }
    return out;
}

// True when every table this code makes is there with at least the columns it makes (files
// of older versions end with the same ones once upgraded; a newer release may have added
// its own); other tables are not looked at.
bool schemaIsOurs(SQLite::Database& db) {
    SQLite::Database fresh(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    CatalogDatabase::createSchema(fresh);
    const auto expected = tableColumns(fresh);
    const auto actual = tableColumns(db);
    for (const auto& [table, columns] : expected) {
        const auto it = actual.find(table);
        if (it == actual.end() ||
            !std::includes(it->second.begin(), it->second.end(), columns.begin(), columns.end()))
            return false;
    }
    return true;
}

// Every page of the file read back: an import rewrites only some tables, and damage in the
// others (settings, episodes and their index, the guide, the user's own rows) would
// otherwise stay until a screen happens to read it, or read wrong without a word. The walk
// reads the file once, much less than the import wrote; through the page cache rather than
// the memory map, so that it does not make the whole file resident.
bool fileIsWhole(SQLite::Database& db) {
    const std::int64_t mapped = db.execAndGet("PRAGMA mmap_size").getInt64();
    db.exec("PRAGMA mmap_size = 0");
    bool whole = false;
    try {
        SQLite::Statement check(db, "PRAGMA quick_check(1)");
        whole = check.executeStep() && check.getColumn(0).getString() == "ok";
    } catch (...) {
        db.exec("PRAGMA mmap_size = " + std::to_string(mapped));
        throw;
    }
    db.exec("PRAGMA mmap_size = " + std::to_string(mapped));
    return whole;
}

void bindValue(SQLite::Statement& st, int index, const SQLite::Column& value) {
    switch (value.getType()) {
    case SQLITE_INTEGER:
        st.bind(index, value.getInt64());
        break;
    case SQLITE_FLOAT:
        st.bind(index, value.getDouble());
        break;
    case SQLITE_TEXT:
        st.bind(index, std::string(value.getText(), std::size_t(value.getBytes())));
        break;
    case SQLITE_BLOB:
        st.bind(index, value.getBlob(), value.getBytes());
        break;
    default:
        st.bind(index);
    }
}

// Rows of a table of the attached file "old" copied into the same table of the new one,
// by the columns both have; rows that clash are left out. A damaged table gives what can
// be read: rows in key order up to the first damaged page, and from the end back to it.
void carryOver(SQLite::Database& db, const std::string& table) {
    const auto wanted = tableColumns(db).at(table);
    const auto old = tableColumns(db, "old");
    const auto it = old.find(table);
    if (it == old.end())
        return;
    std::string columns;
    std::string places;
    int count = 0;
    for (const std::string& c : wanted)
        if (it->second.count(c)) {
            columns += (columns.empty() ? "" : ", ") + c; // our own column names
            places += places.empty() ? "?" : ", ?";
            ++count;
        }
    if (columns.empty())
        return;
    SQLite::Statement insert(db, "INSERT OR IGNORE INTO main." + table + " (" + columns +
                                     ") VALUES (" + places + ")");
    for (const char* order : {"ASC", "DESC"}) {
        try {
            std::string sql = "SELECT ";
            sql += columns;
            sql += " FROM old.";
            sql += table;
            sql += " ORDER BY rowid ";
            sql += order;
            SQLite::Statement rows(db, sql);
            while (rows.executeStep()) {
                for (int c = 0; c < count; ++c)
                    bindValue(insert, c + 1, rows.getColumn(c));
                insert.exec();
                insert.reset();
            }
        } catch (const SQLite::Exception& e) {
            if (!isDamagedFile(e))
                throw;
            logDroppedFailure(lcCatalog(), "reading past a damaged page of a file set aside");
        }
    }
}

// What the user made (favorites, positions) is not the provider's to give back: the new
// file keeps whatever of it the one set aside still yields, and the settings (the guide
// address, the user agent that plays). With `everything`, so do the catalog, its episodes
// and the guide: a file met by a guide import or a screen is not made again from the
// provider at once, and keeps what it can show until the next synchronisation, which the
// cleared completion time asks for.
void carryOverRows(SQLite::Database& db, const QString& aside, bool everything) {
    try {
        const std::string oldName = aside.toStdString();
        SQLite::Statement attach(db, "ATTACH DATABASE ? AS old");
        attach.bind(1, oldName);
        attach.exec();
    } catch (...) {
        logDroppedFailure(lcCatalog(), "reading a catalog file set aside");
        return;
    }
    std::vector<const char*> tables = {"favorites", "playback_progress", "metadata"};
    if (everything)
        tables.insert(tables.end(), {"categories", "streams", "episodes", "epg_programs"});
    for (const char* table : tables) {
        try {
            carryOver(db, table);
        } catch (...) {
            logDroppedFailure(lcCatalog(), "carrying over rows of a catalog file set aside");
        }
    }
    try {
        // Made again from what could be read: no longer a complete catalog.
        db.exec("DELETE FROM main.metadata WHERE key = 'catalog_complete_at'");
    } catch (...) {
        logDroppedFailure(lcCatalog(), "clearing the completion time of a rebuilt file");
    }
    try {
        db.exec("DETACH DATABASE old");
    } catch (...) {
        logDroppedFailure(lcCatalog(), "closing a catalog file set aside");
    }
}

// A file that says it is of the current version but whose tables are not ours, judged
// after SQLite refused a statement on it (a missing table or column). Older versions are
// never judged this way: their upgrade may fail for reasons of its own.
bool foreignSchema(const QString& path, const SQLite::Exception& e) {
    if ((e.getErrorCode() & 0xff) != SQLITE_ERROR)
        return false;
    try {
        SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
        return db.execAndGet("PRAGMA user_version").getInt() >= kCatalogSchemaVersion &&
               !schemaIsOurs(db);
    } catch (const SQLite::Exception& again) {
        return isDamagedFile(again);
    }
}

} // namespace

// Nothing is deleted, so the data is still there for whoever wants to look at it.
QString setDamagedFileAside(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    if (!QFile::rename(path, aside))
        throw std::runtime_error("cannot set the damaged catalog file aside");
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const QString companion = path + QLatin1String(suffix);
        if (QFileInfo::exists(companion))
            QFile::rename(companion, aside + QLatin1String(suffix));
    }
    return aside;
}

void CatalogConnection::openReadOnly(const QString& path) {
    close();
    // A reader of a WAL file makes its "-wal" and "-shm" companions when they are missing and
    // cannot remove them again. With no log beside it the file holds everything, and reading
    // it as immutable touches nothing else; with a log (a writer at work, or one that died)
    // the companions exist already.
    std::string name = path.toStdString();
    int flags = SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX;
    if (!QFileInfo::exists(path + QStringLiteral("-wal"))) {
        name =
            QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString() + "?immutable=1";
        flags |= SQLITE_OPEN_URI;
    }
    auto db = std::make_unique<SQLite::Database>(name, flags);
    // Reads the header and the schema, so a damaged file fails here.
    db->execAndGet("SELECT COUNT(*) FROM sqlite_master");
    db_ = std::move(db);
    staged = {};
    damageSeen_ = false;
    rebuiltMeanwhile_ = false;
    readOnly_ = true;
    path_ = path.toStdString();
}

void CatalogConnection::open(const QString& path, bool workCopy) {
    close();
    workCopy_ = workCopy;
    try {
        openExisting(path);
    } catch (const SQLite::Exception& e) {
        if (!isDamagedFile(e) && !foreignSchema(path, e))
            throw;
        const QString aside = setDamagedFileAside(path);
        qCWarning(lcCatalog) << "damaged catalog file set aside as" << QFileInfo(aside).fileName()
                             << "(" << e.what() << "); the catalog is rebuilt from the provider";
        setAside_ = aside;
        openExisting(path);
        carryOverRows(*db_, aside, true);
    }
}

namespace {
// SQLite's primary error code of a failure; none for a failure that is not SQLite's (it
// says nothing about the file).
std::optional<int> sqlitePrimaryCode(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const SQLite::Exception& e) {
        return e.getErrorCode() & 0xff;
    } catch (...) {
        return std::nullopt;
    }
}

bool isDamageCode(std::optional<int> primary) {
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}
} // namespace

bool CatalogConnection::noteFailure(const std::exception_ptr& failure) {
    if (!isDamageCode(sqlitePrimaryCode(failure)))
        return false;
    damageSeen_ = true;
    // An import's staging is finished by the import itself (rebuildIfDamaged at its end);
    // a file only looked at is never changed.
    if (!db_ || readOnly_ || staged.importing)
        return false;
    try {
        rebuild(true, "after a read met its damage");
    } catch (...) {
        logDroppedFailure(lcCatalog(), "rebuilding a damaged catalog file",
                          std::current_exception());
        return false;
    }
    return true;
}

void CatalogConnection::rebuild(bool everything, const char* why) {
    const QString path = QString::fromStdString(path_);
    const bool workCopy = workCopy_;
    close();
    workCopy_ = workCopy;
    const QString aside = setDamagedFileAside(path);
    qCWarning(lcCatalog) << "damaged catalog file set aside as" << QFileInfo(aside).fileName()
                         << why << "; the catalog is made again";
    setAside_ = aside;
    rebuiltMeanwhile_ = true;
    openExisting(path);
    carryOverRows(*db_, aside, everything);
}

bool CatalogConnection::rebuildIfDamaged(const std::exception_ptr& failure, bool everything) {
    staged.importing = false;
    if (std::exchange(rebuiltMeanwhile_, false))
        return true;
    if (!db_)
        return false;
    // Only what the file itself shows counts: a download that failed (offline, a provider
    // down) says nothing about it.
    const std::optional<int> primary = failure ? sqlitePrimaryCode(failure) : std::nullopt;
    bool damaged = damageSeen_ || isDamageCode(primary);
    const bool statementRefused = primary == SQLITE_ERROR;
    try {
        // A statement refused for a missing table or column: tables not of our making.
        if (!damaged && statementRefused)
            damaged = !schemaIsOurs(*db_);
        if (!damaged)
            damaged = !fileIsWhole(*db_);
    } catch (const SQLite::Exception& e) {
        // Reading the schema or the check itself failed: damaged when SQLite says so.
        damaged = isDamagedFile(e);
    }
    if (!damaged)
        return false;
    rebuild(everything, "after an import met its damage");
    rebuiltMeanwhile_ = false;
    return true;
}

void CatalogConnection::openExisting(const QString& path) {
    // Only the database thread ever uses the connection: no SQLite mutexes needed.
    // A work copy may attach the previous file by a read-only "file:" address (the catalog
    // tool).
    auto db = std::make_unique<SQLite::Database>(
        path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX |
                                (workCopy_ ? SQLITE_OPEN_URI : 0));
    // A new file gets 16 KiB pages: a catalog is hundreds of megabytes written in bulk,
    // and each page is one write to the log. (Files that exist keep their page size;
    // the setting only applies before the first table.)
    db->exec("PRAGMA page_size = 16384");
    // Set first so that the schema transaction already commits through the WAL.
    db->exec(workCopy_ ? "PRAGMA journal_mode = TRUNCATE" : "PRAGMA journal_mode = WAL");
    db->exec(workCopy_ ? "PRAGMA synchronous = OFF" : "PRAGMA synchronous = NORMAL");
    // Imports rewrite hundreds of thousands of index entries and searches walk whole
    // indexes: a larger page cache, in-memory sorting and reads through a memory map
    // (no system call per page) keep both off the disk.
    db->exec("PRAGMA cache_size = -32768");
    db->exec("PRAGMA temp_store = MEMORY");
    db->exec("PRAGMA mmap_size = 268435456");
    // Every synchronisation frees the whole previous catalog; zeroing each freed page
    // (the system library's default) would double what a promotion writes. Deleted
    // rows are still wiped where that costs no extra writes.
    db->exec("PRAGMA secure_delete = FAST");
    // A large import leaves a log of hundreds of megabytes; once it has been copied
    // back, the file shrinks to this instead of keeping that size on disk.
    db->exec("PRAGMA journal_size_limit = 67108864");
    // The version check, every schema step and the new version commit together or not at all.
    {
        SQLite::Transaction transaction(*db, SQLite::TransactionBehavior::IMMEDIATE);
        const int version = db->execAndGet("PRAGMA user_version").getInt();
        if (version == 0)
            CatalogDatabase::createSchema(*db);
        else if (version < kCatalogSchemaVersion)
            CatalogDatabase::upgradeSchema(*db, version);
        // Only layouts this code knows get the extra indexes.
        if (version <= kCatalogSchemaVersion)
            CatalogDatabase::createSpeedIndexes(*db);
        if (version != kCatalogSchemaVersion)
            CatalogDatabase::writeSchemaVersion(*db);
        transaction.commit();
    }
    db_ = std::move(db);
    staged = {};
    damageSeen_ = false;
    readOnly_ = false;
    path_ = path.toStdString();
}

void CatalogConnection::close() {
    joinCheckpoint();
    invalidateBrowsing();
    statements_.clear();
    db_.reset();
    path_.clear();
    workCopy_ = false;
}

void CatalogConnection::finishWorkCopy() {
    SQLite::Database& db = requireDatabase();
    if (!workCopy_)
        return;
    // Leaving the rollback journal for WAL is one committed write of the file's header;
    // with synchronous NORMAL that commit syncs every page written before it.
    db.exec("PRAGMA synchronous = NORMAL");
    const std::string mode = db.execAndGet("PRAGMA journal_mode = WAL").getString();
    if (mode != "wal")
        throw std::runtime_error("the catalog file stays in journal mode " + mode);
    workCopy_ = false;
}

void CatalogConnection::joinCheckpoint() {
    if (checkpoint_.joinable())
        checkpoint_.join();
}

void CatalogConnection::checkpointInBackground() {
    // A work copy has no log to copy.
    if (!db_ || workCopy_)
        return;
    {
        std::lock_guard lock(checkpointState_->mutex);
        if (checkpointState_->running) {
            checkpointState_->again = true;
            return;
        }
        checkpointState_->running = true;
    }
    joinCheckpoint(); // a finished one
    checkpoint_ = std::thread([path = path_, state = checkpointState_] {
        for (;;) {
            try {
                const StageTimer timer(ImportStage::checkpoint);
                SQLite::Database db(path, SQLite::OPEN_READWRITE);
                db.exec("PRAGMA wal_checkpoint(PASSIVE)");
            } catch (...) {
                // Only an optimisation: the next automatic checkpoint does the same work.
                logDroppedFailure(lcCatalog(), "WAL checkpoint");
            }
            std::lock_guard lock(state->mutex);
            if (!std::exchange(state->again, false)) {
                state->running = false;
                return;
            }
        }
    });
}

StatementLease CatalogConnection::statement(const std::string& sql) {
    auto& db = requireDatabase();
    auto& slot = statements_[sql];
    if (slot.busy)
        return StatementLease(std::make_unique<SQLite::Statement>(db, sql));
    if (!slot.statement) {
        try {
            slot.statement = std::make_unique<SQLite::Statement>(db, sql);
        } catch (...) {
            statements_.erase(sql);
            throw;
        }
    }
    return StatementLease(*slot.statement, slot.busy);
}

const CatalogConnection::FilterPositions*
CatalogConnection::cachedFilter(const QString& key) const {
    const auto it = filters_.constFind(key);
    return it == filters_.constEnd() ? nullptr : &*it;
}

const CatalogConnection::FilterPositions&
CatalogConnection::cacheFilter(const QString& key, FilterPositions positions) {
    // Every search text typed adds a filter: keep the memory bounded (8 bytes a row).
    constexpr size_t kMaxCachedOrders = 2'000'000;
    if (cachedOrders_ + positions.orders.size() > kMaxCachedOrders) {
        filters_.clear();
        cachedOrders_ = 0;
    }
    cachedOrders_ += positions.orders.size();
    return *filters_.emplace(key, std::move(positions));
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
            // The connection's own work (the search names) goes a slice at a time, only
            // while no job waits.
            while (!stopping_ && queue_.empty() && connection_.searchNamesPending &&
                   connection_.isOpen()) {
                lock.unlock();
                try {
                    connection_.searchNamesPending = buildSearchNamesSlice(connection_);
                } catch (...) {
                    connection_.searchNamesPending = false;
                    logDroppedFailure(lcCatalog(), "building the search names");
                }
                lock.lock();
            }
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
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

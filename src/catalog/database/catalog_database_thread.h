#pragma once
// The database thread of a catalog: one connection, one queue, jobs run in the
// order they were posted. Nothing here is touched from another thread except
// post().
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QHash>
#include <QString>
#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vindrel::catalog {

// A prepared statement taken from the connection's cache. It is reset and its
// bindings cleared when the lease ends, so the next user starts clean and no read
// stays open between jobs. While a statement is leased, asking for the same text
// again gives a statement of its own (nested use never disturbs a running one).
class StatementLease {
  public:
    StatementLease(SQLite::Statement& statement, bool& busy)
        : statement_(&statement), busy_(&busy) {
        busy = true;
    }
    explicit StatementLease(std::unique_ptr<SQLite::Statement> own)
        : owned_(std::move(own)), statement_(owned_.get()) {}
    StatementLease(const StatementLease&) = delete;
    StatementLease& operator=(const StatementLease&) = delete;
    ~StatementLease() {
        if (owned_)
            return;
        statement_->tryReset();
        // sqlite3_clear_bindings cannot fail: nothing to catch.
        statement_->clearBindings();
        *busy_ = false;
    }
    SQLite::Statement* operator->() const { return statement_; }
    SQLite::Statement& operator*() const { return *statement_; }

  private:
    std::unique_ptr<SQLite::Statement> owned_;
    SQLite::Statement* statement_;
    bool* busy_ = nullptr;
};

// The connection state that lives on the database thread.
class CatalogConnection {
  public:
    CatalogConnection() = default;
    ~CatalogConnection() { joinCheckpoint(); }
    CatalogConnection(const CatalogConnection&) = delete;
    CatalogConnection& operator=(const CatalogConnection&) = delete;

    // The open handle, or a StateError "La base de catálogo no está abierta.".
    SQLite::Database& requireDatabase();
    bool isOpen() const { return db_ != nullptr; }

    // Opens (creating or upgrading) the file; on failure nothing stays open. A file that
    // SQLite finds damaged is renamed beside itself (never deleted) and a new one made.
    // A work copy is a private file that only replaces the user's once an import worked
    // (the catalog tool): it keeps a rollback journal (only pages that existed before a
    // transaction go there, on disk rather than in memory) and skips syncs, so an import
    // writes every new page once instead of to the log and again at the checkpoint;
    // nothing is durable until finishWorkCopy().
    void open(const QString& path, bool workCopy = false);
    // A work copy's pages on disk (one sync), and the file back in the WAL journal the
    // player uses.
    void finishWorkCopy();
    // Reading only: no journal change, no schema step; a damaged file fails.
    void openReadOnly(const QString& path);
    // After an import (failure: none when it worked): when the file shows damage (SQLite's
    // verdict on the failure or on any statement since the file was opened, or on the
    // user's own tables), or a statement was refused because its tables are not those this
    // code makes, the file is set aside as open() does, a new one made, and the favorites
    // and playback progress that can still be read are carried over. True when that
    // happened; false leaves everything as it was (a failed download never does this).
    // `everything` carries the catalog over too (an import that does not fetch it again).
    // Also true when a job of the import already made the file again.
    bool rebuildIfDamaged(const std::exception_ptr& failure, bool everything = false);
    // Every job's failure passes here: SQLite's verdicts of damage are remembered until the
    // next open, so damage a guide import met (and reported only as "no guide") is known.
    // Outside the staging of an import, a verdict of damage makes the file again at once,
    // as rebuildIfDamaged does, keeping every row of it that can be read: true then (the
    // job may run again).
    bool noteFailure(const std::exception_ptr& failure);
    // Where the last damaged file went, once; none when no file was set aside.
    std::optional<QString> takeSetAside() { return std::exchange(setAside_, std::nullopt); }
    // Waits for a background checkpoint of the file first.
    void close();

    // Copies the write-ahead log into the file on a connection and thread of its own
    // (a passive checkpoint, which never blocks this connection), so that after a
    // large import this thread does not spend a second on it. One at a time: a
    // request while one runs makes it go once more when it is done.
    void checkpointInBackground();

    // A prepared statement for this SQL text, prepared once per open file.
    // The text must be a constant of ours (or placeholders only), never data.
    StatementLease statement(const std::string& sql);

    // What browsing learnt about one filter: its total and, when sort orders are
    // unique within it, the sort order of every matching row in page order (so a page at
    // any offset is 40 index seeks instead of a walk over every row before it). Valid
    // until the next promotion; derived from the rows, it never changes a result.
    struct FilterPositions {
        int total = 0;
        bool keyed = false;
        std::vector<qint64> orders;
    };
    const FilterPositions* cachedFilter(const QString& key) const;
    const FilterPositions& cacheFilter(const QString& key, FilterPositions positions);

    // Entries per content type (live, vod, series), same lifetime.
    std::optional<std::array<int, 3>> typeCounts;

    // What the running import has staged per content type (live, vod, series), from the
    // type's clearing on: the bounds on a whole import are checked against it.
    struct StagedVolume {
        std::array<qint64, 3> textBytes{};
        std::array<qint64, 3> categories{};
        // Entries staged, and those left out for passing the bounds on one entry.
        std::array<qint64, 3> entries{};
        std::array<qint64, 3> skippedEntries{};
        // From the first clearing of staging until the promotion or the import's end.
        bool importing = false;
    };
    StagedVolume staged;

    // The folded names of one content type in sort order, so that a search over the whole
    // type scans a few MB in memory instead of walking every row of the table. Built a
    // slice at a time while no job waits (from the first page asked for after a file is
    // opened or a promotion), or at once by the first search that needs it; same lifetime
    // as the filters.
    struct SearchNames {
        // The type's sort orders in page order (unique).
        std::vector<qint64> orders;
        // The folded names with ASCII letters lower-cased, each ended by a NUL.
        std::string text;
        // Where each name read so far ends in `text` (its NUL).
        std::vector<quint32> ends;
        bool complete() const { return ends.size() == orders.size(); }
    };
    // None while not started; a null pointer when the type's orders are not unique (its
    // searches walk the table).
    std::array<std::optional<std::unique_ptr<SearchNames>>, 3> searchNames;
    // Search names still to build, in slices between jobs.
    bool searchNamesPending = false;

    // Called whenever the browsing tables change.
    void invalidateBrowsing() {
        filters_.clear();
        cachedOrders_ = 0;
        typeCounts.reset();
        searchNames = {};
        searchNamesPending = false;
    }
    // Starts building the search names between jobs (not in a work copy, which nobody
    // browses).
    void wantSearchNames() { searchNamesPending = searchNamesPending || (isOpen() && !workCopy_); }

  private:
    void joinCheckpoint();
    void openExisting(const QString& path);
    // The file set aside and made again; `everything`: every table's readable rows carried
    // over (not only the user's own and the settings).
    void rebuild(bool everything, const char* why);

    std::string path_;
    bool workCopy_ = false;
    std::optional<QString> setAside_;
    bool damageSeen_ = false;
    bool readOnly_ = false;
    // A job rebuilt the file since the last rebuildIfDamaged.
    bool rebuiltMeanwhile_ = false;
    struct CheckpointState {
        std::mutex mutex;
        bool running = false;
        bool again = false;
    };
    std::thread checkpoint_;
    std::shared_ptr<CheckpointState> checkpointState_ = std::make_shared<CheckpointState>();
    std::unique_ptr<SQLite::Database> db_;
    // Declared after db_ so statements are finalised before the connection closes.
    struct CachedStatement {
        std::unique_ptr<SQLite::Statement> statement;
        bool busy = false;
    };
    std::unordered_map<std::string, CachedStatement> statements_;
    QHash<QString, FilterPositions> filters_;
    size_t cachedOrders_ = 0;
};

class DatabaseThread {
  public:
    using Job = std::function<void(CatalogConnection&)>;

    explicit DatabaseThread(const QString& name);
    // Runs every job already posted, closes the connection and joins.
    ~DatabaseThread();
    DatabaseThread(const DatabaseThread&) = delete;
    DatabaseThread& operator=(const DatabaseThread&) = delete;

    void post(Job job);

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    CatalogConnection connection_;
    std::thread thread_;
};

} // namespace vindrel::catalog

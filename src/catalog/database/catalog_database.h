#pragma once
// The SQLite catalog file of the active provider.
//
// Threads: a CatalogDatabase is created and called on the UI thread. It owns one
// database thread that holds the connection of whichever provider file is open
// and runs every statement, in the order the calls were made. Every operation
// returns a QFuture at once; the UI thread awaits it (co_await in a QCoro task,
// or a QFutureWatcher) and never runs SQL itself. Failures (SQLite errors, the
// closed-database state error) travel back through the future as the original
// exception and are rethrown by co_await / QFuture::result().
//
// Calls made after close() and before the next open() fail with the StateError
// kDatabaseClosedText; so do all calls after a failed open().
#include "catalog/core/provider_config.h"
#include "catalog/core/records.h"
#include "catalog/database/catalog_database_thread.h"
#include "catalog/database/staging_rows.h"
#include "common/clock.h"

#include <SQLiteCpp/Database.h>

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <type_traits>

namespace vindrel::catalog {

inline constexpr int kCatalogSchemaVersion = 6;
inline const QString kDatabaseClosedText = QStringLiteral("La base de catálogo no está abierta.");

// 32-bit FNV-1a of the UTF-8 bytes, 8 lower-case hexadecimal digits.
QString fnv1a32Hex(const QString& text);

// <folder>/vindrel_<fnv1a32Hex(profileId + "|" + providerKey)>.db
QString catalogDatabasePath(const QString& folder, const QString& profileId,
                            const QString& providerKey);

// The longer key that named catalog files in earlier releases (found and migrated on open).
QString legacyProviderKey(const ProviderConfig& config);

// A catalog file exists at the path.
bool databaseExists(const QString& path);
// Removes the file and its "-wal", "-shm" and "-journal" companions; missing files are
// fine, a file that cannot be removed throws std::filesystem::filesystem_error.
void deleteDatabase(const QString& path);
// Renames a damaged catalog file and its companions beside it (name + ".damaged-" + time);
// returns the new name. Nothing is deleted.
QString setDamagedFileAside(const QString& path);

// Folds a name for search: full lower-casing, the accented Latin vowels, ñ and ç to
// their plain letters, surrounding white space removed.
QString normalizeName(const QString& name);
// The accent folding of normalizeName on a lower-cased text, in place.
void foldAccents(QString& text);

// Metadata keys of the provider settings table.
inline const QString kCatalogCompleteAtKey = QStringLiteral("catalog_complete_at");
inline const QString kEpgUrlKey = QStringLiteral("epg_url");
inline const QString kEpgSyncedAtKey = QStringLiteral("epg_synced_at");
inline const QString kPlaybackUserAgentKey = QStringLiteral("playback_user_agent");

// A complete catalog younger than this is fresh.
inline constexpr std::chrono::hours kCatalogFreshness{72};

// Local date-time in ISO-8601 form without zone designator, with milliseconds.
QString settingTimeText(const QDateTime& time);
// Any ISO-8601 date-time; one without a zone is local time. None when unreadable.
std::optional<QDateTime> parseSettingTime(const QString& text);

inline constexpr int kCatalogPageSize = 40;
inline constexpr int kEpisodePageSize = 50;
// Guide lookups bind at most this many channel keys per statement.
inline constexpr int kGuideKeysPerStatement = 500;
inline constexpr std::chrono::minutes kDefaultGuideStaleness{5};
// Progress rows older than this are pruned and never continue watching.
inline constexpr std::chrono::hours kProgressRetention{30 * 24};
inline constexpr int kContinueWatchingLimit = 12;
// From this share of the duration on, a title counts as finished.
inline constexpr double kFinishedShare = 0.92;
// Positions up to this are not worth resuming.
inline constexpr std::chrono::milliseconds kMinimumResumePosition{29999};

// The guide keys of an entry: its id, then its tvg_id when set and different.
QStringList epgKeys(const CatalogItem& item);
// At most 24 programmes before the first one still running or to come (end absent or
// after now), followed by at most 56 from there on. The list is sorted by start.
QList<EpgProgram> trimGuideWindow(const QList<EpgProgram>& programs, const QDateTime& now);

class CatalogDatabase {
  public:
    // folder: where the catalog files live. clock: the time of saved-at stamps,
    // progress rows and freshness checks (read on the calling thread).
    explicit CatalogDatabase(QString folder, const Clock& clock = Clock::system());
    // Waits for the statements already queued, then closes the file.
    ~CatalogDatabase();
    CatalogDatabase(const CatalogDatabase&) = delete;
    CatalogDatabase& operator=(const CatalogDatabase&) = delete;

    const QString& folder() const { return folder_; }
    // The file that is open, or that the last open() was asked to open (kept after a
    // failed open); none after close().
    const std::optional<QString>& filePath() const { return filePath_; }

    // Closes the current file, moves a legacy file to the current name when only it
    // exists, then opens the provider's file (creating or upgrading it to version 6 in
    // one transaction, WAL journal, synchronous NORMAL).
    QFuture<void> open(const ProviderConfig& config, const QString& profileId);
    // Opens a catalog file by its path, with the same create and upgrade steps (tools).
    QFuture<void> openFile(const QString& path);
    // Files opened by openFile from now on are work copies (see CatalogConnection::open):
    // private files that replace the user's only once an import worked (the catalog tool).
    void setFilesAreWorkCopies(bool workCopies) { workCopies_ = workCopies; }
    // The open work copy durable and back in the WAL journal; nothing for other files.
    QFuture<void> finishWorkCopy();
    // Opens a catalog file for reading only: no journal change, no schema step (tools).
    QFuture<void> openFileReadOnly(const QString& path);
    // Where the last open put a damaged file it found (renamed beside it before a new
    // file was made); none when it found none. Asked once per open.
    QFuture<std::optional<QString>> takeDamagedFileSetAside();
    // After an import (failure: none when it worked): a file that shows damage, whatever
    // page it is in, or whose tables are not those made here, is set aside and a new one
    // made (as open() does), keeping the favorites and playback progress it still yields.
    // A failed download alone never replaces the file. True when the file was replaced.
    // `everything`: the catalog's rows that can be read are carried over too (an import
    // that does not fetch the catalog again).
    QFuture<bool> rebuildIfDamaged(std::exception_ptr failure, bool everything = false);
    // Forgets the path at once; the connection closes after the queued statements.
    // Never fails.
    QFuture<void> close();
    // Removes both files that can belong to the provider (closing it first when open).
    QFuture<void> deleteProviderFiles(const ProviderConfig& config, const QString& profileId);

    // Staging and promotion. An import fills the staging twins type by type (clear,
    // then batches of writes) and promotes them all at once; until then the browsing
    // tables keep the previous catalog.
    QFuture<void> clearStaging(ContentType type);
    // One transaction; prepared statements are reused across batches.
    QFuture<void> writeStaging(ContentType type, QList<CatalogCategory> categories,
                               QList<CatalogItem> items);
    // The same for rows prepared beforehand (of any content types); used by imports
    // that write large batches.
    QFuture<void> writeStagingRows(StagingRows rows);
    // For live, vod and series in one transaction: replaces the type's categories and
    // entries by its staging rows (in the order they were written) and empties them.
    QFuture<void> promoteStaging();
    QFuture<bool> hasCatalog();

    // Provider settings.
    QFuture<void> writeSetting(const QString& key, const QString& value);
    QFuture<std::optional<QString>> readSetting(const QString& key);
    QFuture<void> markCatalogComplete();
    QFuture<void> clearCatalogComplete();
    QFuture<bool> isCatalogFresh();
    QFuture<void> writeEpgUrl(const std::optional<QString>& url);
    QFuture<void> markEpgSynced();
    QFuture<std::optional<QString>> readPlaybackUserAgent();

    // Browsing. A page holds at most 40 entries of the type, in provider order, and
    // the number of entries the filter matches. A category id (even empty) filters by
    // category; a search text that is not blank matches folded names containing it
    // (its "%" and "_" are plain characters).
    QFuture<CatalogPage> loadCatalogPage(const std::optional<QString>& categoryId, int offset,
                                         const QString& search, ContentType type);
    // The categories of the type that have at least one entry.
    QFuture<QList<CatalogCategory>> loadCategories(ContentType type);
    QFuture<std::optional<QString>> categoryName(ContentType type,
                                                 const std::optional<QString>& categoryId);

    // Favorites.
    QFuture<bool> isFavorite(ContentType type, const QString& itemId);
    // The new state: true when the item became a favorite.
    QFuture<bool> toggleFavorite(const CatalogItem& item);
    QFuture<QList<FavoriteEntry>> loadFavorites(ContentType type);
    // Favorites of every type still in the catalog, by name.
    QFuture<QList<CatalogItem>> loadFavoriteItems();

    // Episodes of a series. A replacement is one transaction; an episode id listed
    // twice keeps its last occurrence.
    QFuture<void> replaceEpisodes(const QString& seriesId, QList<CatalogEpisode> episodes);
    QFuture<std::optional<QDateTime>> episodesSavedAt(const QString& seriesId);
    // At most 50 episodes of one season.
    QFuture<EpisodePage> loadEpisodePage(const QString& seriesId, int offset, int season);
    QFuture<QList<int>> loadSeasons(const QString& seriesId);
    QFuture<std::optional<CatalogEpisode>> findNextEpisode(const QString& seriesId,
                                                           const QString& episodeId);

    // Guide rows saved within the staleness. loadNowRows maps item id to the
    // programme running now (items without one are absent).
    QFuture<QMap<QString, EpgProgram>>
    loadNowRows(QList<CatalogItem> items,
                std::chrono::milliseconds staleness = kDefaultGuideStaleness);
    // The programmes of one channel from days (1..14) back to 48 hours ahead.
    QFuture<QList<EpgProgram>> loadChannelGuide(const CatalogItem& item, int days,
                                                std::chrono::milliseconds staleness);

    // Playback progress of movies and series episodes. A finished title (92 %) loses
    // its row, or for a series moves on to the next episode at position 0.
    QFuture<void> savePlaybackProgress(const CatalogItem& item, std::chrono::milliseconds duration,
                                       const std::optional<CatalogEpisode>& episode,
                                       std::chrono::milliseconds position);
    QFuture<void> clearPlaybackProgress(const CatalogItem& item);
    QFuture<std::optional<std::chrono::milliseconds>>
    loadResumePosition(const CatalogItem& item, const std::optional<CatalogEpisode>& episode);
    QFuture<QList<ContinueWatchingEntry>> loadContinueWatching();
    QFuture<HomeCounts> loadHomeCounts();

    // The generic primitive for SQL of other components (guide importer, catalog
    // service): fn(SQLite::Database&) runs on the database thread after every call
    // made before it, with the open handle. Its result (or exception) comes back
    // through the future:
    //
    //     const int rows = co_await database.run([](SQLite::Database& db) {
    //         SQLite::Statement st(db, "SELECT COUNT(*) FROM epg_programs WHERE stream_id = ?");
    //         st.bind(1, key);                 // bound parameters only
    //         st.executeStep();
    //         return st.getColumn(0).getInt();
    //     });
    //
    // fn is moved to the database thread: capture plain values, never QObjects,
    // never references to UI-thread state. Closed database: the future fails with
    // the StateError kDatabaseClosedText and fn does not run. The browsing tables
    // `categories` and `streams` and their staging twins must only be written through
    // writeStaging / promoteStaging: page totals and positions are cached until the next
    // promotion, and a promotion may swap `streams` and `streams_staging` by renaming.
    template <class F> auto run(F fn) -> QFuture<std::invoke_result_t<F&, SQLite::Database&>> {
        return runConnection([fn = std::move(fn)](CatalogConnection& connection) mutable {
            return fn(connection.requireDatabase());
        });
    }

    // As run(), but fn receives the connection state (statement cache, browsing cache)
    // and also runs while no file is open.
    template <class F>
    auto runConnection(F fn) -> QFuture<std::invoke_result_t<F&, CatalogConnection&>> {
        using R = std::invoke_result_t<F&, CatalogConnection&>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        auto job = std::make_shared<F>(std::move(fn));
        thread_->post([promise, job](CatalogConnection& connection) {
            // A job that met damage outside an import made the file again (what of it could
            // be read carried over); it runs once more on the new file.
            for (int attempt = 0;; ++attempt) {
                try {
                    if constexpr (std::is_void_v<R>) {
                        (*job)(connection);
                    } else {
                        promise->addResult((*job)(connection));
                    }
                } catch (...) {
                    if (connection.noteFailure(std::current_exception()) && attempt == 0)
                        continue;
                    promise->setException(std::current_exception());
                }
                break;
            }
            promise->finish();
        });
        return future;
    }

    // The two schema steps of opening; they run inside the opening transaction.
    static void createSchema(SQLite::Database& db);
    static void upgradeSchema(SQLite::Database& db, int oldVersion);
    // The layout's version, in the file's header and in its settings: the one place it is written.
    static void writeSchemaVersion(SQLite::Database& db);
    // Indexes beyond the schema that only make browsing faster (created when missing).
    static void createSpeedIndexes(SQLite::Database& db);

    // Insert-or-replace of a metadata row (database thread only).
    static void writeSetting(SQLite::Database& db, const QString& key, const QString& value);

  private:
    QString folder_;
    const Clock* clock_;
    std::optional<QString> filePath_;
    bool workCopies_ = false;
    std::unique_ptr<DatabaseThread> thread_;
};

} // namespace vindrel::catalog

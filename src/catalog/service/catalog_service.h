#pragma once
// The one service object of the active provider: session (activation, reset,
// token checks, validation), catalog synchronisation, the open catalog's
// browsing calls, playable and catch-up sources and the guide rules. Its users
// see it through the role interfaces of catalog_roles.h.
//
// Everything here runs on the UI thread's event loop. Long operations take the
// provider token (requireActiveSource) and call expectActiveSource(token) after
// every wait before writing, so an operation of an old provider never writes
// into the new provider's file. Background workers get plain values only.
#include "catalog/core/content_details.h"
#include "catalog/core/provider_config.h"
#include "catalog/core/records.h"
#include "catalog/database/catalog_database.h"
#include "catalog/service/catalog_roles.h"
#include "catalog/sources/playback_sources.h"
#include "catalog/xmltv/guide_import.h"
#include "common/async_mutex.h"
#include "common/clock.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QPromise>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::catalog {

inline const QString kXtreamNotActiveText = QStringLiteral("El proveedor Xtream no está activo.");
inline const QString kM3uNotActiveText = QStringLiteral("La lista M3U no está activa.");

// Guide and refresh rules.
inline constexpr std::chrono::minutes kNowPlayingFreshness{5};
inline constexpr std::chrono::hours kM3uGuideFreshness{72};
inline constexpr std::chrono::minutes kChannelGuideInterval{5};
inline constexpr std::chrono::hours kSeriesRefreshInterval{12};
inline constexpr std::chrono::hours kM3uGuideReimport{12};
inline constexpr int kNowPlayingWorkers = 4;
// Xtream guide rows outside this window are never shown, so they are purged.
inline constexpr std::chrono::hours kXtreamGuidePurgeBack{14 * 24};
inline constexpr std::chrono::hours kXtreamGuidePurgeAhead{48};
inline constexpr std::chrono::minutes kXtreamGuidePurgeInterval{10};

// Days of guide shown for a channel: its archive or catch-up days capped at 14, else 7.
int guideDays(const CatalogItem& item);

// A request that several callers share while it runs: they await `done`, then read
// the value or the failure kept here.
template <class T> struct SharedRequest {
    QPromise<void> promise;
    QFuture<void> done;
    std::optional<T> value;
    std::exception_ptr failure;
    SharedRequest() : done(promise.future()) { promise.start(); }
    void finish() { promise.finish(); }
    T take() const {
        if (failure)
            std::rethrow_exception(failure);
        return *value;
    }
};
template <> struct SharedRequest<void> {
    QPromise<void> promise;
    QFuture<void> done;
    std::exception_ptr failure;
    SharedRequest() : done(promise.future()) { promise.start(); }
    void finish() { promise.finish(); }
    void take() const {
        if (failure)
            std::rethrow_exception(failure);
    }
};

// Staging writes of an Xtream stream list go in slices of this size.
inline constexpr qsizetype kXtreamStagingSlice = 500;

// The active configuration object; compared by identity, it tells providers apart in time.
using ProviderToken = std::shared_ptr<const ProviderConfig>;

// Calls the listener, when there is one, with the translated message.
void reportProgress(const ProgressListener& listener, const QString& message,
                    std::optional<double> fraction);

class XtreamClient;
class M3uClient;

class CatalogService : public QObject,
                       public ProviderSync,
                       public CatalogDashboard,
                       public CatalogBrowsing,
                       public CatalogLibrary,
                       public CatalogGuide,
                       public PlaybackSources {
    Q_OBJECT
  public:
    // databaseFolder: where the provider catalog files live.
    explicit CatalogService(QString databaseFolder, const Clock& clock = Clock::system(),
                            QObject* parent = nullptr);
    ~CatalogService() override;

    CatalogDatabase& database() { return *database_; }
    const Clock& clock() const { return clock_; }

    // Session.
    QCoro::Task<void> activateProvider(ProviderConfig config, QString profileId) override;
    // filePath: open this catalog file instead of the provider's own (diagnostic tools).
    QCoro::Task<void> activateProvider(ProviderConfig config, QString profileId,
                                       std::optional<QString> filePath);
    QCoro::Task<void> reset() override;
    QCoro::Task<void> validateActiveSource() override;
    QCoro::Task<void> deleteProviderData(ProviderConfig config, QString profileId) override {
        co_await database_->deleteProviderFiles(config, profileId);
    }

    ProviderToken requireActiveSource() const;
    XtreamClient& requireXtreamClient() const;
    M3uClient& requireM3uClient() const;
    // Throws UserFacingError "Se ha cambiado de proveedor." when token is not the active one.
    void expectActiveSource(const ProviderToken& token) const;
    bool isXtream() const;
    const QString& userAgent() const { return userAgent_; }

    // Asked to stop any cast session on reset; its failures are ignored.
    std::function<QCoro::Task<void>()> stopCasting;

    // Synchronisation.
    QCoro::Task<void> prepareCatalog(ProgressListener listener = {}) override;
    QCoro::Task<void> syncCatalog(ProgressListener listener = {});
    // The guide step; never fails for guide trouble, only for a provider change.
    QCoro::Task<GuideImportOutcome> importGuide(QString url, ProgressListener listener,
                                                ProviderToken token);

    // Playable sources (no network request is made).
    QCoro::Task<PlaybackSource>
    resolvePlaybackSource(CatalogItem item, std::optional<CatalogEpisode> episode) override;
    PlaybackSource resolveItemSource(const CatalogItem& item) const;
    PlaybackSource resolveEpisodeSource(const CatalogEpisode& episode, const QString& title) const;
    QCoro::Task<void> rememberWorkingUserAgent(HeaderMap headers) override;
    QCoro::Task<std::optional<CatalogEpisode>> findNextEpisode(CatalogItem series,
                                                               CatalogEpisode episode) override;

    // Catch-up.
    bool canCatchup(const CatalogItem& item, const EpgProgram& programme) const override;
    PlaybackSource resolveCatchupSource(const CatalogItem& item,
                                        const EpgProgram& programme) const override;

    // The dashboard.
    QCoro::Task<HomeCounts> loadHomeCounts() override {
        co_return co_await database_->loadHomeCounts();
    }
    QCoro::Task<QList<ContinueWatchingEntry>> loadContinueWatching() override {
        co_return co_await database_->loadContinueWatching();
    }

    // Browsing.
    QCoro::Task<QList<CatalogCategory>> loadCategories(ContentType type) override {
        co_return co_await database_->loadCategories(type);
    }
    QCoro::Task<std::optional<QString>> categoryName(ContentType type,
                                                     std::optional<QString> categoryId) override {
        co_return co_await database_->categoryName(type, categoryId);
    }
    QCoro::Task<CatalogPage> loadCatalogPage(std::optional<QString> categoryId, int offset,
                                             QString query, ContentType type) override {
        co_return co_await database_->loadCatalogPage(categoryId, offset, query, type);
    }
    QCoro::Task<void> ensureSeriesEpisodes(CatalogItem series) override;
    QCoro::Task<QList<int>> loadSeasons(CatalogItem series) override;
    QCoro::Task<EpisodePage> loadEpisodePage(CatalogItem series, int offset, int season) override;
    QCoro::Task<ContentDetails> loadContentDetails(CatalogItem item) override;

    // Favourites and progress.
    QCoro::Task<QList<FavoriteEntry>> loadFavorites(ContentType type) override {
        co_return co_await database_->loadFavorites(type);
    }
    QCoro::Task<QList<CatalogItem>> loadFavoriteItems() override {
        co_return co_await database_->loadFavoriteItems();
    }
    QCoro::Task<bool> isFavorite(CatalogItem item) override {
        co_return co_await database_->isFavorite(item.content_type, item.id);
    }
    QCoro::Task<bool> toggleFavorite(CatalogItem item) override {
        co_return co_await database_->toggleFavorite(item);
    }
    QCoro::Task<std::optional<std::chrono::milliseconds>>
    loadResumePosition(CatalogItem item, std::optional<CatalogEpisode> episode) override {
        co_return co_await database_->loadResumePosition(item, episode);
    }
    QCoro::Task<void> savePlaybackProgress(CatalogItem item, std::chrono::milliseconds duration,
                                           std::optional<CatalogEpisode> episode,
                                           std::chrono::milliseconds position) override {
        co_await database_->savePlaybackProgress(item, duration, episode, position);
    }
    QCoro::Task<void> clearPlaybackProgress(CatalogItem item) override {
        co_await database_->clearPlaybackProgress(item);
    }
    QCoro::Task<std::optional<ContinueWatchingEntry>>
    loadSeriesProgress(CatalogItem series) override;

    // Guide and refresh rules.
    QCoro::Task<QMap<QString, EpgProgram>> loadNowPlaying(QList<CatalogItem> items) override;
    QCoro::Task<std::optional<EpgProgram>> nowPlayingFor(CatalogItem item);
    QCoro::Task<QList<EpgProgram>> loadChannelGuide(CatalogItem item) override;
    QCoro::Task<void> refreshSeriesEpisodes(CatalogItem series);
    bool isGuideFresh(const CatalogItem& item) const;

  signals:
    // The active provider changed (activation or reset).
    void providerChanged();

  private:
    QCoro::Task<void> resetUnlocked();
    QCoro::Task<void> syncOnce(ProgressListener listener, ProviderToken token);
    // importGuide without the look at the whole file afterwards (a synchronisation makes
    // its own).
    QCoro::Task<GuideImportOutcome> importGuideOnce(QString url, ProgressListener listener,
                                                    ProviderToken token);
    QCoro::Task<void> importXtream(ProgressListener listener, ProviderToken token);
    QCoro::Task<void> importM3u(ProgressListener listener, ProviderToken token);
    QCoro::Task<bool> checkXtreamCredentials();
    // Xtream stream URL of kind "live", "movie" or "series".
    QUrl xtreamStreamUrl(const QString& kind, qint64 id, const QString& extension) const;
    QUrl xtreamCatchupUrl(const CatalogItem& item, const EpgProgram& programme) const;
    void createClients(const ProviderConfig& config);
    void closeClients();
    void clearCaches();
    QCoro::Task<void>
    runNowPlaying(CatalogItem item, ProviderToken token,
                  std::shared_ptr<SharedRequest<std::optional<EpgProgram>>> request);
    QCoro::Task<void> runChannelGuide(CatalogItem item, int days, ProviderToken token,
                                      std::shared_ptr<SharedRequest<QList<EpgProgram>>> request);
    QCoro::Task<void> runSeriesRefresh(CatalogItem series,
                                       std::shared_ptr<SharedRequest<void>> request);
    QCoro::Task<void> storeXtreamGuide(QList<EpgProgram> programmes, ProviderToken token);

    const Clock& clock_;
    std::unique_ptr<CatalogDatabase> database_;
    ProviderToken active_;
    QString userAgent_ = kVlcUserAgent;
    // shared_ptr: the client types stay incomplete here.
    std::shared_ptr<XtreamClient> xtream_;
    std::shared_ptr<M3uClient> m3u_;
    AsyncMutex activation_;

    // Per item id: when it was last asked (monotonic ms) and what is in flight.
    QHash<QString, qint64> lastNowPlaying_;
    QHash<QString, std::shared_ptr<SharedRequest<std::optional<EpgProgram>>>> nowPlayingRequests_;
    QHash<QString, qint64> lastGuideFetch_;
    QHash<QString, std::shared_ptr<SharedRequest<QList<EpgProgram>>>> guideRequests_;
    QHash<QString, std::shared_ptr<SharedRequest<void>>> seriesRefreshes_;
    std::optional<qint64> lastGuidePurge_;
    // Guide imports under way: a reset or the service's end stops their downloads, which
    // a body that never ends would otherwise keep going.
    QList<std::shared_ptr<GuideImportStop>> guideImports_;
    void stopGuideImports();
};

} // namespace vindrel::catalog

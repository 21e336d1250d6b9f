#pragma once
// The catalog as its users see it, one small interface per role: the saved
// providers, the active provider's session, the home dashboard, and the open
// catalog's browsing, favourites and progress, guide and playable sources.
// CatalogService plays every role of the open catalog and SavedProviderStore
// the saved providers; the shell's session wires them once and hands each
// screen and the player only the roles it uses. Tests fake the role they script.
//
// All calls run on the UI thread. Failures are exceptions.
#include "catalog/core/content_details.h"
#include "catalog/core/provider_config.h"
#include "catalog/core/records.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::catalog {

// The failure of a call made while no provider is active.
inline const QString kNoActiveProviderText = QStringLiteral("No hay ningún proveedor activo.");

using ProgressListener = std::function<void(const CatalogProgress&)>;

// The saved providers of a profile (the store's rules: trimmed names, duplicate
// keys and ids refused).
class SavedProviders {
  public:
    virtual ~SavedProviders() = default;

    // In stored order.
    virtual QCoro::Task<QList<SavedProvider>> loadAll(QString profileId) = 0;
    // The active saved provider of the profile, or none.
    virtual QCoro::Task<std::optional<SavedProvider>> loadActive(QString profileId) = 0;
    virtual QCoro::Task<SavedProvider> add(QString profileId, QString name, ProviderConfig config,
                                           std::optional<QString> id) = 0;
    virtual QCoro::Task<void> replace(QString profileId, SavedProvider provider) = 0;
    virtual QCoro::Task<void> remove(QString profileId, QString id) = 0;
    // None removes the stored active id.
    virtual QCoro::Task<void> writeActiveId(QString profileId, std::optional<QString> id) = 0;
};

// The active provider: its catalog file, its client and their synchronisation.
class ProviderSync {
  public:
    virtual ~ProviderSync() = default;

    // Makes a provider active: opens its catalog file and creates its client.
    virtual QCoro::Task<void> activateProvider(ProviderConfig config, QString profileId) = 0;
    // Uses the local catalog when it is fresh, else synchronises it, reporting
    // progress. A failed synchronisation falls back to the previous catalog when
    // one exists; only without one does the failure reach the caller.
    virtual QCoro::Task<void> prepareCatalog(ProgressListener listener) = 0;
    // Forgets the active provider and releases its catalog file and client.
    // Never fails.
    virtual QCoro::Task<void> reset() = 0;
    // Checks that the active provider answers: the account accepts the
    // credentials, the address gives a playlist.
    virtual QCoro::Task<void> validateActiveSource() = 0;
    // Removes the provider's catalog files (closing them first when open).
    virtual QCoro::Task<void> deleteProviderData(ProviderConfig config, QString profileId) = 0;
};

// The home screen's dashboard of the open catalog.
class CatalogDashboard {
  public:
    virtual ~CatalogDashboard() = default;

    virtual QCoro::Task<HomeCounts> loadHomeCounts() = 0;
    virtual QCoro::Task<QList<ContinueWatchingEntry>> loadContinueWatching() = 0;
};

// Browsing and search: categories, pages, series and details.
class CatalogBrowsing {
  public:
    virtual ~CatalogBrowsing() = default;

    virtual QCoro::Task<QList<CatalogCategory>> loadCategories(ContentType type) = 0;
    virtual QCoro::Task<std::optional<QString>> categoryName(ContentType type,
                                                             std::optional<QString> categoryId) = 0;
    virtual QCoro::Task<CatalogPage> loadCatalogPage(std::optional<QString> categoryId, int offset,
                                                     QString query, ContentType type) = 0;
    // Loads a series' episodes when the catalog has none yet.
    virtual QCoro::Task<void> ensureSeriesEpisodes(CatalogItem series) = 0;
    virtual QCoro::Task<QList<int>> loadSeasons(CatalogItem series) = 0;
    virtual QCoro::Task<EpisodePage> loadEpisodePage(CatalogItem series, int offset,
                                                     int season) = 0;
    // The details record of one entry; never fails.
    virtual QCoro::Task<ContentDetails> loadContentDetails(CatalogItem item) = 0;
};

// Favourites and what was watched.
class CatalogLibrary {
  public:
    virtual ~CatalogLibrary() = default;

    virtual QCoro::Task<QList<FavoriteEntry>> loadFavorites(ContentType type) = 0;
    // Favorites of every type still in the catalog, by name.
    virtual QCoro::Task<QList<CatalogItem>> loadFavoriteItems() = 0;
    virtual QCoro::Task<bool> isFavorite(CatalogItem item) = 0;
    // The state afterwards.
    virtual QCoro::Task<bool> toggleFavorite(CatalogItem item) = 0;
    virtual QCoro::Task<std::optional<std::chrono::milliseconds>>
    loadResumePosition(CatalogItem item, std::optional<CatalogEpisode> episode) = 0;
    virtual QCoro::Task<void> savePlaybackProgress(CatalogItem item,
                                                   std::chrono::milliseconds duration,
                                                   std::optional<CatalogEpisode> episode,
                                                   std::chrono::milliseconds position) = 0;
    virtual QCoro::Task<void> clearPlaybackProgress(CatalogItem item) = 0;
    // The series' continue-watching entry (the episode the player left it on), or none.
    virtual QCoro::Task<std::optional<ContinueWatchingEntry>>
    loadSeriesProgress(CatalogItem series) = 0;
};

// The guide: what plays now, a channel's programmes and their replays.
class CatalogGuide {
  public:
    virtual ~CatalogGuide() = default;

    // What plays now on each channel, by item id.
    virtual QCoro::Task<QMap<QString, EpgProgram>> loadNowPlaying(QList<CatalogItem> items) = 0;
    // A live channel's programmes in start order.
    virtual QCoro::Task<QList<EpgProgram>> loadChannelGuide(CatalogItem item) = 0;
    virtual bool canCatchup(const CatalogItem& item, const EpgProgram& programme) const = 0;
    // Fails with a text that says why the programme cannot be replayed.
    virtual PlaybackSource resolveCatchupSource(const CatalogItem& item,
                                                const EpgProgram& programme) const = 0;
};

// What plays: an entry's source, the next episode, and the identity that made
// a stream play.
class PlaybackSources {
  public:
    virtual ~PlaybackSources() = default;

    // No network request is made.
    virtual QCoro::Task<PlaybackSource>
    resolvePlaybackSource(CatalogItem item, std::optional<CatalogEpisode> episode) = 0;
    virtual QCoro::Task<std::optional<CatalogEpisode>> findNextEpisode(CatalogItem series,
                                                                       CatalogEpisode episode) = 0;
    // The player reports the headers that made a stream play after switching to them.
    virtual QCoro::Task<void> rememberWorkingUserAgent(HeaderMap headers) = 0;
};

// The roles of the open catalog that a screen or the player is handed. In the
// application every one is the catalog service; a test may put a fake in one.
// Empty while no catalog session exists.
struct CatalogRoles {
    std::shared_ptr<CatalogBrowsing> browsing;
    std::shared_ptr<CatalogLibrary> library;
    std::shared_ptr<CatalogGuide> guide;
    std::shared_ptr<PlaybackSources> sources;

    CatalogRoles() = default;
    // Every role from one object that plays them all.
    template <class All>
    CatalogRoles(std::shared_ptr<All> all) // NOLINT(google-explicit-constructor)
        : browsing(all), library(all), guide(all), sources(std::move(all)) {}

    explicit operator bool() const { return browsing && library && guide && sources; }
};

// Every role from an object that outlives the roles handed out (they do not own it).
template <class All> CatalogRoles borrowedRoles(All& all) {
    return CatalogRoles(std::shared_ptr<All>(std::shared_ptr<void>(), &all));
}

} // namespace vindrel::catalog

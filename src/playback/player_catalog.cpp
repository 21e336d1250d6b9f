/*
 * Connects the player to the catalog service through an interface that can be replaced. The
 * adapter class passes the calls on to the service, or to its database for progress, and the
 * coroutine versions await the result, so an exception thrown there reaches the player's own
 * await. The base class bodies further down answer for a catalog without a guide or catch-up. The
 * factory at the end hides the adapter type behind the interface.
 */
#include "playback/player_catalog.h"

#include "catalog/service/catalog_service.h"

#include <QCoroFuture>

namespace vindrel::playback {

namespace {

class ServicePlayerCatalog final : public PlayerCatalog {
  public:
    explicit ServicePlayerCatalog(catalog::CatalogService& service) : service_(service) {}

    QCoro::Task<std::optional<std::chrono::milliseconds>>
    loadResumePosition(catalog::CatalogItem item,
                       std::optional<catalog::CatalogEpisode> episode) override {
        // Both parameters are taken by value, so they live in this coroutine's frame until the
        // awaited call is done, even if the caller's objects are gone by then.
        co_return co_await service_.loadResumePosition(item, episode);
    }
    QCoro::Task<void> savePlaybackProgress(catalog::CatalogItem item,
                                           std::chrono::milliseconds duration,
                                           std::optional<catalog::CatalogEpisode> episode,
                                           std::chrono::milliseconds position) override {
        // Progress goes straight to the service's database.
        co_await service_.database().savePlaybackProgress(item, duration, episode, position);
    }
    QCoro::Task<bool> isFavorite(catalog::CatalogItem item) override {
        co_return co_await service_.isFavorite(item);
    }
    QCoro::Task<bool> toggleFavorite(catalog::CatalogItem item) override {
        co_return co_await service_.toggleFavorite(item);
    }
    QCoro::Task<std::optional<catalog::CatalogEpisode>>
    findNextEpisode(catalog::CatalogItem series, catalog::CatalogEpisode episode) override {
        co_return co_await service_.findNextEpisode(std::move(series), std::move(episode));
    }
    QCoro::Task<catalog::PlaybackSource>
    resolvePlaybackSource(catalog::CatalogItem item,
                          std::optional<catalog::CatalogEpisode> episode) override {
        co_return co_await service_.resolvePlaybackSource(std::move(item), std::move(episode));
    }
    QCoro::Task<void> rememberWorkingUserAgent(catalog::HeaderMap headers) override {
        co_await service_.rememberWorkingUserAgent(std::move(headers));
    }
    QCoro::Task<QList<catalog::EpgProgram>> loadChannelGuide(catalog::CatalogItem item) override {
        co_return co_await service_.loadChannelGuide(std::move(item));
    }
    bool canCatchup(const catalog::CatalogItem& item,
                    const catalog::EpgProgram& program) const override {
        // An ordinary call, not a coroutine: the answer is there on return.
        return service_.canCatchup(item, program);
    }
    catalog::PlaybackSource
    resolveCatchupSource(const catalog::CatalogItem& item,
                         const catalog::EpgProgram& program) const override {
        return service_.resolveCatchupSource(item, program);
    }

  private:
    // Not owned: the service must outlive this adapter and the coroutines still running on it.
    catalog::CatalogService& service_;
};

} // namespace

QCoro::Task<QList<catalog::EpgProgram>> PlayerCatalog::loadChannelGuide(catalog::CatalogItem) {
    // The co_return makes this a coroutine, so callers await it like an override that really loads
    // something.
    co_return QList<catalog::EpgProgram>{};
}

bool PlayerCatalog::canCatchup(const catalog::CatalogItem&, const catalog::EpgProgram&) const {
    // Matches the throwing default below: ask this before resolving a catch-up source.
    return false;
}

catalog::PlaybackSource PlayerCatalog::resolveCatchupSource(const catalog::CatalogItem&,
                                                            const catalog::EpgProgram&) const {
    // Reached when a catalog overrides neither catch-up method and the caller did not ask
    // canCatchup first.
    throw std::runtime_error("catch-up is not available here");
}

std::shared_ptr<PlayerCatalog> servicePlayerCatalog(catalog::CatalogService& service) {
    return std::make_shared<ServicePlayerCatalog>(service);
}

} // namespace vindrel::playback

#pragma once
// What the player needs of the active provider's catalog: resume points,
// progress, favorites, the next episode and its source, and the identity
// that made a stream play. The catalog service implements it; tests fake it.
#include "catalog/core/records.h"

#include <QCoroTask>
#include <chrono>
#include <memory>
#include <optional>

namespace vindrel::catalog {
class CatalogService;
}

namespace vindrel::playback {

class PlayerCatalog {
  public:
    virtual ~PlayerCatalog() = default;
    virtual QCoro::Task<std::optional<std::chrono::milliseconds>>
    loadResumePosition(catalog::CatalogItem item,
                       std::optional<catalog::CatalogEpisode> episode) = 0;
    virtual QCoro::Task<void> savePlaybackProgress(catalog::CatalogItem item,
                                                   std::chrono::milliseconds duration,
                                                   std::optional<catalog::CatalogEpisode> episode,
                                                   std::chrono::milliseconds position) = 0;
    virtual QCoro::Task<bool> isFavorite(catalog::CatalogItem item) = 0;
    virtual QCoro::Task<bool> toggleFavorite(catalog::CatalogItem item) = 0;
    virtual QCoro::Task<std::optional<catalog::CatalogEpisode>>
    findNextEpisode(catalog::CatalogItem series, catalog::CatalogEpisode episode) = 0;
    virtual QCoro::Task<catalog::PlaybackSource>
    resolvePlaybackSource(catalog::CatalogItem item,
                          std::optional<catalog::CatalogEpisode> episode) = 0;
    virtual QCoro::Task<void> rememberWorkingUserAgent(catalog::HeaderMap headers) = 0;

    // A live channel's programmes in start order; none by default.
    virtual QCoro::Task<QList<catalog::EpgProgram>> loadChannelGuide(catalog::CatalogItem item);
    virtual bool canCatchup(const catalog::CatalogItem& item,
                            const catalog::EpgProgram& program) const;
    // Fails with a text that says why the programme cannot be replayed.
    virtual catalog::PlaybackSource resolveCatchupSource(const catalog::CatalogItem& item,
                                                         const catalog::EpgProgram& program) const;
};

// The catalog service behind the player (it outlives every player page).
std::shared_ptr<PlayerCatalog> servicePlayerCatalog(catalog::CatalogService& service);

} // namespace vindrel::playback

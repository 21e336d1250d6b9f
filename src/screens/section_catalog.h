#pragma once
// What the catalog screens ask of the active provider's catalog: categories,
// favorites, pages, what plays now, sources and details. The catalog service
// answers through ServiceSectionCatalog; tests may wrap it to hold answers.
#include "catalog/core/content_details.h"
#include "catalog/core/records.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <optional>

namespace vindrel::catalog {
class CatalogService;
}

namespace vindrel::screens {

// The failure of a call made while no provider is active: the catalog service's own text.
const QString& noActiveProviderText();

class SectionCatalog {
  public:
    virtual ~SectionCatalog() = default;
    virtual QCoro::Task<QList<catalog::CatalogCategory>>
    loadCategories(catalog::ContentType type) = 0;
    virtual QCoro::Task<QList<catalog::FavoriteEntry>> loadFavorites(catalog::ContentType type) = 0;
    virtual QCoro::Task<catalog::CatalogPage> loadCatalogPage(std::optional<QString> categoryId,
                                                              int offset, QString query,
                                                              catalog::ContentType type) = 0;
    virtual QCoro::Task<QMap<QString, catalog::EpgProgram>>
    loadNowPlaying(QList<catalog::CatalogItem> items) = 0;
    virtual QCoro::Task<bool> toggleFavorite(catalog::CatalogItem item) = 0;
    virtual QCoro::Task<catalog::PlaybackSource>
    resolvePlaybackSource(catalog::CatalogItem item,
                          std::optional<catalog::CatalogEpisode> episode) = 0;
    virtual QCoro::Task<catalog::ContentDetails> loadContentDetails(catalog::CatalogItem item) = 0;
    virtual QCoro::Task<void> ensureSeriesEpisodes(catalog::CatalogItem series) = 0;
};

// What the home, series and favorites screens ask beyond the section screen.
class ScreenCatalog : public SectionCatalog {
  public:
    virtual QCoro::Task<QList<int>> loadSeasons(catalog::CatalogItem series) = 0;
    virtual QCoro::Task<catalog::EpisodePage> loadEpisodePage(catalog::CatalogItem series,
                                                              int offset, int season) = 0;
    virtual QCoro::Task<bool> isFavorite(catalog::CatalogItem item) = 0;
    // Favorites of every type still in the catalog, by name.
    virtual QCoro::Task<QList<catalog::CatalogItem>> loadFavoriteItems() = 0;
    virtual QCoro::Task<std::optional<QString>> categoryName(catalog::ContentType type,
                                                             std::optional<QString> categoryId) = 0;
    virtual QCoro::Task<void> clearPlaybackProgress(catalog::CatalogItem item) = 0;
    // The series' continue-watching entry (the episode the player left it
    // on), or none; a catalog that keeps no progress has none.
    virtual QCoro::Task<std::optional<catalog::ContinueWatchingEntry>>
    loadSeriesProgress(catalog::CatalogItem series) {
        Q_UNUSED(series);
        co_return std::nullopt;
    }
};

// Forwards to the catalog service, which must outlive it.
class ServiceSectionCatalog final : public ScreenCatalog {
  public:
    explicit ServiceSectionCatalog(catalog::CatalogService& service) : service_(service) {}
    QCoro::Task<QList<catalog::CatalogCategory>> loadCategories(catalog::ContentType type) override;
    QCoro::Task<QList<catalog::FavoriteEntry>> loadFavorites(catalog::ContentType type) override;
    QCoro::Task<catalog::CatalogPage> loadCatalogPage(std::optional<QString> categoryId, int offset,
                                                      QString query,
                                                      catalog::ContentType type) override;
    QCoro::Task<QMap<QString, catalog::EpgProgram>>
    loadNowPlaying(QList<catalog::CatalogItem> items) override;
    QCoro::Task<bool> toggleFavorite(catalog::CatalogItem item) override;
    QCoro::Task<catalog::PlaybackSource>
    resolvePlaybackSource(catalog::CatalogItem item,
                          std::optional<catalog::CatalogEpisode> episode) override;
    QCoro::Task<catalog::ContentDetails> loadContentDetails(catalog::CatalogItem item) override;
    QCoro::Task<void> ensureSeriesEpisodes(catalog::CatalogItem series) override;
    QCoro::Task<QList<int>> loadSeasons(catalog::CatalogItem series) override;
    QCoro::Task<catalog::EpisodePage> loadEpisodePage(catalog::CatalogItem series, int offset,
                                                      int season) override;
    QCoro::Task<bool> isFavorite(catalog::CatalogItem item) override;
    QCoro::Task<QList<catalog::CatalogItem>> loadFavoriteItems() override;
    QCoro::Task<std::optional<QString>> categoryName(catalog::ContentType type,
                                                     std::optional<QString> categoryId) override;
    QCoro::Task<void> clearPlaybackProgress(catalog::CatalogItem item) override;
    QCoro::Task<std::optional<catalog::ContinueWatchingEntry>>
    loadSeriesProgress(catalog::CatalogItem series) override;

  private:
    catalog::CatalogService& service_;
};

} // namespace vindrel::screens

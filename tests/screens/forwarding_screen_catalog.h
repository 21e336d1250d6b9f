#pragma once
// A screen catalog that forwards every call to the catalog service; tests
// derive from it and override the calls they record, hold or fail.
#include "screens/section_catalog.h"

namespace vindrel::test {

class ForwardingScreenCatalog : public screens::ScreenCatalog {
  public:
    explicit ForwardingScreenCatalog(catalog::CatalogService& service) : real(service) {}

    QCoro::Task<QList<catalog::CatalogCategory>> loadCategories(catalog::ContentType t) override {
        return real.loadCategories(t);
    }
    QCoro::Task<QList<catalog::FavoriteEntry>> loadFavorites(catalog::ContentType t) override {
        return real.loadFavorites(t);
    }
    QCoro::Task<catalog::CatalogPage> loadCatalogPage(std::optional<QString> c, int o, QString q,
                                                      catalog::ContentType t) override {
        return real.loadCatalogPage(c, o, q, t);
    }
    QCoro::Task<QMap<QString, catalog::EpgProgram>>
    loadNowPlaying(QList<catalog::CatalogItem> i) override {
        return real.loadNowPlaying(i);
    }
    QCoro::Task<bool> toggleFavorite(catalog::CatalogItem i) override {
        return real.toggleFavorite(i);
    }
    QCoro::Task<catalog::PlaybackSource>
    resolvePlaybackSource(catalog::CatalogItem i,
                          std::optional<catalog::CatalogEpisode> e) override {
        return real.resolvePlaybackSource(i, e);
    }
    QCoro::Task<catalog::ContentDetails> loadContentDetails(catalog::CatalogItem i) override {
        return real.loadContentDetails(i);
    }
    QCoro::Task<void> ensureSeriesEpisodes(catalog::CatalogItem s) override {
        return real.ensureSeriesEpisodes(s);
    }
    QCoro::Task<QList<int>> loadSeasons(catalog::CatalogItem s) override {
        return real.loadSeasons(s);
    }
    QCoro::Task<catalog::EpisodePage> loadEpisodePage(catalog::CatalogItem s, int o,
                                                      int n) override {
        return real.loadEpisodePage(s, o, n);
    }
    QCoro::Task<bool> isFavorite(catalog::CatalogItem i) override { return real.isFavorite(i); }
    QCoro::Task<QList<catalog::CatalogItem>> loadFavoriteItems() override {
        return real.loadFavoriteItems();
    }
    QCoro::Task<std::optional<QString>> categoryName(catalog::ContentType t,
                                                     std::optional<QString> c) override {
        return real.categoryName(t, c);
    }
    QCoro::Task<void> clearPlaybackProgress(catalog::CatalogItem item) override {
        return real.clearPlaybackProgress(item);
    }

    screens::ServiceSectionCatalog real;
};

} // namespace vindrel::test

#pragma once
// The open catalog's roles forwarded to the catalog service, every one; tests
// derive from it and override the calls they record, hold or fail.
#include "catalog/service/catalog_service.h"

namespace vindrel::test {

class ForwardingScreenCatalog : public catalog::CatalogBrowsing,
                                public catalog::CatalogLibrary,
                                public catalog::CatalogGuide,
                                public catalog::PlaybackSources {
  public:
    explicit ForwardingScreenCatalog(catalog::CatalogService& service) : real(service) {}

    QCoro::Task<QList<catalog::CatalogCategory>> loadCategories(catalog::ContentType t) override {
        return real.loadCategories(t);
    }
    QCoro::Task<std::optional<QString>> categoryName(catalog::ContentType t,
                                                     std::optional<QString> c) override {
        return real.categoryName(t, c);
    }
    QCoro::Task<catalog::CatalogPage> loadCatalogPage(std::optional<QString> c, int o, QString q,
                                                      catalog::ContentType t) override {
        return real.loadCatalogPage(c, o, q, t);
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
    QCoro::Task<catalog::ContentDetails> loadContentDetails(catalog::CatalogItem i) override {
        return real.loadContentDetails(i);
    }

    QCoro::Task<QList<catalog::FavoriteEntry>> loadFavorites(catalog::ContentType t) override {
        return real.loadFavorites(t);
    }
    QCoro::Task<QList<catalog::CatalogItem>> loadFavoriteItems() override {
        return real.loadFavoriteItems();
    }
    QCoro::Task<bool> isFavorite(catalog::CatalogItem i) override { return real.isFavorite(i); }
    QCoro::Task<bool> toggleFavorite(catalog::CatalogItem i) override {
        return real.toggleFavorite(i);
    }
    QCoro::Task<std::optional<std::chrono::milliseconds>>
    loadResumePosition(catalog::CatalogItem i, std::optional<catalog::CatalogEpisode> e) override {
        return real.loadResumePosition(i, e);
    }
    QCoro::Task<void> savePlaybackProgress(catalog::CatalogItem i, std::chrono::milliseconds d,
                                           std::optional<catalog::CatalogEpisode> e,
                                           std::chrono::milliseconds p) override {
        return real.savePlaybackProgress(i, d, e, p);
    }
    QCoro::Task<void> clearPlaybackProgress(catalog::CatalogItem i) override {
        return real.clearPlaybackProgress(i);
    }
    QCoro::Task<std::optional<catalog::ContinueWatchingEntry>>
    loadSeriesProgress(catalog::CatalogItem s) override {
        return real.loadSeriesProgress(s);
    }

    QCoro::Task<QMap<QString, catalog::EpgProgram>>
    loadNowPlaying(QList<catalog::CatalogItem> i) override {
        return real.loadNowPlaying(i);
    }
    QCoro::Task<QList<catalog::EpgProgram>> loadChannelGuide(catalog::CatalogItem i) override {
        return real.loadChannelGuide(i);
    }
    bool canCatchup(const catalog::CatalogItem& i, const catalog::EpgProgram& p) const override {
        return real.canCatchup(i, p);
    }
    catalog::PlaybackSource resolveCatchupSource(const catalog::CatalogItem& i,
                                                 const catalog::EpgProgram& p) const override {
        return real.resolveCatchupSource(i, p);
    }

    QCoro::Task<catalog::PlaybackSource>
    resolvePlaybackSource(catalog::CatalogItem i,
                          std::optional<catalog::CatalogEpisode> e) override {
        return real.resolvePlaybackSource(i, e);
    }
    QCoro::Task<std::optional<catalog::CatalogEpisode>>
    findNextEpisode(catalog::CatalogItem s, catalog::CatalogEpisode e) override {
        return real.findNextEpisode(s, e);
    }
    QCoro::Task<void> rememberWorkingUserAgent(catalog::HeaderMap h) override {
        return real.rememberWorkingUserAgent(h);
    }

    catalog::CatalogService& real;
};

} // namespace vindrel::test

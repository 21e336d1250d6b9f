/*
 * Stands in for the catalog with no state behind it: nothing passed to a save, toggle or clear
 * call is kept, so a later load still gives the empty answer. QCoro tasks start running when
 * called, and these bodies never suspend, so each returned task is already finished and awaiting
 * it goes straight on. The playback side differs: asking for a source throws instead of giving an
 * empty one. A test that overrides one half of a pair, such as saving and loading progress, has to
 * override the other half too if the two should agree.
 */
#pragma once
// An open catalog that holds nothing: every list is empty, nothing is a
// favourite or has progress, no guide and nothing plays. A test derives from
// it and overrides the calls it records, holds or fails; it plays every role.
#include "catalog/service/catalog_roles.h"

#include <stdexcept>

namespace vindrel::test {

class NullCatalogRoles : public catalog::CatalogBrowsing,
                         public catalog::CatalogLibrary,
                         public catalog::CatalogGuide,
                         public catalog::PlaybackSources {
  public:
    QCoro::Task<QList<catalog::CatalogCategory>> loadCategories(catalog::ContentType) override {
        co_return {};
    }
    QCoro::Task<std::optional<QString>> categoryName(catalog::ContentType,
                                                     std::optional<QString>) override {
        co_return std::nullopt;
    }
    QCoro::Task<catalog::CatalogPage> loadCatalogPage(std::optional<QString>, int, QString,
                                                      catalog::ContentType) override {
        co_return {};
    }
    // The bare co_return is what makes this body a coroutine; without it the function would end
    // without returning a task.
    QCoro::Task<void> ensureSeriesEpisodes(catalog::CatalogItem) override { co_return; }
    QCoro::Task<QList<int>> loadSeasons(catalog::CatalogItem) override { co_return {}; }
    QCoro::Task<catalog::EpisodePage> loadEpisodePage(catalog::CatalogItem, int, int) override {
        co_return {};
    }
    QCoro::Task<catalog::ContentDetails> loadContentDetails(catalog::CatalogItem) override {
        co_return {};
    }

    QCoro::Task<QList<catalog::FavoriteEntry>> loadFavorites(catalog::ContentType) override {
        co_return {};
    }
    QCoro::Task<QList<catalog::CatalogItem>> loadFavoriteItems() override { co_return {}; }
    QCoro::Task<bool> isFavorite(catalog::CatalogItem) override { co_return false; }
    // Answers with the same false as isFavorite, whatever was toggled before.
    QCoro::Task<bool> toggleFavorite(catalog::CatalogItem) override { co_return false; }
    // No value means that no position is stored, which a caller can tell apart from a stored
    // position of 0 ms.
    QCoro::Task<std::optional<std::chrono::milliseconds>>
    loadResumePosition(catalog::CatalogItem, std::optional<catalog::CatalogEpisode>) override {
        co_return std::nullopt;
    }
    QCoro::Task<void> savePlaybackProgress(catalog::CatalogItem, std::chrono::milliseconds,
                                           std::optional<catalog::CatalogEpisode>,
                                           std::chrono::milliseconds) override {
        co_return;
    }
    QCoro::Task<void> clearPlaybackProgress(catalog::CatalogItem) override { co_return; }
    QCoro::Task<std::optional<catalog::ContinueWatchingEntry>>
    loadSeriesProgress(catalog::CatalogItem) override {
        co_return std::nullopt;
    }

    // The map is empty even when channels were asked for, so a lookup by key finds no entry rather
    // than a blank programme.
    QCoro::Task<QMap<QString, catalog::EpgProgram>>
    loadNowPlaying(QList<catalog::CatalogItem>) override {
        co_return {};
    }
    QCoro::Task<QList<catalog::EpgProgram>> loadChannelGuide(catalog::CatalogItem) override {
        co_return {};
    }
    bool canCatchup(const catalog::CatalogItem&, const catalog::EpgProgram&) const override {
        return false;
    }
    // Not a coroutine, so the exception leaves the call itself, before there is anything to await.
    // It pairs with canCatchup, which refuses every programme: a test that makes that return true
    // needs its own version of this as well.
    catalog::PlaybackSource resolveCatchupSource(const catalog::CatalogItem&,
                                                 const catalog::EpgProgram&) const override {
        throw std::runtime_error("catch-up is not available here");
    }

    QCoro::Task<catalog::PlaybackSource>
    resolvePlaybackSource(catalog::CatalogItem, std::optional<catalog::CatalogEpisode>) override {
        throw std::runtime_error("nothing plays here");
        // Never reached, but it makes the function a coroutine: the exception above is then stored
        // in the task and rethrown where the task is awaited. Without this line it would be thrown
        // at the call.
        co_return {};
    }
    QCoro::Task<std::optional<catalog::CatalogEpisode>>
    findNextEpisode(catalog::CatalogItem, catalog::CatalogEpisode) override {
        co_return std::nullopt;
    }
    QCoro::Task<void> rememberWorkingUserAgent(catalog::HeaderMap) override { co_return; }
};

} // namespace vindrel::test

/*
 * Each call is a coroutine that awaits the catalog service's call of the same name and hands on
 * its result, or its exception if it throws. Loading a series' progress is the exception: it reads
 * the continue-watching list from the service's database and searches it here. Nothing is cached,
 * so a repeated call asks the service again. A running task still uses this object's service
 * reference.
 */
#include "screens/section_catalog.h"

#include "catalog/service/catalog_service.h"

#include <QCoroFuture>

namespace vindrel::screens {

const QString& noActiveProviderText() {
    return catalog::kNoActiveProviderText;
}

using namespace catalog;

QCoro::Task<QList<CatalogCategory>> ServiceSectionCatalog::loadCategories(ContentType type) {
    co_return co_await service_.loadCategories(type);
}

QCoro::Task<QList<FavoriteEntry>> ServiceSectionCatalog::loadFavorites(ContentType type) {
    co_return co_await service_.loadFavorites(type);
}

QCoro::Task<CatalogPage> ServiceSectionCatalog::loadCatalogPage(std::optional<QString> categoryId,
                                                                int offset, QString query,
                                                                ContentType type) {
    // The arguments are the coroutine's own copies, so they last until the awaited call ends, even
    // if the caller's values are gone by then.
    co_return co_await service_.loadCatalogPage(categoryId, offset, query, type);
}

QCoro::Task<QMap<QString, EpgProgram>>
ServiceSectionCatalog::loadNowPlaying(QList<CatalogItem> items) {
    // The list is not read again here, so it is moved into the call instead of copied.
    co_return co_await service_.loadNowPlaying(std::move(items));
}

QCoro::Task<bool> ServiceSectionCatalog::toggleFavorite(CatalogItem item) {
    co_return co_await service_.toggleFavorite(item);
}

QCoro::Task<PlaybackSource>
ServiceSectionCatalog::resolvePlaybackSource(CatalogItem item,
                                             std::optional<CatalogEpisode> episode) {
    co_return co_await service_.resolvePlaybackSource(std::move(item), std::move(episode));
}

QCoro::Task<ContentDetails> ServiceSectionCatalog::loadContentDetails(CatalogItem item) {
    co_return co_await service_.loadContentDetails(std::move(item));
}

QCoro::Task<void> ServiceSectionCatalog::ensureSeriesEpisodes(CatalogItem series) {
    co_await service_.ensureSeriesEpisodes(std::move(series));
}

QCoro::Task<QList<int>> ServiceSectionCatalog::loadSeasons(CatalogItem series) {
    co_return co_await service_.loadSeasons(std::move(series));
}

QCoro::Task<EpisodePage> ServiceSectionCatalog::loadEpisodePage(CatalogItem series, int offset,
                                                                int season) {
    co_return co_await service_.loadEpisodePage(std::move(series), offset, season);
}

QCoro::Task<bool> ServiceSectionCatalog::isFavorite(CatalogItem item) {
    co_return co_await service_.isFavorite(item);
}

QCoro::Task<QList<CatalogItem>> ServiceSectionCatalog::loadFavoriteItems() {
    co_return co_await service_.loadFavoriteItems();
}

QCoro::Task<std::optional<QString>>
ServiceSectionCatalog::categoryName(ContentType type, std::optional<QString> categoryId) {
    co_return co_await service_.categoryName(type, categoryId);
}

QCoro::Task<void> ServiceSectionCatalog::clearPlaybackProgress(CatalogItem item) {
    co_await service_.clearPlaybackProgress(item);
}

QCoro::Task<std::optional<catalog::ContinueWatchingEntry>>
ServiceSectionCatalog::loadSeriesProgress(CatalogItem series) {
    // One progress row per series; a series just played is among the newest.
    QFuture<QList<catalog::ContinueWatchingEntry>> pending =
        service_.database().loadContinueWatching();
    // Suspends until the database answers; the entries then stay in this local list while the loop
    // reads them by reference.
    const QList<catalog::ContinueWatchingEntry> entries = co_await pending;
    for (const catalog::ContinueWatchingEntry& entry : entries)
        if (entry.item.content_type == series.content_type && entry.item.id == series.id)
            co_return entry;
    // An empty list and a list without this series both end here, as no progress rather than a
    // failure.
    co_return std::nullopt;
}

} // namespace vindrel::screens

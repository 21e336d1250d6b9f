// Guide and refresh rules: what plays now, one channel's guide, series episodes and
// movie details, fetched on demand and kept in the provider's file while fresh.
#include "catalog/service/catalog_service.h"

#include "catalog/core/catalog_logging.h"
#include "catalog/xmltv/guide_store.h"
#include "catalog/xmltv/xmltv_parser.h"
#include "catalog/xtream/xtream_client.h"
#include "common/detached_task.h"
#include "common/dropped_failure.h"
#include "common/errors.h"
#include "common/text.h"

#include <QCoroFuture>
#include <algorithm>

namespace vindrel::catalog {

using namespace std::chrono;

// The first field that is set decides, even when its value is unusable, and the result stays
// between 1 and 14. An archive of 30 days gives 14 and one of 3 gives 3. An archive of 0 gives the
// default 7 without a look at catchup_days.
int guideDays(const CatalogItem& item) {
    const std::optional<int> days =
        item.archive_duration_days ? item.archive_duration_days : item.catchup_days;
    if (days && *days > 0)
        return std::min(*days, 14);
    return 7;
}

namespace {
qint64 ms(milliseconds d) {
    return d.count();
}

// An in-flight entry is dropped only if it is still the one that finished.
template <class Map, class Ptr> void forgetIfSame(Map& map, const QString& id, const Ptr& entry) {
    // Entries are compared by pointer, not by id alone: a newer request may already sit under the
    // same id, and erasing that one would let a second fetch start beside it.
    auto it = map.find(id);
    if (it != map.end() && it.value() == entry)
        map.erase(it);
}

// State shared by the workers of one loadNowPlaying() call. It lives in that coroutine's frame,
// and the workers hold a plain pointer to it.
struct NowPlayingRun {
    QList<CatalogItem> pending;
    qsizetype cursor = 0;
    QMap<QString, EpgProgram> found;
};
} // namespace

// Fresh means asked recently, not answered well: runChannelGuide() stamps the time before it
// fetches, so a failed request counts too. The monotonic clock keeps a change of the system time
// from altering the age.
bool CatalogService::isGuideFresh(const CatalogItem& item) const {
    auto it = lastGuideFetch_.constFind(item.id);
    return it != lastGuideFetch_.constEnd() &&
           clock_.monotonicMs() - it.value() < ms(kChannelGuideInterval);
}

static QCoro::Task<void> nowPlayingWorker(CatalogService* service, NowPlayingRun* run) {
    while (run->cursor < run->pending.size()) {
        // The item is copied and the cursor moved on before the first wait, so no two workers take
        // the same channel.
        const CatalogItem item = run->pending.at(run->cursor++);
        const std::optional<EpgProgram> programme = co_await service->nowPlayingFor(item);
        if (programme)
            run->found.insert(item.id, *programme);
    }
}

QCoro::Task<QMap<QString, EpgProgram>> CatalogService::loadNowPlaying(QList<CatalogItem> items) {
    // A playlist provider gets the stored rows and nothing else. Only an Xtream one goes on to ask
    // channel by channel.
    const ProviderToken token = requireActiveSource();
    if (!std::holds_alternative<XtreamConfig>(*token))
        co_return co_await database_->loadNowRows(items, kM3uGuideFreshness);
    NowPlayingRun run;
    run.found = co_await database_->loadNowRows(items, kNowPlayingFreshness);
    const qint64 now = clock_.monotonicMs();
    for (const auto& item : items) {
        if (run.found.contains(item.id))
            continue;
        // A channel asked within kNowPlayingFreshness is left out even though it has no row.
        // Without this, channels with no guide would be requested again at each call.
        auto last = lastNowPlaying_.constFind(item.id);
        if (last == lastNowPlaying_.constEnd() || now - last.value() >= ms(kNowPlayingFreshness))
            run.pending.append(item);
    }
    std::vector<QCoro::Task<void>> workers;
    // Never more workers than channels: with 2 pending, at most 2 start, and with none the loops
    // below do nothing.
    const int count = int(std::min<qsizetype>(run.pending.size(), kNowPlayingWorkers));
    workers.reserve(std::size_t(count));
    // A QCoro task starts running when it is called, so the workers overlap from here on. The loop
    // below only waits for them to end.
    for (int i = 0; i < count; ++i)
        workers.push_back(nowPlayingWorker(this, &run));
    for (auto& worker : workers)
        co_await std::move(worker);
    co_return run.found;
}

// Callers that ask for the same channel at once share one request. The first starts it, and the
// others find it in nowPlayingRequests_ and wait on the same future.
QCoro::Task<std::optional<EpgProgram>> CatalogService::nowPlayingFor(CatalogItem item) {
    std::shared_ptr<SharedRequest<std::optional<EpgProgram>>> request =
        nowPlayingRequests_.value(item.id);
    if (!request) {
        request = std::make_shared<SharedRequest<std::optional<EpgProgram>>>();
        // Inserted before the run starts: the run may finish without ever waiting, for example
        // with no client, and must then find its own entry to remove. Inserted afterwards, a
        // finished request would stay in the map.
        nowPlayingRequests_.insert(item.id, request);
        startDetached(runNowPlaying(item, active_, request), lcCatalog(),
                      QStringLiteral("now playing"));
    }
    QFuture<void> done = request->done;
    co_await done;
    // The local pointer keeps the request alive here, since the run has removed it from the map by
    // now.
    co_return request->take();
}

// Every failure in the fetch or the store ends as an empty result, so those who wait get no
// programme rather than an error.
QCoro::Task<void>
CatalogService::runNowPlaying(CatalogItem item, ProviderToken token,
                              std::shared_ptr<SharedRequest<std::optional<EpgProgram>>> request) {
    std::optional<EpgProgram> result;
    // Stamped before the fetch, so a failed or empty answer also holds off the next attempt for
    // kNowPlayingFreshness.
    lastNowPlaying_.insert(item.id, clock_.monotonicMs());
    try {
        // This copy keeps the client alive across the wait, even if xtream_ is replaced meanwhile.
        std::shared_ptr<XtreamClient> client = xtream_;
        if (!client)
            throw StateError(kXtreamNotActiveText);
        QList<EpgProgram> programmes = co_await client->fetchShortEpg(item.id);
        // The provider may have changed during the fetch. Its programmes are then dropped, so they
        // do not reach the guide of the new one.
        if (token && token == active_ && !programmes.isEmpty()) {
            co_await storeXtreamGuide(programmes, token);
            // Only what plays now: a provider may list programmes long over.
            const QDateTime now = clock_.now();
            // The start counts and the end does not: at 21:00 a programme from 20:00 to 21:00 is
            // over and the one that starts at 21:00 matches. Rows without both times are passed
            // over.
            for (const EpgProgram& programme : std::as_const(programmes))
                if (programme.start && programme.end && *programme.start <= now &&
                    now < *programme.end) {
                    result = programme;
                    break;
                }
        }
    } catch (...) {
        // No programme: a tile simply shows none.
        logDroppedFailure(lcCatalog(), "now playing");
    }
    // The entry goes before finish() wakes the waiters, so a new call from one of them starts a
    // new request instead of joining this one. The value is set first because they read it once
    // woken.
    forgetIfSame(nowPlayingRequests_, item.id, request);
    request->value = result;
    request->finish();
}

QCoro::Task<void> CatalogService::storeXtreamGuide(QList<EpgProgram> programmes,
                                                   ProviderToken token) {
    co_await storeEpgPrograms(*database_, programmes, clock_);
    // Xtream rows come one channel at a time and would pile up: drop, now and then, the
    // ones no guide can show any more.
    const qint64 now = clock_.monotonicMs();
    // Rows are stored at every call, but the purge runs at most once per interval. The first call
    // always gets past this test, as no purge is recorded yet.
    if (lastGuidePurge_ && now - *lastGuidePurge_ < ms(kXtreamGuidePurgeInterval))
        co_return;
    // Recorded before the purge is awaited, so another channel stored in the meantime returns
    // above instead of starting a second purge.
    lastGuidePurge_ = now;
    expectActiveSource(token);
    // The window is cut on wall time because programmes carry real dates. The monotonic clock
    // above only spaces the purges.
    const QDateTime wall = clock_.now();
    const GuideWindow window = GuideWindow::fromTimes(wall.addMSecs(-ms(kXtreamGuidePurgeBack)),
                                                      wall.addMSecs(ms(kXtreamGuidePurgeAhead)));
    co_await purgeEpg(*database_, window);
}

QCoro::Task<QList<EpgProgram>> CatalogService::loadChannelGuide(CatalogItem item) {
    const int days = guideDays(item);
    const QList<EpgProgram> local =
        co_await database_->loadChannelGuide(item, days, kChannelGuideInterval);
    // From here to the insert below, the path that starts a fetch never waits. Two callers
    // therefore cannot both find the map empty and start one each; a co_await added in between
    // would break that.
    if (auto shared = guideRequests_.value(item.id)) {
        QFuture<void> done = shared->done;
        co_await done;
        co_return shared->take();
    }
    if (isGuideFresh(item)) {
        // The last request may have kept older rows on show (it failed, or found nothing
        // new): show those again rather than an empty guide.
        if (local.isEmpty())
            co_return co_await database_->loadChannelGuide(item, days, kM3uGuideFreshness);
        co_return local;
    }
    const ProviderToken token = requireActiveSource();
    // Stored rows are enough for a playlist provider. An Xtream channel is fetched again even when
    // it has some, once its last request is no longer fresh.
    if (!std::holds_alternative<XtreamConfig>(*token) && !local.isEmpty())
        co_return local;
    auto request = std::make_shared<SharedRequest<QList<EpgProgram>>>();
    guideRequests_.insert(item.id, request);
    startDetached(runChannelGuide(item, days, token, request), lcCatalog(),
                  QStringLiteral("channel guide"));
    QFuture<void> done = request->done;
    co_await done;
    co_return request->take();
}

// Failures take two ways. A failed Xtream fetch is logged and the stored rows answer instead,
// while a failed guide import or database read is kept and handed to the request.
QCoro::Task<void>
CatalogService::runChannelGuide(CatalogItem item, int days, ProviderToken token,
                                std::shared_ptr<SharedRequest<QList<EpgProgram>>> request) {
    lastGuideFetch_.insert(item.id, clock_.monotonicMs());
    // Left unset by a failed fetch, an empty table or a playlist provider. The common read further
    // down then fills it.
    std::optional<QList<EpgProgram>> fetched;
    std::exception_ptr failure;
    try {
        if (std::holds_alternative<XtreamConfig>(*token)) {
            try {
                std::shared_ptr<XtreamClient> client = xtream_;
                if (!client)
                    throw StateError(kXtreamNotActiveText);
                QList<EpgProgram> programmes = co_await client->fetchEpgTable(item.id);
                expectActiveSource(token);
                if (!programmes.isEmpty()) {
                    co_await storeXtreamGuide(programmes, token);
                    // Read back from the database rather than returned as received, so the answer
                    // is limited to the same days as a guide that was already stored.
                    fetched = co_await database_->loadChannelGuide(item, days, kM3uGuideFreshness);
                }
            } catch (...) {
                // The stored rows are shown instead.
                logDroppedFailure(lcCatalog(), "channel guide fetch");
            }
        } else {
            const auto synced = co_await database_->readSetting(kEpgSyncedAtKey);
            const auto syncedAt = synced ? parseSettingTime(*synced) : std::nullopt;
            // A missing or unreadable time counts as stale. The time is a stored setting on the
            // wall clock, so the age still holds after a restart.
            const bool stale =
                !syncedAt || syncedAt->msecsTo(clock_.now()) >=
                                 duration_cast<milliseconds>(kM3uGuideReimport).count();
            if (stale) {
                const auto url = co_await database_->readSetting(kEpgUrlKey);
                // With no guide address, or a blank one, nothing is imported and the stored rows
                // answer.
                if (url && !trimText(*url).isEmpty())
                    co_await importGuide(*url, ProgressListener(), token);
            }
        }
        if (!fetched)
            fetched = co_await database_->loadChannelGuide(item, days, kM3uGuideFreshness);
    } catch (...) {
        failure = std::current_exception();
    }
    // As in runNowPlaying(), the entry is removed and the outcome set before finish() wakes the
    // waiters.
    forgetIfSame(guideRequests_, item.id, request);
    request->failure = failure;
    request->value = fetched;
    request->finish();
}

// Seasons, episode pages and the next episode all pass through here, so a screen that asks for
// several at once causes one refresh per series.
QCoro::Task<void> CatalogService::ensureSeriesEpisodes(CatalogItem series) {
    std::shared_ptr<SharedRequest<void>> request = seriesRefreshes_.value(series.id);
    if (!request) {
        request = std::make_shared<SharedRequest<void>>();
        seriesRefreshes_.insert(series.id, request);
        startDetached(runSeriesRefresh(series, request), lcCatalog(),
                      QStringLiteral("series refresh"));
    }
    QFuture<void> done = request->done;
    co_await done;
    request->take();
}

QCoro::Task<void> CatalogService::runSeriesRefresh(CatalogItem series,
                                                   std::shared_ptr<SharedRequest<void>> request) {
    std::exception_ptr failure;
    try {
        co_await refreshSeriesEpisodes(series);
    } catch (...) {
        failure = std::current_exception();
    }
    forgetIfSame(seriesRefreshes_, series.id, request);
    request->failure = failure;
    request->finish();
}

QCoro::Task<void> CatalogService::refreshSeriesEpisodes(CatalogItem series) {
    const std::optional<QDateTime> saved = co_await database_->episodesSavedAt(series.id);
    // Episodes saved within kSeriesRefreshInterval are used as they are, with no request to the
    // provider.
    if (saved &&
        saved->msecsTo(clock_.now()) < duration_cast<milliseconds>(kSeriesRefreshInterval).count())
        co_return;
    const ProviderToken token = requireActiveSource();
    if (!std::holds_alternative<XtreamConfig>(*token))
        co_return;
    std::exception_ptr failure;
    try {
        std::shared_ptr<XtreamClient> client = xtream_;
        if (!client)
            throw StateError(kXtreamNotActiveText);
        QList<CatalogEpisode> episodes = co_await client->fetchSeriesEpisodes(series.id);
        // An empty answer never replaces saved episodes; it is written only when nothing was saved
        // before. An answer that arrives after a change of provider is dropped.
        if (token == active_ && (!episodes.isEmpty() || !saved))
            co_await database_->replaceEpisodes(series.id, episodes);
    } catch (...) {
        failure = std::current_exception();
    }
    // With episodes stored before, a failed refresh keeps showing them.
    if (failure && !saved)
        std::rethrow_exception(failure);
    if (failure)
        logDroppedFailure(lcCatalog(), "series episodes refresh", failure);
}

QCoro::Task<QList<int>> CatalogService::loadSeasons(CatalogItem series) {
    // The refresh comes first, so the seasons are read from rows it may just have written.
    co_await ensureSeriesEpisodes(series);
    co_return co_await database_->loadSeasons(series.id);
}

QCoro::Task<EpisodePage> CatalogService::loadEpisodePage(CatalogItem series, int offset,
                                                         int season) {
    co_await ensureSeriesEpisodes(series);
    co_return co_await database_->loadEpisodePage(series.id, offset, season);
}

QCoro::Task<std::optional<CatalogEpisode>> CatalogService::findNextEpisode(CatalogItem series,
                                                                           CatalogEpisode episode) {
    co_await ensureSeriesEpisodes(series);
    co_return co_await database_->findNextEpisode(series.id, episode.id);
}

// Type and id must both match, so a film with the same id as the series is not taken for it. With
// no match the result is empty.
QCoro::Task<std::optional<ContinueWatchingEntry>>
CatalogService::loadSeriesProgress(CatalogItem series) {
    // One progress row per series; a series just played is among the newest.
    QFuture<QList<ContinueWatchingEntry>> pending = database_->loadContinueWatching();
    const QList<ContinueWatchingEntry> entries = co_await pending;
    for (const ContinueWatchingEntry& entry : entries)
        if (entry.item.content_type == series.content_type && entry.item.id == series.id)
            co_return entry;
    co_return std::nullopt;
}

QCoro::Task<ContentDetails> CatalogService::loadContentDetails(CatalogItem item) {
    ContentDetails details;
    details.description = item.description;
    details.rating = item.rating;
    details.duration = item.runtime;
    if (item.content_type != ContentType::vod || !isXtream())
        co_return details;
    try {
        std::shared_ptr<XtreamClient> client = xtream_;
        if (client) {
            // A fetched answer replaces the entry's details as a whole; the two are not merged
            // field by field.
            const std::optional<ContentDetails> fetched =
                co_await fetchMovieDetails(*client, item.id);
            if (fetched)
                details = *fetched;
        }
    } catch (...) {
        // The entry's own details are shown.
        logDroppedFailure(lcCatalog(), "movie details");
    }
    co_return details;
}

} // namespace vindrel::catalog

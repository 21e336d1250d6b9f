/*
 * Runs a playlist import as one coroutine that takes parsed batches from a background worker's
 * channel and queues their rows for writing, so that parsing and database work overlap. The
 * staging tables are emptied first and promoted only after the channel has run dry and the queued
 * writes have been awaited. An exception in a batch or a write skips the promotion, cancels the
 * worker and still passes through the code that ends bulk writing.
 */
#include "catalog/m3u/m3u_import.h"

#include "catalog/database/bulk_write_settings.h"
#include "catalog/m3u/m3u_client.h"
#include "common/translation.h"

#include <QCoroFuture>
#include <deque>

namespace vindrel::catalog {

namespace {

// Staging writes queued on the database thread but not yet awaited: one more keeps it
// busy while the worker prepares the next rows (each write holds tens of MB of rows).
constexpr std::size_t kWritesInFlight = 1;

QString downloadingText() {
    return translate(QStringLiteral("Descargando la lista M3U"));
}

QString countText(qsizetype count) {
    TranslateParams params;
    params.append({QStringLiteral("count"), QVariant::fromValue(qint64(count))});
    return translate(QStringLiteral("Lista M3U: {count} elementos"), params);
}

// Stops the worker when the import ends early, whatever the reason.
struct CancelOnExit {
    std::shared_ptr<M3uStagingChannel> channel;
    ~CancelOnExit() {
        if (channel)
            channel->cancel();
    }
};

// The by-value parameters live in the coroutine frame and so survive each suspension; database and
// pool are only referenced and must outlive the task.
QCoro::Task<M3uImportResult> importSteps(CatalogDatabase& database, M3uConfig config,
                                         ImportProgress progress,
                                         ProviderStillActive expectActiveSource, WorkerPool& pool) {
    for (const ContentType type : kContentTypes)
        co_await database.clearStaging(type);
    reportImportProgress(progress, downloadingText(), 0.1);

    // Copied out here because the next statement moves config into the worker.
    const std::optional<QString> configuredGuide = config.epgUrl;
    CancelOnExit guard{streamStagingBatchesInBackground(std::move(config), pool)};
    std::deque<QFuture<void>> writes;
    M3uImportResult result;
    std::optional<QString> headerGuide;

    while (true) {
        M3uStagingChannel::Taking taking = guard.channel->take();
        std::optional<M3uStagingBatch> batch = co_await taking;
        if (!batch)
            break;
        // The first header that names a guide wins; guides in later batches are ignored.
        if (batch->guideUrl && !headerGuide)
            headerGuide = batch->guideUrl;
        result.entries = batch->entriesSoFar;
        // Every 500 entries of a type, as if each were written on its own.
        if (!batch->reports.empty() || !batch->rows.isEmpty())
            expectStillActive(expectActiveSource);
        if (!batch->rows.isEmpty())
            writes.push_back(database.writeStagingRows(std::move(batch->rows)));
        for (const qsizetype count : batch->reports)
            reportImportProgress(progress, countText(count), std::nullopt);
        // With a limit of 1, a second queued write makes the size 2 and the loop waits for the
        // oldest, which bounds the rows held in memory.
        if (writes.size() > kWritesInFlight) {
            co_await writes.front();
            writes.pop_front();
        }
    }
    // A failed write is rethrown here at the latest, before a partly filled staging area could be
    // promoted.
    while (!writes.empty()) {
        co_await writes.front();
        writes.pop_front();
    }

    // Checked again because the awaits above gave other code time to run since the last batch's
    // check.
    expectStillActive(expectActiveSource);
    co_await database.promoteStaging();

    result.guideUrl = headerGuide ? headerGuide : configuredGuide;
    co_await database.writeEpgUrl(result.guideUrl);
    co_return result;
}

} // namespace

CatalogProgress m3uReadyProgress(qsizetype entries) {
    TranslateParams params;
    params.append({QStringLiteral("count"), QVariant::fromValue(qint64(entries))});
    return CatalogProgress{
        translate(QStringLiteral("Lista M3U preparada ({count} elementos)"), params), 0.95};
}

QCoro::Task<M3uImportResult> importM3uPlaylist(CatalogDatabase& database, M3uConfig config,
                                               ImportProgress progress,
                                               ProviderStillActive expectActiveSource,
                                               WorkerPool& pool) {
    const BulkWriteSettings previous =
        co_await beginBulkWrites(database, kPlaylistBulkCacheKiB, BulkTempStorage::files);
    std::optional<M3uImportResult> result;
    // A catch block may not contain co_await, so the exception is stored, bulk writing is ended on
    // both paths, and only then is it rethrown.
    std::exception_ptr failure;
    try {
        result = co_await importSteps(database, std::move(config), std::move(progress),
                                      std::move(expectActiveSource), pool);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await endBulkWrites(database, previous);
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*result);
}

} // namespace vindrel::catalog

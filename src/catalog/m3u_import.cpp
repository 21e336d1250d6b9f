/*
 * Streams an M3U playlist into the catalog database without holding it whole. A background worker
 * delivers parsed pieces through a channel, and the coroutine sorts their entries into one buffer
 * per content type and queues full batches as staging writes. Staging is promoted only after every
 * queued write has been awaited, so an import that throws earlier never reaches promotion.
 */
#include "catalog/m3u_import.h"

#include "catalog/m3u_client.h"
#include "common/translation.h"

#include <QCoroFuture>
#include <QSet>
#include <array>
#include <deque>

namespace vindrel::catalog {

namespace {

// Staging writes queued on the database thread but not yet awaited: a few keep it busy
// while this thread prepares the next batch.
constexpr std::size_t kWritesInFlight = 3;

struct TypeBuffer {
    // Kept when a batch is taken, so a category is staged once per import and not once per batch.
    QSet<QString> metCategories;
    QList<CatalogCategory> categories;
    QList<CatalogItem> items;
};

std::size_t slot(ContentType type) { return std::size_t(type); }

// Leaves the buffer's list empty and ready to refill while the write works on the batch.
template <class T> QList<T> take(QList<T>& list) { return std::exchange(list, QList<T>()); }

// The category is appended before its first item, so it travels in the same batch as that item.
void remember(TypeBuffer& buffer, const M3uEntry& entry) {
    QString id = m3uCategoryId(entry.group);
    if (!buffer.metCategories.contains(id)) {
        buffer.metCategories.insert(id);
        CatalogCategory category;
        category.id = std::move(id);
        category.name = entry.group;
        buffer.categories.append(std::move(category));
    }
    buffer.items.append(catalogItemFromM3u(entry));
}

QString downloadingText() { return translate(QStringLiteral("Descargando la lista M3U")); }

QString countText(qsizetype count) {
    TranslateParams params;
    params.append({QStringLiteral("count"), QVariant::fromValue(qint64(count))});
    return translate(QStringLiteral("Lista M3U: {count} elementos"), params);
}

// Stops the worker when the import ends early, whatever the reason.
struct CancelOnExit {
    std::shared_ptr<PlaylistChannel> channel;
    ~CancelOnExit() {
        if (channel)
            channel->cancel();
    }
};

} // namespace

// Stops at 0.95 because the synchronisation reports 1.0 itself, after marking the catalog
// complete.
CatalogProgress m3uReadyProgress(qsizetype entries) {
    TranslateParams params;
    params.append({QStringLiteral("count"), QVariant::fromValue(qint64(entries))});
    return CatalogProgress{translate(QStringLiteral("Lista M3U preparada ({count} elementos)"), params), 0.95};
}

QCoro::Task<M3uImportResult> importM3uPlaylist(CatalogDatabase& database, M3uConfig config,
                                               ImportProgress progress,
                                               ProviderStillActive expectActiveSource,
                                               WorkerPool& pool) {
    for (const ContentType type : kContentTypes)
        co_await database.clearStaging(type);

    std::array<TypeBuffer, 3> buffers;
    std::deque<QFuture<void>> writes;
    reportImportProgress(progress, downloadingText(), 0.1);

    // Copied first, since the next statement moves config away.
    const std::optional<QString> configuredGuide = config.epgUrl;
    CancelOnExit guard{streamPlaylistInBackground(std::move(config), pool)};
    M3uImportResult result;
    std::optional<QString> headerGuide;

    while (std::optional<PlaylistPiece> piece = co_await guard.channel->next()) {
        // The first guide address met wins; those in later pieces are ignored.
        if (piece->guideUrl && !headerGuide)
            headerGuide = piece->guideUrl;
        for (const M3uEntry& entry : piece->entries) {
            TypeBuffer& buffer = buffers[slot(entry.type)];
            remember(buffer, entry);
            ++result.entries;
            if (buffer.items.size() < kStagingBatchItems)
                continue;
            // The provider may have changed during a wait, so this is checked before each batch is
            // queued.
            expectStillActive(expectActiveSource);
            writes.push_back(database.writeStaging(entry.type, take(buffer.categories),
                                                   take(buffer.items)));
            reportImportProgress(progress, countText(result.entries), std::nullopt);
            // With three writes pending, a fourth makes the size 4, so the oldest is awaited and
            // three remain.
            if (writes.size() > kWritesInFlight) {
                co_await writes.front();
                writes.pop_front();
            }
        }
    }

    // Queues the remainders smaller than a batch; a type whose last entry filled a batch has
    // nothing left and is skipped.
    for (const ContentType type : kContentTypes) {
        TypeBuffer& buffer = buffers[slot(type)];
        if (buffer.categories.isEmpty() && buffer.items.isEmpty())
            continue;
        expectStillActive(expectActiveSource);
        writes.push_back(database.writeStaging(type, take(buffer.categories),
                                               take(buffer.items)));
    }
    while (!writes.empty()) {
        co_await writes.front();
        writes.pop_front();
    }

    // Draining the writes waited again, so the provider is checked once more before promotion.
    expectStillActive(expectActiveSource);
    co_await database.promoteStaging();

    // The playlist's own guide takes precedence over the configured one; with neither, an empty
    // optional is passed on.
    result.guideUrl = headerGuide ? headerGuide : configuredGuide;
    co_await database.writeEpgUrl(result.guideUrl);
    co_return result;
}

} // namespace vindrel::catalog

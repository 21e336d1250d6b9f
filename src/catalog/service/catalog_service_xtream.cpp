// The Xtream Codes side of the catalog service: client, account check, catalog import,
// stream and timeshift URLs.
#include "catalog/service/catalog_service.h"

#include "catalog/core/catalog_limits.h"
#include "catalog/core/catalog_logging.h"
#include "catalog/xtream/xtream_client.h"
#include "common/dropped_failure.h"
#include "common/errors.h"
#include "common/translation.h"

#include <QCoroFuture>
#include <deque>
#include <exception>

namespace vindrel::catalog {

namespace {
QString contentName(ContentType type) {
    switch (type) {
    case ContentType::live:
        return translate(QStringLiteral("canales de TV en directo"));
    case ContentType::vod:
        return translate(QStringLiteral("películas"));
    case ContentType::series:
        break;
    }
    return translate(QStringLiteral("series"));
}
QString downloadingText(ContentType type) {
    return translate(QStringLiteral("Descargando {content}"), {{"content", contentName(type)}});
}
QString readyText(ContentType type, qsizetype count) {
    return translate(QStringLiteral("{content} listo ({count} elementos)"),
                     {{"content", contentName(type)}, {"count", qint64(count)}});
}
} // namespace

std::shared_ptr<XtreamClient> createXtreamClient(const XtreamConfig& config) {
    return std::make_shared<XtreamClient>(config);
}

void closeXtreamClient(XtreamClient& client) {
    client.close();
}

namespace {
// Slices of a list queued on the database thread and not yet awaited: the next slice is
// queued while one is written, so the database does not wait for the UI thread to come
// round between two slices of 500.
constexpr std::size_t kXtreamWritesInFlight = 2;
} // namespace

QCoro::Task<bool> CatalogService::checkXtreamCredentials() {
    // Keep the client alive across the wait even if the provider is reset meanwhile.
    std::shared_ptr<XtreamClient> client = xtream_;
    if (!client)
        throw StateError(kXtreamNotActiveText);
    co_return co_await client->checkCredentials();
}

QCoro::Task<void> CatalogService::importXtream(ProgressListener listener, ProviderToken token) {
    const XtreamConfig config = std::get<XtreamConfig>(*token);
    std::shared_ptr<XtreamClient> client = xtream_;
    if (!client)
        throw StateError(kXtreamNotActiveText);
    int j = 0;
    qsizetype entries = 0;
    const qsizetype maxEntries = catalogLimits().catalogEntries;
    for (ContentType type : kContentTypes) {
        reportProgress(listener, downloadingText(type), j / 3.0);
        co_await database_->clearStaging(type);
        // The list downloads and decodes on a worker with its own client while the
        // categories come here; its entries arrive in slices, written as they come, so
        // the whole list is never held.
        XtreamListStream stream =
            streamStreamsInBackground(config, type, XtreamLimits(), kXtreamStagingSlice);
        std::exception_ptr failure;
        qsizetype count = 0;
        // Writes run in the order they were queued: a later step (a restart's clearing,
        // the promotion) always follows them, and each one's failure is awaited below.
        std::deque<QFuture<void>> writes;
        try {
            const QList<CatalogCategory> categories = co_await client->fetchCategories(type);
            expectActiveSource(token);
            co_await database_->writeStaging(type, categories, QList<CatalogItem>());
            while (std::optional<XtreamItemBatch> batch = co_await stream.channel->next()) {
                if (batch->restart) {
                    // The list is read again from its start: so is its staging.
                    while (!writes.empty()) {
                        co_await writes.front();
                        writes.pop_front();
                    }
                    expectActiveSource(token);
                    co_await database_->clearStaging(type);
                    co_await database_->writeStaging(type, categories, QList<CatalogItem>());
                    count = 0;
                    continue;
                }
                count = batch->entriesSoFar;
                if (entries + count > maxEntries)
                    throw UserFacingError(catalogTooLargeText());
                expectActiveSource(token);
                writes.push_back(database_->writeStaging(type, QList<CatalogCategory>(),
                                                         std::move(batch->items)));
                while (writes.size() > kXtreamWritesInFlight) {
                    co_await writes.front();
                    writes.pop_front();
                }
            }
            while (!writes.empty()) {
                co_await writes.front();
                writes.pop_front();
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            // The worker must end before the import does: left running, it outlives its
            // caller and can hold a closing program for its whole time limit.
            stream.channel->cancel();
            try {
                co_await stream.done;
            } catch (...) {
                logDroppedFailure(lcCatalog(), "waiting for the stream list of a failed import");
            }
            // Slices queued before the failure still land in staging; nothing promotes them.
            while (!writes.empty()) {
                try {
                    co_await writes.front();
                } catch (...) {
                    logDroppedFailure(lcCatalog(), "staging write of a failed import");
                }
                writes.pop_front();
            }
            std::rethrow_exception(failure);
        }
        co_await stream.done;
        entries += count;
        ++j;
        reportProgress(listener, readyText(type, count), j / 3.0);
    }
    expectActiveSource(token);
    // Live, movies and series all empty while a catalog exists: a broken backend is far
    // likelier than a provider with nothing left, so the catalog is kept, as an empty
    // playlist is refused.
    if (entries == 0 && co_await database_->hasCatalog()) {
        expectActiveSource(token);
        throw UserFacingError(translate(
            QStringLiteral("Tu proveedor no está disponible ahora mismo. Inténtalo más tarde.")));
    }
    co_await database_->promoteStaging();
}

QUrl CatalogService::xtreamStreamUrl(const QString& kind, qint64 id,
                                     const QString& extension) const {
    return requireXtreamClient().streamUrl(kind, id, extension);
}

QUrl CatalogService::xtreamCatchupUrl(const CatalogItem& item, const EpgProgram& programme) const {
    return requireXtreamClient().buildCatchupUrl(item, programme);
}

} // namespace vindrel::catalog

// The Xtream Codes side of the catalog service: client, account check, catalog import,
// stream and timeshift URLs.
#include "catalog/service/catalog_service.h"

#include "catalog/xtream/xtream_client.h"
#include "common/dropped_failure.h"
#include "common/errors.h"
#include "common/logging.h"
#include "common/translation.h"

#include <QCoroFuture>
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
    for (ContentType type : kContentTypes) {
        reportProgress(listener, downloadingText(type), j / 3.0);
        co_await database_->clearStaging(type);
        // The list downloads on a worker with its own client while the categories come here.
        QFuture<QList<CatalogItem>> streams = fetchStreamsInBackground(config, type);
        QList<CatalogCategory> categories;
        std::exception_ptr categoriesFailure;
        try {
            categories = co_await client->fetchCategories(type);
        } catch (...) {
            categoriesFailure = std::current_exception();
        }
        if (categoriesFailure) {
            // The worker's download must end before the import does: left running, it
            // outlives its caller and can hold a closing program for its whole time limit.
            try {
                co_await streams;
            } catch (...) {
                logDroppedFailure(lcCatalog(), "waiting for the stream list of a failed import");
            }
            std::rethrow_exception(categoriesFailure);
        }
        const QList<CatalogItem> items = co_await streams;
        entries += items.size();
        expectActiveSource(token);
        co_await database_->writeStaging(type, categories, QList<CatalogItem>());
        for (qsizetype from = 0; from < items.size(); from += kXtreamStagingSlice) {
            expectActiveSource(token);
            co_await database_->writeStaging(type, QList<CatalogCategory>(),
                                             items.mid(from, kXtreamStagingSlice));
        }
        ++j;
        reportProgress(listener, readyText(type, items.size()), j / 3.0);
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

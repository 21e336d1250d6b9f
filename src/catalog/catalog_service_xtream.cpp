// The Xtream Codes side of the catalog service: client, account check and catalog import.
#include "catalog/catalog_service.h"

#include "catalog/xtream_client.h"
#include "common/errors.h"
#include "common/translation.h"

#include <QCoroFuture>

namespace vindrel::catalog {

// The service header only declares XtreamClient, so the client is created and closed through
// functions in a file that knows the full type.
std::shared_ptr<XtreamClient> createXtreamClient(const XtreamConfig& config) {
    return std::make_shared<XtreamClient>(config);
}

void closeXtreamClient(XtreamClient& client) {
    client.close();
}

namespace {

// Texts built outside coroutine bodies (GCC 12 cannot compile QStringLiteral inside them).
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
    return translate(QStringLiteral("Descargando {content}"),
                     {{QStringLiteral("content"), contentName(type)}});
}

QString readyText(ContentType type, qsizetype count) {
    return translate(
        QStringLiteral("{content} listo ({count} elementos)"),
        {{QStringLiteral("content"), contentName(type)}, {QStringLiteral("count"), qint64(count)}});
}

constexpr qsizetype kStagingSlice = 500;

} // namespace

QCoro::Task<bool> CatalogService::checkXtreamCredentials() {
    return requireXtreamClient().checkCredentials();
}

// Fills staging one content type after another and promotes only when all three are in, so a
// failed download or a provider change leaves the browsing tables untouched. Staging rows left by
// a broken import do no harm to the next one, which clears each type before filling it.
QCoro::Task<void> CatalogService::importXtream(ProgressListener listener, ProviderToken token) {
    const XtreamConfig config = std::get<XtreamConfig>(*token);
    requireXtreamClient();
    // Held for the whole import: a provider change resets the service's pointer meanwhile.
    const std::shared_ptr<XtreamClient> client = xtream_;
    // Counts finished types: progress goes 0, 1/3, 2/3, 1. Dividing by 3.0 keeps the fraction,
    // which integer division would drop.
    int j = 0;
    for (ContentType type : kContentTypes) {
        reportProgress(listener, downloadingText(type), j / 3.0);
        co_await database_->clearStaging(type);
        // Categories here, the stream list at the same time on a worker with its own client.
        QFuture<QList<CatalogItem>> streams = fetchStreamsInBackground(config, type);
        const QList<CatalogCategory> categories = co_await client->fetchCategories(type);
        const QList<CatalogItem> items = co_await streams;
        // The provider may have changed during the downloads, and database_ would then no longer
        // belong to these rows.
        expectActiveSource(token);
        co_await database_->writeStaging(type, categories, QList<CatalogItem>());
        // With 1200 items the slices start at 0, 500 and 1000, and mid shortens the last to 200.
        // An empty list writes nothing.
        for (qsizetype at = 0; at < items.size(); at += kStagingSlice) {
            // Checked in every round, because each awaited write lets other work on the event loop
            // run, including a provider change.
            expectActiveSource(token);
            co_await database_->writeStaging(type, QList<CatalogCategory>(),
                                             items.mid(at, kStagingSlice));
        }
        ++j;
        reportProgress(listener, readyText(type, items.size()), j / 3.0);
    }
    // The last write was also a wait, so the token is checked once more before the browsing tables
    // are replaced.
    expectActiveSource(token);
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

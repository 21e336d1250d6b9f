// The Xtream Codes side of the catalog service: client, account check and catalog import.
#include "catalog/catalog_service.h"

#include "common/errors.h"

namespace vindrel::catalog {

class XtreamClient {};

std::shared_ptr<XtreamClient> createXtreamClient(const XtreamConfig&) {
    return std::make_shared<XtreamClient>();
}

void closeXtreamClient(XtreamClient&) {}

QCoro::Task<bool> CatalogService::checkXtreamCredentials() {
    throw StateError(kXtreamNotActiveText);
    co_return false;
}

QCoro::Task<void> CatalogService::importXtream(ProgressListener, ProviderToken) {
    throw StateError(kXtreamNotActiveText);
    co_return;
}

} // namespace vindrel::catalog

namespace vindrel::catalog {

QUrl CatalogService::xtreamStreamUrl(const QString&, qint64, const QString&) const {
    requireXtreamClient();
    return {};
}

QUrl CatalogService::xtreamCatchupUrl(const CatalogItem&, const EpgProgram&) const {
    requireXtreamClient();
    return {};
}

} // namespace vindrel::catalog

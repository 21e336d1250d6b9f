#include "shell/catalog_service_session.h"

namespace vindrel::shell {

CatalogServiceSession::CatalogServiceSession(platform::SecureStore& store, QString databaseFolder,
                                             const Clock& clock)
    : providers_(store),
      service_(std::make_unique<catalog::CatalogService>(std::move(databaseFolder), clock)) {}

QCoro::Task<QList<catalog::SavedProvider>> CatalogServiceSession::loadProviders(QString profileId) {
    co_return co_await providers_.loadAll(std::move(profileId));
}

QCoro::Task<std::optional<catalog::SavedProvider>>
CatalogServiceSession::loadActiveProvider(QString profileId) {
    co_return co_await providers_.loadActive(std::move(profileId));
}

QCoro::Task<void> CatalogServiceSession::activateProvider(catalog::ProviderConfig config,
                                                          QString profileId) {
    co_await service_->activateProvider(std::move(config), std::move(profileId));
}

QCoro::Task<void> CatalogServiceSession::prepareCatalog(CatalogProgressListener onProgress) {
    co_await service_->prepareCatalog(std::move(onProgress));
}

QCoro::Task<void> CatalogServiceSession::reset() {
    co_await service_->reset();
}

} // namespace vindrel::shell

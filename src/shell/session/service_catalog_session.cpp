/*
 * Implements the catalog session by passing each call to one of two members. Saved providers and
 * the active id go to store_, while activation, preparation, validation and reset go to service_,
 * whose database() also serves the provider files and home screen data. No errors are caught here,
 * so a failure in an awaited call reaches whoever awaits the session's method.
 */
#include "shell/session/service_catalog_session.h"

#include <QCoroFuture>

namespace vindrel::shell {

// The parameter is empty once moved from, so store_ is built from the member secureStore_ instead.
// The pointer is dereferenced here and must not be null.
ServiceCatalogSession::ServiceCatalogSession(std::shared_ptr<platform::SecureStore> secureStore,
                                             QString databaseFolder, const Clock& clock)
    : secureStore_(std::move(secureStore)), store_(*secureStore_),
      service_(std::make_unique<catalog::CatalogService>(std::move(databaseFolder), clock)) {}

ServiceCatalogSession::~ServiceCatalogSession() = default;

// profileId is taken by value, so the coroutine frame holds it until the load is done, even if the
// caller's string has gone by then.
QCoro::Task<QList<catalog::SavedProvider>> ServiceCatalogSession::loadProviders(QString profileId) {
    co_return co_await store_.loadAll(profileId);
}

QCoro::Task<std::optional<catalog::SavedProvider>>
ServiceCatalogSession::loadActiveProvider(QString profileId) {
    co_return co_await store_.loadActive(profileId);
}

QCoro::Task<void> ServiceCatalogSession::activateProvider(catalog::ProviderConfig config,
                                                          QString profileId) {
    co_await service_->activateProvider(std::move(config), std::move(profileId));
}

QCoro::Task<void> ServiceCatalogSession::prepareCatalog(CatalogProgressListener onProgress) {
    co_await service_->prepareCatalog(std::move(onProgress));
}

QCoro::Task<void> ServiceCatalogSession::reset() {
    co_await service_->reset();
}

QCoro::Task<catalog::SavedProvider>
ServiceCatalogSession::addProvider(QString profileId, QString name, catalog::ProviderConfig config,
                                   std::optional<QString> id) {
    co_return co_await store_.add(std::move(profileId), std::move(name), std::move(config),
                                  std::move(id));
}

QCoro::Task<void> ServiceCatalogSession::replaceProvider(QString profileId,
                                                         catalog::SavedProvider provider) {
    co_await store_.replace(std::move(profileId), std::move(provider));
}

QCoro::Task<void> ServiceCatalogSession::removeProvider(QString profileId, QString id) {
    co_await store_.remove(std::move(profileId), std::move(id));
}

QCoro::Task<void> ServiceCatalogSession::writeActiveId(QString profileId,
                                                       std::optional<QString> id) {
    co_await store_.writeActiveId(std::move(profileId), std::move(id));
}

QCoro::Task<void> ServiceCatalogSession::validateActiveSource() {
    co_await service_->validateActiveSource();
}

QCoro::Task<void> ServiceCatalogSession::deleteProviderData(catalog::ProviderConfig config,
                                                            QString profileId) {
    // The files are chosen by the config and profile passed in, not by asking the service which
    // provider is active. Both arguments stay in the frame until the deletion ends.
    co_await service_->database().deleteProviderFiles(config, profileId);
}

QCoro::Task<catalog::HomeCounts> ServiceCatalogSession::loadHomeCounts() {
    co_return co_await service_->database().loadHomeCounts();
}

QCoro::Task<QList<catalog::ContinueWatchingEntry>> ServiceCatalogSession::loadContinueWatching() {
    co_return co_await service_->database().loadContinueWatching();
}

} // namespace vindrel::shell

/*
 * Implements the session by forwarding each call to one of two members: saved-provider records and
 * the stored active id go to providers_, catalog work goes to service_. The two are not kept in
 * step here: activateProvider makes no call to providers_ and writeActiveId makes none to
 * service_, so a caller that wants both effects makes both calls. Nothing is caught, so an
 * exception from either member reaches whoever awaits the returned task.
 */
#include "shell/catalog_service_session.h"

#include <QCoroFuture>

namespace vindrel::shell {

CatalogServiceSession::CatalogServiceSession(platform::SecureStore& store, QString databaseFolder,
                                             const Clock& clock)
    : providers_(store),
      service_(std::make_unique<catalog::CatalogService>(std::move(databaseFolder), clock)) {}

// The id is taken by value so that the coroutine frame owns it while suspended; the caller's
// string may go meanwhile.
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

// The service object itself stays in place, and no call goes to the saved providers or the stored
// active id.
QCoro::Task<void> CatalogServiceSession::reset() {
    co_await service_->reset();
}

QCoro::Task<catalog::SavedProvider>
CatalogServiceSession::addProvider(QString profileId, QString name, catalog::ProviderConfig config,
                                   std::optional<QString> id) {
    co_return co_await providers_.add(std::move(profileId), std::move(name), std::move(config),
                                      std::move(id));
}

QCoro::Task<void> CatalogServiceSession::replaceProvider(QString profileId,
                                                         catalog::SavedProvider provider) {
    co_await providers_.replace(std::move(profileId), std::move(provider));
}

// Makes no call for the provider's catalog files; those go through deleteProviderData.
QCoro::Task<void> CatalogServiceSession::removeProvider(QString profileId, QString id) {
    co_await providers_.remove(std::move(profileId), std::move(id));
}

QCoro::Task<void> CatalogServiceSession::writeActiveId(QString profileId,
                                                       std::optional<QString> id) {
    co_await providers_.writeActiveId(std::move(profileId), std::move(id));
}

QCoro::Task<void> CatalogServiceSession::validateActiveSource() {
    co_await service_->validateActiveSource();
}

QCoro::Task<void> CatalogServiceSession::deleteProviderData(catalog::ProviderConfig config,
                                                            QString profileId) {
    // Passed without std::move: both arguments stay in this coroutine's frame until the awaited
    // call ends, so they outlive it even where it takes references.
    co_await service_->deleteProviderData(config, profileId);
}

QCoro::Task<catalog::HomeCounts> CatalogServiceSession::loadHomeCounts() {
    co_return co_await service_->loadHomeCounts();
}

QCoro::Task<QList<catalog::ContinueWatchingEntry>> CatalogServiceSession::loadContinueWatching() {
    co_return co_await service_->loadContinueWatching();
}

} // namespace vindrel::shell

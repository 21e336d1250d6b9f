/*
 * Declares the CatalogSession that owns both the saved provider store and the catalog service.
 * Callers use it through the base interface; its asynchronous methods take their arguments by
 * value, so a suspended call does not depend on the caller's variables.
 */
#pragma once
// The catalog session of the application: the saved providers in the secure
// store and the catalog service of the active provider.
#include "catalog/service/catalog_service.h"
#include "catalog/service/saved_provider_store.h"
#include "common/clock.h"
#include "platform/secure_store.h"
#include "shell/session/catalog_session.h"

#include <memory>

namespace vindrel::shell {

class ServiceCatalogSession : public CatalogSession {
  public:
    // databaseFolder: where the provider catalog files live.
    ServiceCatalogSession(std::shared_ptr<platform::SecureStore> secureStore,
                          QString databaseFolder, const Clock& clock = Clock::system());
    ~ServiceCatalogSession() override;

    QCoro::Task<QList<catalog::SavedProvider>> loadProviders(QString profileId) override;
    QCoro::Task<std::optional<catalog::SavedProvider>>
    loadActiveProvider(QString profileId) override;
    QCoro::Task<void> activateProvider(catalog::ProviderConfig config, QString profileId) override;
    QCoro::Task<void> prepareCatalog(CatalogProgressListener onProgress) override;
    QCoro::Task<void> reset() override;

    QCoro::Task<catalog::SavedProvider> addProvider(QString profileId, QString name,
                                                    catalog::ProviderConfig config,
                                                    std::optional<QString> id) override;
    QCoro::Task<void> replaceProvider(QString profileId, catalog::SavedProvider provider) override;
    QCoro::Task<void> removeProvider(QString profileId, QString id) override;
    QCoro::Task<void> writeActiveId(QString profileId, std::optional<QString> id) override;
    QCoro::Task<void> validateActiveSource() override;
    QCoro::Task<void> deleteProviderData(catalog::ProviderConfig config,
                                         QString profileId) override;
    QCoro::Task<catalog::HomeCounts> loadHomeCounts() override;
    QCoro::Task<QList<catalog::ContinueWatchingEntry>> loadContinueWatching() override;

    // The session keeps ownership, so the pointer must not be deleted or used after the session is
    // destroyed. It is set from construction on.
    catalog::CatalogService* service() override { return service_.get(); }

  private:
    // Must stay declared before store_, which is constructed from the object it points to. Members
    // are destroyed in reverse order, so the store goes before the session gives up its share of
    // the secure store.
    std::shared_ptr<platform::SecureStore> secureStore_;
    catalog::SavedProviderStore store_;
    // Declared last and therefore destroyed first, while store_ and secureStore_ still exist.
    std::unique_ptr<catalog::CatalogService> service_;
};

} // namespace vindrel::shell

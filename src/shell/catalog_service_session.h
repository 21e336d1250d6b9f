/*
 * Pairs a store of provider records with one catalog service behind the CatalogSession interface.
 * It overrides the provider and dashboard calls that the base class would otherwise fail, as well
 * as the pure virtual ones. Calls without a profile id work on whatever activateProvider last set
 * up, so activation comes before them.
 */
#pragma once
// The root state's catalog session on the real catalog: saved providers from
// the secure store and the catalog service of the active one.
#include "catalog/catalog_service.h"
#include "catalog/saved_provider_store.h"
#include "shell/catalog_session.h"

namespace vindrel::shell {

class CatalogServiceSession : public CatalogSession {
  public:
    // The store and the clock come in by reference and are not owned by the session.
    CatalogServiceSession(platform::SecureStore& store, QString databaseFolder,
                          const Clock& clock = Clock::system());

    // For the screens that query the catalog.
    catalog::CatalogService& service() { return *service_; }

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
    // Takes the config explicitly, unlike validateActiveSource, so the call names its provider
    // instead of relying on the active one.
    QCoro::Task<void> deleteProviderData(catalog::ProviderConfig config,
                                         QString profileId) override;
    QCoro::Task<catalog::HomeCounts> loadHomeCounts() override;
    QCoro::Task<QList<catalog::ContinueWatchingEntry>> loadContinueWatching() override;

  private:
    catalog::SavedProviderStore providers_;
    // Created in the constructor and not replaced afterwards, so the reference from service()
    // lasts as long as the session.
    std::unique_ptr<catalog::CatalogService> service_;
};

} // namespace vindrel::shell

#pragma once
// The catalog session of the application, and the one place where the
// catalog's roles are wired: the saved providers are the store over the
// secure store, every other role is the active provider's catalog service.
#include "catalog/service/catalog_service.h"
#include "catalog/service/saved_provider_store.h"
#include "common/clock.h"
#include "platform/secure_store.h"
#include "shell/session/catalog_session.h"

#include <memory>

namespace vindrel::shell {

class AppCatalogSession final : public CatalogSession {
  public:
    // databaseFolder: where the provider catalog files live.
    AppCatalogSession(std::shared_ptr<platform::SecureStore> secureStore, QString databaseFolder,
                      const Clock& clock = Clock::system());
    ~AppCatalogSession() override;

    catalog::SavedProviders& savedProviders() override { return store_; }
    catalog::ProviderSync& providerSync() override { return *service_; }
    catalog::CatalogDashboard& dashboard() override { return *service_; }
    catalog::CatalogRoles catalogRoles() override { return catalog::borrowedRoles(*service_); }

    // For whoever builds the session: the service behind the roles (the cast
    // hook, tests and tools that fill its catalog file).
    catalog::CatalogService& catalogService() { return *service_; }

  private:
    std::shared_ptr<platform::SecureStore> secureStore_;
    catalog::SavedProviderStore store_;
    std::unique_ptr<catalog::CatalogService> service_;
};

} // namespace vindrel::shell

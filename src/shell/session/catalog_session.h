#pragma once
// The catalog's roles as one session of the application holds them: the saved
// providers, the active provider's session, the home dashboard and the roles
// of the open catalog that the screens and the player are handed. The
// application's session (AppCatalogSession) wires the catalog service and the
// saved-provider store into them; tests put fakes in the roles they script.
//
// All calls run on the UI thread. Failures are exceptions (describeError
// turns them into the text shown on the home screen).
#include "catalog/service/catalog_roles.h"

#include <functional>
#include <memory>

namespace vindrel::shell {

using CatalogProgressListener = catalog::ProgressListener;

class CatalogSession {
  public:
    virtual ~CatalogSession() = default;

    virtual catalog::SavedProviders& savedProviders() = 0;
    virtual catalog::ProviderSync& providerSync() = 0;
    virtual catalog::CatalogDashboard& dashboard() = 0;
    // The open catalog's roles for the screens and the player; empty for
    // sessions without a catalog.
    virtual catalog::CatalogRoles catalogRoles() = 0;
};

// Creates the session at its first use.
using CatalogSessionFactory = std::function<std::unique_ptr<CatalogSession>()>;

} // namespace vindrel::shell

#pragma once
// What the shell needs from the provider catalog, one interface per role: the
// saved providers, the active provider's catalog, and the home screen's
// dashboard. CatalogSession joins them; the application's session
// (ServiceCatalogSession) implements it over the saved-provider store and the
// catalog service, and tests fake the role they need.
//
// All calls run on the UI thread. Failures are exceptions (describeError
// turns them into the text shown on the home screen).
#include "catalog/core/provider_config.h"
#include "catalog/core/records.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::catalog {
class CatalogService;
}

namespace vindrel::shell {

using CatalogProgressListener = std::function<void(const catalog::CatalogProgress&)>;

// The saved providers of a profile (the store's rules: trimmed names, duplicate
// keys and ids refused).
class SavedProviders {
  public:
    virtual ~SavedProviders() = default;

    // In stored order.
    virtual QCoro::Task<QList<catalog::SavedProvider>> loadProviders(QString profileId) = 0;
    // The active saved provider of the profile, or none.
    virtual QCoro::Task<std::optional<catalog::SavedProvider>>
    loadActiveProvider(QString profileId) = 0;
    virtual QCoro::Task<catalog::SavedProvider> addProvider(QString profileId, QString name,
                                                            catalog::ProviderConfig config,
                                                            std::optional<QString> id) = 0;
    virtual QCoro::Task<void> replaceProvider(QString profileId,
                                              catalog::SavedProvider provider) = 0;
    virtual QCoro::Task<void> removeProvider(QString profileId, QString id) = 0;
    // None removes the stored active id.
    virtual QCoro::Task<void> writeActiveId(QString profileId, std::optional<QString> id) = 0;
};

// The active provider: its catalog file and its client.
class ProviderSession {
  public:
    virtual ~ProviderSession() = default;

    // Makes a provider active: opens its catalog file and creates its client.
    virtual QCoro::Task<void> activateProvider(catalog::ProviderConfig config,
                                               QString profileId) = 0;
    // Uses the local catalog when it is fresh, else synchronises it, reporting
    // progress. A failed synchronisation falls back to the previous catalog when
    // one exists; only without one does the failure reach the caller.
    virtual QCoro::Task<void> prepareCatalog(CatalogProgressListener onProgress) = 0;
    // Forgets the active provider and releases its catalog file and client.
    // Never fails.
    virtual QCoro::Task<void> reset() = 0;
    // Checks that the active provider answers: the account accepts the
    // credentials, the address gives a playlist.
    virtual QCoro::Task<void> validateActiveSource() = 0;
    // Removes the provider's catalog files (closing them first when open).
    virtual QCoro::Task<void> deleteProviderData(catalog::ProviderConfig config,
                                                 QString profileId) = 0;
};

// The home screen's dashboard of the active provider.
class CatalogDashboard {
  public:
    virtual ~CatalogDashboard() = default;

    virtual QCoro::Task<catalog::HomeCounts> loadHomeCounts() = 0;
    virtual QCoro::Task<QList<catalog::ContinueWatchingEntry>> loadContinueWatching() = 0;
};

class CatalogSession : public SavedProviders, public ProviderSession, public CatalogDashboard {
  public:
    // The catalog service behind the session, for screens that browse it; none
    // for sessions without one.
    virtual catalog::CatalogService* service() = 0;
};

// Creates the session at its first use.
using CatalogSessionFactory = std::function<std::unique_ptr<CatalogSession>()>;

} // namespace vindrel::shell

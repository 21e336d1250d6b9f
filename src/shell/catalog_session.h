#pragma once
// What the root state needs from the provider catalog: the saved providers,
// the active one, and the session of that provider. The catalog service
// implements it; tests use a fake.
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

class CatalogSession {
  public:
    virtual ~CatalogSession() = default;

    // The saved providers of the profile, in stored order.
    virtual QCoro::Task<QList<catalog::SavedProvider>> loadProviders(QString profileId) = 0;
    // The active saved provider of the profile, or none.
    virtual QCoro::Task<std::optional<catalog::SavedProvider>>
    loadActiveProvider(QString profileId) = 0;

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

    // What the provider flows and the home screen need besides. A session that
    // does not offer one fails it with a StateError.

    // Saved providers (the store's rules: trimmed names, duplicate keys and ids refused).
    virtual QCoro::Task<catalog::SavedProvider> addProvider(QString profileId, QString name,
                                                            catalog::ProviderConfig config,
                                                            std::optional<QString> id);
    virtual QCoro::Task<void> replaceProvider(QString profileId, catalog::SavedProvider provider);
    virtual QCoro::Task<void> removeProvider(QString profileId, QString id);
    // None removes the stored active id.
    virtual QCoro::Task<void> writeActiveId(QString profileId, std::optional<QString> id);

    // Checks that the active provider answers: the account accepts the
    // credentials, the address gives a playlist.
    virtual QCoro::Task<void> validateActiveSource();
    // Removes the provider's catalog files (closing them first when open).
    virtual QCoro::Task<void> deleteProviderData(catalog::ProviderConfig config, QString profileId);

    // The home screen's dashboard of the active provider.
    virtual QCoro::Task<catalog::HomeCounts> loadHomeCounts();
    virtual QCoro::Task<QList<catalog::ContinueWatchingEntry>> loadContinueWatching();

    // The catalog service behind the session, for screens that browse it; none
    // for sessions without one.
    virtual catalog::CatalogService* service() { return nullptr; }
};

// Creates the session at its first use.
using CatalogSessionFactory = std::function<std::unique_ptr<CatalogSession>()>;

} // namespace vindrel::shell

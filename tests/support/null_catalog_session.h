#pragma once
// A catalog session that keeps nothing and answers every call with nothing: a
// test derives from it and overrides the calls it scripts. It plays the saved
// providers, the provider session and the dashboard itself, and has no open
// catalog for the screens.
#include "shell/session/catalog_session.h"

namespace vindrel::test {

class NullCatalogSession : public shell::CatalogSession,
                           public catalog::SavedProviders,
                           public catalog::ProviderSync,
                           public catalog::CatalogDashboard {
  public:
    catalog::SavedProviders& savedProviders() override { return *this; }
    catalog::ProviderSync& providerSync() override { return *this; }
    catalog::CatalogDashboard& dashboard() override { return *this; }
    catalog::CatalogRoles catalogRoles() override { return {}; }

    QCoro::Task<QList<catalog::SavedProvider>> loadAll(QString) override { co_return {}; }
    QCoro::Task<std::optional<catalog::SavedProvider>> loadActive(QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<catalog::SavedProvider> add(QString, QString name, catalog::ProviderConfig config,
                                            std::optional<QString> id) override {
        co_return catalog::SavedProvider{id.value_or(name), name, std::move(config)};
    }
    QCoro::Task<void> replace(QString, catalog::SavedProvider) override { co_return; }
    QCoro::Task<void> remove(QString, QString) override { co_return; }
    QCoro::Task<void> writeActiveId(QString, std::optional<QString>) override { co_return; }

    QCoro::Task<void> activateProvider(catalog::ProviderConfig, QString) override { co_return; }
    QCoro::Task<void> prepareCatalog(catalog::ProgressListener) override { co_return; }
    QCoro::Task<void> reset() override { co_return; }
    QCoro::Task<void> validateActiveSource() override { co_return; }
    QCoro::Task<void> deleteProviderData(catalog::ProviderConfig, QString) override { co_return; }

    QCoro::Task<catalog::HomeCounts> loadHomeCounts() override { co_return {}; }
    QCoro::Task<QList<catalog::ContinueWatchingEntry>> loadContinueWatching() override {
        co_return {};
    }
};

} // namespace vindrel::test

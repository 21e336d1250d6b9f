#pragma once
// A catalog session that keeps nothing and answers every call with nothing: a
// test derives from it and overrides the calls it scripts.
#include "shell/session/catalog_session.h"

namespace vindrel::test {

class NullCatalogSession : public shell::CatalogSession {
  public:
    QCoro::Task<QList<catalog::SavedProvider>> loadProviders(QString) override { co_return {}; }
    QCoro::Task<std::optional<catalog::SavedProvider>> loadActiveProvider(QString) override {
        co_return std::nullopt;
    }
    QCoro::Task<catalog::SavedProvider> addProvider(QString, QString name,
                                                    catalog::ProviderConfig config,
                                                    std::optional<QString> id) override {
        co_return catalog::SavedProvider{id.value_or(name), name, std::move(config)};
    }
    QCoro::Task<void> replaceProvider(QString, catalog::SavedProvider) override { co_return; }
    QCoro::Task<void> removeProvider(QString, QString) override { co_return; }
    QCoro::Task<void> writeActiveId(QString, std::optional<QString>) override { co_return; }

    QCoro::Task<void> activateProvider(catalog::ProviderConfig, QString) override { co_return; }
    QCoro::Task<void> prepareCatalog(shell::CatalogProgressListener) override { co_return; }
    QCoro::Task<void> reset() override { co_return; }
    QCoro::Task<void> validateActiveSource() override { co_return; }
    QCoro::Task<void> deleteProviderData(catalog::ProviderConfig, QString) override { co_return; }

    QCoro::Task<catalog::HomeCounts> loadHomeCounts() override { co_return {}; }
    QCoro::Task<QList<catalog::ContinueWatchingEntry>> loadContinueWatching() override {
        co_return {};
    }

    catalog::CatalogService* service() override { return nullptr; }
};

} // namespace vindrel::test

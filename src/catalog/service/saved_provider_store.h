#pragma once
// The user's saved providers, kept as one JSON list per profile in the secure store.
#include "catalog/core/provider_config.h"
#include "catalog/service/catalog_roles.h"
#include "platform/secure_store.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <optional>

namespace vindrel::catalog {

// JSON text of a configuration and of a saved provider, keys in their fixed order.
QByteArray providerConfigToJson(const ProviderConfig& config);
QByteArray savedProviderToJson(const SavedProvider& provider);
QByteArray savedProvidersToJson(const QList<SavedProvider>& providers);

// Reads the "source" object of a saved provider. Throws UserFacingError for an
// unknown type and DataTypeError for a present value that is not a text.
ProviderConfig providerConfigFromJson(const QByteArray& objectJson);
// None when the JSON is not an object of a valid saved provider.
std::optional<SavedProvider> decodeSavedProvider(const QByteArray& json);

// 18 secure random bytes as unpadded base64url (24 characters).
QString randomUrlSafeToken();

QString savedProvidersKey(const QString& profileId);
QString activeProviderKey(const QString& profileId);
QString legacySingleProviderKey(const QString& profileId);

// Stateless: every operation reads the store anew. Callers run modifications one
// after another; store failures propagate.
class SavedProviderStore final : public SavedProviders {
  public:
    explicit SavedProviderStore(platform::SecureStore& store) : store_(store) {}

    QCoro::Task<QList<SavedProvider>> loadAll(QString profileId) override;
    QCoro::Task<void> writeAll(QString profileId, QList<SavedProvider> providers);
    QCoro::Task<void> writeActiveId(QString profileId, std::optional<QString> id) override;
    QCoro::Task<std::optional<SavedProvider>> loadActive(QString profileId) override;
    QCoro::Task<SavedProvider> add(QString profileId, QString name, ProviderConfig config,
                                   std::optional<QString> id = std::nullopt) override;
    QCoro::Task<void> replace(QString profileId, SavedProvider provider) override;
    QCoro::Task<void> remove(QString profileId, QString id) override;

  private:
    QCoro::Task<QList<SavedProvider>> migrateLegacy(QString profileId, QString legacyText);
    platform::SecureStore& store_;
};

} // namespace vindrel::catalog

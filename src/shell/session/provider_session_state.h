#pragma once
// The root's provider session: the catalog session of the active provider,
// the saved providers and the active one, the open catalog, the home screen's
// failure text and the connect overlay's progress. Every change of the active
// provider runs here (the provider flows, provider_flows.cpp), behind the
// connect overlay, and puts the previous provider back on failure.
#include "catalog/core/provider_config.h"
#include "catalog/core/records.h"
#include "shell/kit/navigator.h"
#include "shell/kit/row_list_model.h"
#include "shell/session/catalog_session.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::shell {

// The progress of the catalog being prepared; the connect overlay follows it
// even while the root is not rebuilt, and its title, which names the provider
// being loaded (the one put back after a failed change, too).
class CatalogProgressNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the provider session")
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QVariant fraction READ fraction NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  public:
    using QObject::QObject;
    const catalog::CatalogProgress& value() const { return value_; }
    void setValue(const catalog::CatalogProgress& progress);
    QString message() const { return value_.message; }
    QVariant fraction() const { return value_.fraction ? QVariant(*value_.fraction) : QVariant(); }
    QString title() const { return title_; }
    void setTitle(const QString& title);

  signals:
    void changed();
    void titleChanged();

  private:
    catalog::CatalogProgress value_;
    QString title_;
};

// A saved provider as the provider list shows it.
struct ProviderListRow {
    QString providerId;
    QString name;
    QString kind; // "xtream" | "m3u"

    bool operator==(const ProviderListRow&) const = default;
};
using ProviderListModel = RowList<ProviderListRow>;
// Roles providerId, name and kind.
ProviderListModel providerListModel();

struct ProviderSessionServices {
    CatalogSessionFactory catalogFactory;
    // The local user profile; without one no provider is loaded.
    std::optional<QString> profileId;
    // The provider manager's page, and provider transfer's receiving page that it offers.
    QUrl providerManagerSource;
    QUrl receivePage;
};

class ProviderSessionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the root state")
    // The saved providers in stored order (roles providerId, name, kind).
    Q_PROPERTY(vindrel::shell::RowListModel* providers READ providerList CONSTANT)
    Q_PROPERTY(QVariant activeProviderId READ activeProviderId NOTIFY activeProviderIdChanged)
    // The name of the provider in use, or null.
    Q_PROPERTY(QVariant activeProviderName READ activeProviderName NOTIFY activeProviderNameChanged)
    // The failure text for the home screen, or null.
    Q_PROPERTY(QVariant errorText READ errorTextValue NOTIFY errorTextChanged)
    Q_PROPERTY(
        vindrel::shell::CatalogProgressNotifier* progressNotifier READ progressNotifier CONSTANT)

  public:
    static const QUrl kConnectOverlaySource;

    ProviderSessionState(ProviderSessionServices services, Navigator& navigator,
                         QObject* parent = nullptr);
    ~ProviderSessionState() override;

    // Resets and releases the catalog session; flows still running stop at
    // their next step.
    void shutdown();
    bool shown() const { return shown_; }

    // Created on first use and kept for the session's life.
    CatalogSession& catalogService();
    // The catalog session when there is one or can be one, else null.
    CatalogSession* catalogServiceIfAny();

    // Start-up: the stored active provider, activated and prepared.
    QCoro::Task<void> loadActiveProvider();
    QCoro::Task<void> prepareCatalog(catalog::ProviderConfig config);
    void onCatalogProgress(const catalog::CatalogProgress& progress);
    // A start-up that failed: the home screen shows text.
    void setStartupFailure(const QString& text);

    // Provider flows: every change of the active provider runs here, behind
    // the connect overlay, and puts the previous provider back on failure
    // behind the same overlay. One runs at a time: save, select and delete
    // fail with a StateError while another flow runs.
    QCoro::Task<void> openProviderManager();
    QCoro::Task<catalog::SavedProvider> saveProvider(catalog::ProviderConfig config, QString name,
                                                     std::optional<QString> existingId);
    QCoro::Task<catalog::SavedProvider> saveProviderEntry(catalog::SavedProvider entry);
    QCoro::Task<void> selectProvider(catalog::SavedProvider entry);
    // Never fails: a failure becomes the home screen's warning.
    QCoro::Task<void> selectProviderById(QString id);
    // The provider that is active afterwards, or none.
    QCoro::Task<std::optional<catalog::SavedProvider>> deleteProvider(catalog::SavedProvider entry);
    // Never fails.
    QCoro::Task<void> restorePreviousProvider(std::optional<catalog::SavedProvider> previous);
    QCoro::Task<void> runWithConnectOverlay(QString name, std::function<QCoro::Task<void>()> task);
    // The same flows started from QML, not awaited.
    Q_INVOKABLE void requestProviderManager();
    Q_INVOKABLE void requestSelectProvider(const QString& id);

    bool flowRunning() const { return flowRunning_; }
    const std::optional<QString>& profileId() const { return services_.profileId; }
    std::optional<QString> errorText() const { return errorText_; }
    const QList<catalog::SavedProvider>& providers() const { return providers_; }
    const std::optional<catalog::SavedProvider>& activeProvider() const { return activeProvider_; }
    const std::optional<catalog::ProviderConfig>& openConfig() const { return openConfig_; }
    Navigator* navigator() { return &navigator_; }
    CatalogProgressNotifier* progressNotifier() { return &progressNotifier_; }

    QVariant errorTextValue() const;
    // [{id, name, kind}] in stored order, for models that take the list as an input.
    QVariantList providersValue() const;
    RowListModel* providerList() { return &providerRows_; }
    QVariant activeProviderId() const;
    QVariant activeProviderName() const;

  signals:
    void providersChanged();
    void activeProviderIdChanged();
    void activeProviderNameChanged();
    void errorTextChanged();
    // A progress report of the catalog being prepared, once the connect
    // overlay's notifier holds it.
    void catalogProgress(const catalog::CatalogProgress& progress);
    // The session has settled: the loading screen has nothing more to show.
    void loadingEnded();

  private:
    // Fields are set first, then every signal of what changed is sent, so that
    // no view sees half of a change.
    void setProviders(QList<catalog::SavedProvider> list);
    void publish();
    QCoro::Task<void> saveProviderTask(
        catalog::ProviderConfig config, QString name, std::optional<QString> existingId,
        std::optional<catalog::SavedProvider> duplicate, QList<catalog::SavedProvider> list,
        std::shared_ptr<std::optional<catalog::SavedProvider>> stored);
    QCoro::Task<void>
    undoSaveProvider(catalog::ProviderConfig config,
                     std::optional<catalog::SavedProvider> duplicate,
                     std::optional<catalog::SavedProvider> previous,
                     std::shared_ptr<std::optional<catalog::SavedProvider>> stored);
    QCoro::Task<void> selectProviderTask(catalog::SavedProvider entry);
    // selectProvider inside a flow that already holds the claim.
    QCoro::Task<void> selectProviderFlow(catalog::SavedProvider entry);
    friend class ProviderFlowClaim;

    ProviderSessionServices services_;
    Navigator& navigator_;
    std::unique_ptr<CatalogSession> catalog_;
    CatalogProgressNotifier progressNotifier_;
    bool shown_ = true;
    // A provider flow holds it from its start to its end, recovery included.
    bool flowRunning_ = false;

    std::optional<QString> errorText_;
    // The provider whose failure errorText_ tells, when one is known; the
    // warning goes with that provider.
    std::optional<QString> errorProviderId_;
    // The stored active provider that start-up tried to load.
    std::optional<QString> startupProviderId_;
    std::optional<catalog::ProviderConfig> openConfig_;
    QList<catalog::SavedProvider> providers_;
    bool providersDirty_ = false;
    ProviderListModel providerRows_ = providerListModel();
    std::optional<catalog::SavedProvider> activeProvider_;
    // What the views were last told.
    QVariant publishedId_;
    QVariant publishedName_;
    std::optional<QString> publishedError_;
};

} // namespace vindrel::shell

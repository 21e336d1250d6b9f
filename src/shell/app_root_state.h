#pragma once
// The application's root state: everything app-wide (catalog session, maker
// service clients, the root navigator, providers, loading progress, update
// state), the start-up sequence, and the choice of the top screen.
#include "catalog/core/provider_config.h"
#include "catalog/core/records.h"
#include "common/clock.h"
#include "shell/app_links.h"
#include "shell/app_update_info.h"
#include "shell/backend_client.h"
#include "shell/catalog_session.h"
#include "shell/navigator.h"
#include "shell/player_page_request.h"
#include "shell/row_list_model.h"
#include "shell/update_check_service.h"

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::shell {

// The progress of the catalog being prepared; the connect overlay follows it
// even while the root is not rebuilt.
class CatalogProgressNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the root state")
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QVariant fraction READ fraction NOTIFY changed)
  public:
    using QObject::QObject;
    const catalog::CatalogProgress& value() const { return value_; }
    void setValue(const catalog::CatalogProgress& progress);
    QString message() const { return value_.message; }
    QVariant fraction() const { return value_.fraction ? QVariant(*value_.fraction) : QVariant(); }

  signals:
    void changed();

  private:
    catalog::CatalogProgress value_;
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

struct AppRootServices {
    CatalogSessionFactory catalogFactory;
    std::unique_ptr<BackendClient> backendClient;
    std::unique_ptr<UpdateCheckService> updateChecker;
    Clock* clock = &Clock::system();
    // Where preferences (the language) are kept; none keeps them for one run.
    platform::SecureStore* store = nullptr;
    // The local user profile; without one no provider is loaded.
    std::optional<QString> profileId;
    // Runs a function after the next frame has been drawn; without one, from
    // the event loop.
    std::function<void(std::function<void()>)> afterNextFrame;
    // The pages of the catalog screens: the home screen (the first page once
    // loading ends; a plain provider list without one) and the provider manager.
    QUrl homeScreenSource;
    QUrl providerManagerSource;
    // The bar under every screen while media is cast; none shows no bar.
    QUrl castBarSource;
    // Provider transfer's pages and its pairing-link parser.
    TransferPages transfer;
    // Installs the handler for incoming application links and asks for the
    // launch link; none where links are not delivered.
    std::function<void(AppLinkHandler)> listenForAppLinks;
    // Opens the player page for the catalog screens; without one they cannot play.
    PlayerPageOpener playerPageOpener;
};

class AppRootState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the application entry")
    Q_PROPERTY(TopScreen topScreen READ topScreen NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString loadingMessage READ loadingMessage NOTIFY changed)
    // A number from 0 to 1, or null for no bar.
    Q_PROPERTY(QVariant loadingProgress READ loadingProgressValue NOTIFY changed)
    // The failure text for the home screen, or null.
    Q_PROPERTY(QVariant errorText READ errorTextValue NOTIFY changed)
    // The saved providers in stored order (roles providerId, name, kind).
    Q_PROPERTY(vindrel::shell::RowListModel* providers READ providerList CONSTANT)
    Q_PROPERTY(QVariant activeProviderId READ activeProviderId NOTIFY changed)
    // The name of the provider in use, or null.
    Q_PROPERTY(QVariant activeProviderName READ activeProviderName NOTIFY changed)
    // {versionName, releaseNotes} of the required update, or null.
    Q_PROPERTY(QVariant requiredUpdate READ requiredUpdateValue NOTIFY changed)
    Q_PROPERTY(vindrel::shell::Navigator* navigator READ navigator CONSTANT)
    Q_PROPERTY(
        vindrel::shell::CatalogProgressNotifier* progressNotifier READ progressNotifier CONSTANT)
    Q_PROPERTY(QUrl homeScreenSource READ homeScreenSource CONSTANT)
    Q_PROPERTY(QUrl castBarSource READ castBarSource CONSTANT)

  public:
    enum class TopScreen { UpdateRequired, Loading, Home };
    Q_ENUM(TopScreen)

    // An unforced update check runs at most this often.
    static constexpr qint64 kUpdateCheckIntervalMs = 15 * 60 * 1000;
    static const QUrl kUpdateDialogSource;
    static const QUrl kConnectOverlaySource;

    explicit AppRootState(AppRootServices services, QObject* parent = nullptr);
    ~AppRootState() override;

    // Observes the application's lifecycle and starts the start-up sequence
    // without waiting for it.
    void start();
    // Stops observing, resets the catalog session and closes the clients.
    void shutdown();

    QCoro::Task<void> runStartup();
    QCoro::Task<void> loadActiveProvider();
    QCoro::Task<void> prepareCatalog(catalog::ProviderConfig config);
    void onCatalogProgress(const catalog::CatalogProgress& progress);
    void endLoading();
    void scheduleUpdateDialog(const AppUpdateInfo& info);
    QCoro::Task<std::optional<AppUpdateInfo>> checkForUpdate(bool force = false);
    void onAppResumed(Qt::ApplicationState state);

    // The back key: pops the top route unless it must not be closed by back.
    // Reports whether the key was handled.
    Q_INVOKABLE bool onBack();

    CatalogSession& catalogService();

    // Provider flows: every change of the active provider runs here, behind
    // the connect overlay, and puts the previous provider back on failure.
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
    QUrl homeScreenSource() const { return services_.homeScreenSource; }
    QUrl castBarSource() const { return services_.castBarSource; }

    // Application links: a pairing link becomes the pending offer, which opens
    // the send page once the home screen is shown.
    void handleLink(const QString& link);
    QCoro::Task<void> openPendingTransfer();
    bool hasPendingTransfer() const { return pendingTransferOffer_.isValid(); }

    TopScreen topScreen() const;
    bool loading() const { return loading_; }
    QString loadingMessage() const { return loadingMessage_; }
    std::optional<double> loadingProgress() const { return loadingProgress_; }
    std::optional<QString> errorText() const { return errorText_; }
    const QList<catalog::SavedProvider>& providers() const { return providers_; }
    const std::optional<catalog::SavedProvider>& activeProvider() const { return activeProvider_; }
    const std::optional<catalog::ProviderConfig>& openConfig() const { return openConfig_; }
    const std::optional<AppUpdateInfo>& requiredUpdate() const { return requiredUpdate_; }
    bool updateDialogShown() const { return updateDialogShown_; }
    Navigator* navigator() { return &navigator_; }
    CatalogProgressNotifier* progressNotifier() { return &progressNotifier_; }
    BackendClient* backendClient() { return services_.backendClient.get(); }
    const PlayerPageOpener& playerPageOpener() const { return services_.playerPageOpener; }
    UpdateCheckService* updateChecker() { return services_.updateChecker.get(); }
    platform::SecureStore* store() { return services_.store; }

    QVariant loadingProgressValue() const;
    QVariant errorTextValue() const;
    // [{id, name, kind}] in stored order, for models that take the list as an input.
    QVariantList providersValue() const;
    RowListModel* providerList() { return &providerRows_; }
    QVariant activeProviderId() const;
    QVariant activeProviderName() const;
    QVariant requiredUpdateValue() const;

  signals:
    // Any field changed: the view rebuilds from the properties.
    void changed();
    // The start-up sequence has run to its end (whatever the outcome).
    void startupFinished();
    // The optional update dialog was pushed onto the navigator.
    void updateDialogOpened(int routeId);
    // The update check of a return to the foreground has ended (also when none was due).
    void resumeCheckFinished();

  private:
    bool shown() const { return shown_; }
    QCoro::Task<void> saveProviderTask(
        catalog::ProviderConfig config, QString name, std::optional<QString> existingId,
        std::optional<catalog::SavedProvider> duplicate, QList<catalog::SavedProvider> list,
        std::shared_ptr<std::optional<catalog::SavedProvider>> stored);
    QCoro::Task<void> selectProviderTask(catalog::SavedProvider entry);
    void afterNextFrame(std::function<void()> fn);
    void schedulePendingTransfer();
    void refreshProviderRows();

    AppRootServices services_;
    std::unique_ptr<CatalogSession> catalog_;
    Navigator navigator_;
    CatalogProgressNotifier progressNotifier_;
    bool shown_ = true;
    bool observing_ = false;

    std::optional<qint64> lastUpdateCheck_;
    std::optional<AppUpdateInfo> requiredUpdate_;
    bool updateDialogShown_ = false;
    bool loading_ = true;
    QString loadingMessage_;
    std::optional<double> loadingProgress_;
    std::optional<QString> errorText_;
    std::optional<catalog::ProviderConfig> openConfig_;
    QList<catalog::SavedProvider> providers_;
    ProviderListModel providerRows_ = providerListModel();
    std::optional<catalog::SavedProvider> activeProvider_;
    // The offer of a link not handled yet (invalid: none).
    QVariant pendingTransferOffer_;
};

// The update's values as the update dialog and screen show them.
QVariantMap updateInfoValue(const AppUpdateInfo& info);

} // namespace vindrel::shell

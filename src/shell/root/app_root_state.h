#pragma once
// The application's root state: the top screen (update required, loading,
// home) and the start-up sequence that decides it. It owns the root
// navigator and the two other roles of the root, each its own object: the
// provider session with its flows (provider_session_state.h) and the update
// state (update_state.h); the catalog screens get only a ScreenContext, the
// settings pages only their SettingsServices.
#include "common/clock.h"
#include "shell/kit/navigator.h"
#include "shell/maker/backend_client.h"
#include "shell/session/app_links.h"
#include "shell/session/catalog_session.h"
#include "shell/session/player_page_request.h"
#include "shell/session/provider_session_state.h"
#include "shell/session/screen_context.h"
#include "shell/settings/settings_services.h"
#include "shell/updates/update_state.h"

#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::shell {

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
    FrameScheduler afterNextFrame;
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
    Q_PROPERTY(TopScreen topScreen READ topScreen NOTIFY topScreenChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString loadingMessage READ loadingMessage NOTIFY loadingMessageChanged)
    // A number from 0 to 1, or null for no bar.
    Q_PROPERTY(QVariant loadingProgress READ loadingProgressValue NOTIFY loadingProgressChanged)
    Q_PROPERTY(vindrel::shell::Navigator* navigator READ navigator CONSTANT)
    Q_PROPERTY(vindrel::shell::ProviderSessionState* session READ session CONSTANT)
    Q_PROPERTY(vindrel::shell::UpdateState* updates READ updates CONSTANT)
    Q_PROPERTY(vindrel::shell::ScreenContext* screenContext READ screenContext CONSTANT)
    Q_PROPERTY(QUrl homeScreenSource READ homeScreenSource CONSTANT)
    Q_PROPERTY(QUrl castBarSource READ castBarSource CONSTANT)

  public:
    enum class TopScreen { UpdateRequired, Loading, Home };
    Q_ENUM(TopScreen)

    explicit AppRootState(AppRootServices services, QObject* parent = nullptr);
    ~AppRootState() override;

    // Observes the application's lifecycle and starts the start-up sequence
    // without waiting for it.
    void start();
    // Stops observing, resets the catalog session and closes the clients.
    void shutdown();

    QCoro::Task<void> runStartup();
    void endLoading();

    // The back key: pops the top route unless it must not be closed by back.
    // Reports whether the key was handled.
    Q_INVOKABLE bool onBack();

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
    QVariant loadingProgressValue() const;

    Navigator* navigator() { return &navigator_; }
    ProviderSessionState* session() { return session_.get(); }
    UpdateState* updates() { return updates_.get(); }
    ScreenContext* screenContext() { return screenContext_.get(); }
    SettingsServices* settingsServices() { return settingsServices_.get(); }
    BackendClient* backendClient() { return services_.backendClient.get(); }
    platform::SecureStore* store() { return services_.store; }

  signals:
    void topScreenChanged();
    void loadingChanged();
    void loadingMessageChanged();
    void loadingProgressChanged();
    // The start-up sequence has run to its end (whatever the outcome).
    void startupFinished();

  private:
    bool shown() const { return shown_; }
    void setLoading(bool loading);
    void onCatalogProgress(const catalog::CatalogProgress& progress);
    void refreshTopScreen();
    void afterNextFrame(std::function<void()> fn);
    void schedulePendingTransfer();
    void openSettings();

    AppRootServices services_;
    Navigator navigator_;
    // After the navigator: they use it until they go.
    std::unique_ptr<ProviderSessionState> session_;
    std::unique_ptr<UpdateState> updates_;
    std::unique_ptr<ScreenContext> screenContext_;
    std::unique_ptr<SettingsServices> settingsServices_;
    bool shown_ = true;
    bool observing_ = false;

    bool loading_ = true;
    QString loadingMessage_;
    std::optional<double> loadingProgress_;
    TopScreen topScreen_ = TopScreen::Loading;
    // The offer of a link not handled yet (invalid: none).
    QVariant pendingTransferOffer_;
};

} // namespace vindrel::shell

/*
 * Builds the application on a given engine and carries start-up from an empty window to a running
 * root state. run() prepares the QML engine and the window, then passes runMain a set of
 * callbacks; the last of them, attachRoot, turns the configuration into AppRootServices, creates
 * the AppRootState and its QML item, and starts the state. The callbacks work on members of one
 * Application object, which is a QObject child of the engine and is deleted with it.
 */
#include "shell/root/app_main.h"

#include "common/detached_task.h"
#include "platform/app_dirs.h"
#include "platform/game_pad_input.h"
#include "platform/keychain_secure_store.h"
#include "shell/kit/poster_image_cache.h"
#include "shell/kit/qml_registration.h"
#include "shell/kit/style/app_theme.h"
#include "shell/root/app_root_state.h"
#include "shell/root/app_startup.h"
#include "shell/root/root_logging.h"
#include "shell/session/app_catalog_session.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QTimer>
#include <cstdio>

namespace vindrel::shell {

namespace {

void runAfterNextFrame(QQuickWindow* view, std::function<void()> fn) {
    if (!view->isExposed()) {
        // A hidden view swaps no frame; its scene is ready from the next turn.
        QTimer::singleShot(0, view, std::move(fn));
        return;
    }
    // The slot has to disconnect itself, but its connection handle exists only after connect()
    // returns, so both sides share the handle on the heap. frameSwapped can be emitted on the
    // render thread; the queued connection brings fn back to the view's thread.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        view, &QQuickWindow::frameSwapped, view,
        [connection, fn = std::move(fn)] {
            QObject::disconnect(*connection);
            fn();
        },
        Qt::QueuedConnection);
    // An unchanged scene draws no new frame, so without this request fn could wait indefinitely.
    view->update();
}

// exit() only asks the event loop to stop and then returns. The throw is what leaves the caller
// and makes the noreturn promise hold.
[[noreturn]] void failStartup(const char* what) {
    qCCritical(lcShellRoot).noquote() << "start-up failed:" << what;
    QCoreApplication::exit(1);
    throw std::runtime_error(what);
}

class Application : public QObject {
  public:
    Application(platform::Engine& engine, ApplicationConfig config)
        : QObject(&engine), engine_(engine), config_(std::move(config)) {}

    QCoro::Task<void> run() {
        registerShellQml();
        prepareQmlEngine(engine_.qmlEngine());
        engine_.view()->setTitle(QStringLiteral("Vindrel Player"));
        // This is the window's clear colour, which shows while runMain is still waiting and no
        // root item exists.
        engine_.view()->setColor(buildAppTheme().background);
        // Game pad buttons arrive at the view as a remote's keys.
        new platform::GamePadInput(engine_.view(), this);

        StartupEnvironment env;
        env.messenger = &engine_;
        env.store = &store_;
        // Playback installs the media engine and its video adapter here.
        env.registerVideoPlatform = config_.registerVideoPlatform;
        env.applicationSupportDir = &platform::applicationSupportDir;
        env.setDatabasesFolder = &platform::setDatabasesFolder;
        // Desktop windows have no orientation to restrict.
        env.setPreferredOrientations = [](const QStringList&) {};
        // runMain calls this before attachRoot, so the poster image provider is registered by the
        // time AppRoot.qml loads. The QML engine takes ownership of the provider.
        env.setImageCacheLimits = [this](int entries, qint64 bytes) {
            posterImageCache().setMemoryLimits(entries, bytes);
            engine_.qmlEngine().addImageProvider(kPosterImageProviderId,
                                                 posterImageCache().createProvider());
        };
        env.attachRoot = [this] { attachRoot(); };
        // A failure in attachRoot arrives here too, because runMain calls it within its own
        // coroutine. failStartup throws again, which ends the detached task of startApplication.
        try {
            co_await runMain(std::move(env));
        } catch (const std::exception& e) {
            failStartup(e.what());
        }
    }

  private:
    void attachRoot() {
        AppRootServices services;
        services.catalogFactory = config_.catalogFactory;
        if (!services.catalogFactory) {
            // The shared_ptr below is built from an empty owner and therefore counts no
            // references: a session that releases it never deletes store_, which is a member of
            // this object.
            services.catalogFactory = [this]() -> std::unique_ptr<CatalogSession> {
                // The store outlives every session: share it without handing it over.
                std::shared_ptr<platform::SecureStore> store(std::shared_ptr<void>(), &store_);
                return std::make_unique<AppCatalogSession>(store, platform::databasesFolder());
            };
        }
        // serviceBaseUrl fails for an address that is not https, which stops start-up here, before
        // a client or the root state exists.
        const ServiceClientOptions options{serviceBaseUrl(), {}};
        services.backendClient = std::make_unique<BackendClient>(options);
        services.updateChecker = std::make_unique<UpdateCheckService>(store_, options);
        services.store = &store_;
        services.profileId = config_.profileId;
        services.homeScreenSource = config_.homeScreenSource;
        services.providerManagerSource = config_.providerManagerSource;
        services.castBarSource = config_.castBarSource;
        // The callback reads state_ at each call. It is still null at this point, so a factory
        // that asks at once gets empty roles, while later calls reach the session.
        if (config_.playerPageOpenerFactory) {
            services.playerPageOpener = config_.playerPageOpenerFactory(
                [this]() -> catalog::CatalogRoles {
                    return state_ ? state_->session()->catalogService().catalogRoles()
                                  : catalog::CatalogRoles();
                },
                engine_);
        }
        services.transfer = config_.transfer;
        // Later links first, then the launch link.
        services.listenForAppLinks = [this](AppLinkHandler handler) {
            listenForAppLinkCalls(engine_, handler);
            startDetached(takeInitialAppLink(engine_, std::move(handler)), lcShellRoot(),
                          QStringLiteral("app links: launch link"));
        };
        QQuickWindow* view = engine_.view();
        services.afterNextFrame = [view](std::function<void()> fn) {
            runAfterNextFrame(view, std::move(fn));
        };
        state_ = new AppRootState(std::move(services), this);

        QQmlComponent component(&engine_.qmlEngine(),
                                QUrl(QStringLiteral("qrc:/Vindrel/Shell/Root/AppRoot.qml")));
        // rootState is passed as an initial property so that the bindings in AppRoot.qml find it
        // set at their first evaluation.
        QObject* object = component.createWithInitialProperties(
            {{QStringLiteral("rootState"), QVariant::fromValue(state_)}});
        // A failed load (null) and a root object that is no QQuickItem both end in a null root;
        // deleting a null object does nothing.
        auto* root = qobject_cast<QQuickItem*>(object);
        if (!root) {
            delete object;
            failStartup(component.errorString().toUtf8().constData());
        }
        engine_.attachRoot(root);
        // Started only after the item is attached, so the item is there for the signals of the
        // start-up sequence.
        state_->start();
    }

    platform::Engine& engine_;
    ApplicationConfig config_;
    // The language and the required-update record live in the system's
    // credential store; where it is unavailable both last for one run.
    platform::KeychainSecureStore store_;
    AppRootState* state_ = nullptr;
};

} // namespace

void startApplication(platform::Engine& engine, ApplicationConfig config) {
    auto* app = new Application(engine, std::move(config));
    startDetached(app->run(), lcShellRoot(), QStringLiteral("application"));
}

} // namespace vindrel::shell

// The application library's one export: the engine interface table, whose
// view controller runs the application's entry.
#include "cast/cast_controller.h"
#include "cast/provider_reset_hook.h"
#include "cast/qml_registration.h"
#include "common/logging_redaction.h"
#include "platform/app_dirs.h"
#include "platform/engine.h"
#include "platform/keychain_secure_store.h"
#include "playback/player_page_opener.h"
#include "playback/video_platform_adapter.h"
#include "screens/qml_registration.h"
#include "shell/root/app_main.h"
#include "shell/session/app_catalog_session.h"
#include "transfer/pairing_offer.h"
#include "transfer/qml_registration.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

vindrel::shell::ApplicationConfig applicationConfig() {
    vindrel::shell::ApplicationConfig config;
    // The saved providers live in the system's credential store; the catalog
    // files in the databases folder set at start-up.
    config.catalogFactory = [] {
        auto session = std::make_unique<vindrel::shell::AppCatalogSession>(
            std::make_shared<vindrel::platform::KeychainSecureStore>(),
            vindrel::platform::databasesFolder());
        vindrel::cast::stopCastingOnProviderReset(session->catalogService());
        return session;
    };
    vindrel::transfer::registerTransferQml();
    config.homeScreenSource = vindrel::screens::homeScreenSource();
    config.providerManagerSource = vindrel::screens::providerManagerSource();
    vindrel::cast::registerCastQml();
    config.castBarSource = vindrel::cast::castBarSource();
    vindrel::playback::registerPlaybackQml();
    config.registerVideoPlatform = &vindrel::playback::registerVideoPlatform;
    config.playerPageOpenerFactory = [](std::function<vindrel::catalog::CatalogRoles()> active,
                                        vindrel::platform::Engine& engine) {
        vindrel::playback::PlayerPageServices player;
        player.catalog = std::move(active);
        player.messenger = &engine;
        player.lifecycle = &engine.lifecycle();
        player.preferences = std::make_shared<vindrel::platform::KeychainSecureStore>();
        return vindrel::playback::makePlayerPageOpener(std::move(player));
    };
    config.transfer = vindrel::transfer::transferPages();
    return config;
}

} // namespace

extern "C" VINDREL_ENGINE_EXPORT const VindrelEngineApi*
vindrel_engine_get_api(uint32_t requested_version) {
    // Every message the process prints, Qt's and QML's own included, loses
    // its URLs' user, path and query first, whichever program hosts us.
    vindrel::installRedactingMessageHandler();
    // The video item renders through OpenGL: the scene graph must use it too
    // (Windows would pick Direct3D), decided before the first window.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    return vindrel::platform::engineApi(requested_version, [](vindrel::platform::Engine& engine) {
        vindrel::cast::CastController::setNativeRelay(&engine);
        vindrel::shell::startApplication(engine, applicationConfig());
    });
}

// The application library's one export: the engine interface table, whose
// view controller runs the application's entry.
#include "platform/app_dirs.h"
#include "platform/engine.h"
#include "platform/keychain_secure_store.h"
#include "screens/qml_registration.h"
#include "shell/app_main.h"
#include "shell/service_catalog_session.h"
#include "transfer/pairing_offer.h"
#include "transfer/qml_registration.h"

namespace {

vindrel::shell::ApplicationConfig applicationConfig() {
    vindrel::shell::ApplicationConfig config;
    // The saved providers live in the system's credential store; the catalog
    // files in the databases folder set at start-up.
    config.catalogFactory = [] {
        return std::make_unique<vindrel::shell::ServiceCatalogSession>(
            std::make_shared<vindrel::platform::KeychainSecureStore>(),
            vindrel::platform::databasesFolder());
    };
    vindrel::transfer::registerTransferQml();
    config.homeScreenSource = vindrel::screens::homeScreenSource();
    config.providerManagerSource = vindrel::screens::providerManagerSource();
    config.transfer = vindrel::transfer::transferPages();
    return config;
}

} // namespace

extern "C" VINDREL_ENGINE_EXPORT const VindrelEngineApi*
vindrel_engine_get_api(uint32_t requested_version) {
    return vindrel::platform::engineApi(requested_version, [](vindrel::platform::Engine& engine) {
        vindrel::shell::startApplication(engine, applicationConfig());
    });
}

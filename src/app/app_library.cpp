// The application library's one export: the engine interface table, whose
// view controller runs the application's entry.
#include "platform/engine.h"
#include "screens/qml_registration.h"
#include "shell/app_main.h"

namespace {

// The catalog screens as the root state's pages; the catalog itself is the
// entry's default (the catalog service over the saved providers).
vindrel::shell::ApplicationConfig applicationConfig() {
    vindrel::screens::registerScreensQml();
    vindrel::shell::ApplicationConfig config;
    config.homeScreenSource = vindrel::screens::homeScreenSource();
    config.providerManagerSource = vindrel::screens::providerManagerSource();
    return config;
}

} // namespace

extern "C" VINDREL_ENGINE_EXPORT const VindrelEngineApi*
vindrel_engine_get_api(uint32_t requested_version) {
    return vindrel::platform::engineApi(requested_version, [](vindrel::platform::Engine& engine) {
        vindrel::shell::startApplication(engine, applicationConfig());
    });
}

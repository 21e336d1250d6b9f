// The application library's one export: the engine interface table, whose
// view controller runs the application's entry.
#include "platform/engine.h"
#include "shell/app_main.h"

extern "C" VINDREL_ENGINE_EXPORT const VindrelEngineApi*
vindrel_engine_get_api(uint32_t requested_version) {
    return vindrel::platform::engineApi(requested_version, [](vindrel::platform::Engine& engine) {
        vindrel::shell::startApplication(engine);
    });
}

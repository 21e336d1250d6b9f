/*
 * Loads the application library, asks its one looked-up function for the engine table and keeps
 * the table only if it fits, so api() stays null until a load succeeds.
 */
#include "engine_library.h"

namespace vindrel::runner {

bool EngineLibrary::load() {
    if (api_)
        return true;
    // Its own dependencies are looked for beside it, then in the system's folders.
    module_ = LoadLibraryExW(path_.c_str(), nullptr,
                             LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module_)
        return false;
    auto getApi = reinterpret_cast<VindrelEngineGetApi>(
        reinterpret_cast<void*>(GetProcAddress(module_, VINDREL_ENGINE_GET_API_SYMBOL)));
    if (!getApi)
        return false;
    const VindrelEngineApi* api = getApi(VINDREL_ENGINE_API_VERSION);
    // A larger table is accepted, as the known fields come first; in a smaller one the last fields
    // would be read past its end.
    if (!api || api->struct_size < sizeof(VindrelEngineApi) ||
        api->version != VINDREL_ENGINE_API_VERSION)
        return false;
    api_ = api;
    return true;
}

} // namespace vindrel::runner

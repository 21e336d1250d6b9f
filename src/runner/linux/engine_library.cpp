#include "runner/linux/engine_library.h"

namespace vindrel::runner {

EngineLibrary::EngineLibrary(const QString& path) : library_(path) {
    // The application stays loaded until the process ends: its types and
    // resources are in use until the very last moment.
    library_.setLoadHints(QLibrary::PreventUnloadHint);
}

bool EngineLibrary::load() {
    if (!library_.load()) {
        error_ = library_.errorString();
        return false;
    }
    auto getApi =
        reinterpret_cast<VindrelEngineGetApi>(library_.resolve(VINDREL_ENGINE_GET_API_SYMBOL));
    if (!getApi) {
        error_ = QStringLiteral("%1 has no %2")
                     .arg(library_.fileName(), QLatin1String(VINDREL_ENGINE_GET_API_SYMBOL));
        return false;
    }
    api_ = getApi(VINDREL_ENGINE_API_VERSION);
    if (!api_ || api_->struct_size < sizeof(VindrelEngineApi) ||
        api_->version != VINDREL_ENGINE_API_VERSION) {
        api_ = nullptr;
        error_ =
            QStringLiteral("%1 speaks another engine interface version").arg(library_.fileName());
        return false;
    }
    return true;
}

} // namespace vindrel::runner

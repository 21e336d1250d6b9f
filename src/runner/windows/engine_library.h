#pragma once
// Loads the application library and hands out its engine table.
#include "platform/engine_api.h"

#include <string>
#include <windows.h>

namespace vindrel::runner {

class EngineLibrary {
  public:
    // path is absolute: a bare name would be searched for in other folders.
    explicit EngineLibrary(std::wstring path) : path_(std::move(path)) {}
    // The library stays loaded until the process ends: the view it made may
    // still receive messages while the window goes.
    ~EngineLibrary() = default;

    bool load();
    const VindrelEngineApi* api() const { return api_; }
    const std::wstring& path() const { return path_; }

  private:
    std::wstring path_;
    HMODULE module_ = nullptr;
    const VindrelEngineApi* api_ = nullptr;
};

} // namespace vindrel::runner

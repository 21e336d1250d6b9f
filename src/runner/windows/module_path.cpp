/*
 * Asks Windows for a module's path and cuts the program's own path at its last separator to get
 * its folder; a failure at either step comes back as nullopt.
 */
#include "module_path.h"

#include <vector>

namespace vindrel::runner {

std::optional<std::wstring> modulePath(HMODULE module, DWORD capacity) {
    if (capacity == 0)
        return std::nullopt;
    std::vector<wchar_t> buffer(capacity, L'\0');
    const DWORD length = GetModuleFileNameW(module, buffer.data(), capacity);
    // A result that fills the buffer was cut (the call then returns capacity).
    if (length == 0 || length >= capacity)
        return std::nullopt;
    return std::wstring(buffer.data(), length);
}

std::optional<std::wstring> programFolder() {
    std::optional<std::wstring> path = modulePath(nullptr);
    if (!path)
        return std::nullopt;
    // For C:\Apps\player.exe the last separator is at index 7, which leaves C:\Apps.
    const size_t slash = path->find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return std::nullopt;
    return path->substr(0, slash);
}

} // namespace vindrel::runner

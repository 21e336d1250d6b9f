#pragma once
// Paths of the installation, built from the program's own file: never from the
// current folder, which another program chooses.
#include <optional>
#include <string>
#include <windows.h>

namespace vindrel::runner {

// The full path of module (nullptr: the program) read into capacity units. A
// path that does not fit is a failure, never a shortened path.
std::optional<std::wstring> modulePath(HMODULE module, DWORD capacity = MAX_PATH);

// The folder of the program, without a trailing separator.
std::optional<std::wstring> programFolder();

} // namespace vindrel::runner

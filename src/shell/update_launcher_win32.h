#pragma once
// Opening a downloaded update package with the Windows shell, without Qt, so
// the Windows program and its tests can build it with the mingw-w64 toolchain.
#ifdef _WIN32
#include <string>

namespace vindrel::shell::win32 {

// Starts applicationPath with the command line and waits for it to exit.
// Gives the exit code, or -1 when the process could not be started.
using RunProcess = long (*)(const std::wstring& applicationPath, std::wstring commandLine,
                            void* context);

enum class ShellLaunch { accepted, refused, notStarted };

// %SystemRoot%\explorer.exe as an absolute path; empty when the Windows
// folder cannot be read.
std::wstring explorerPath();

// CreateProcessW on the absolute path, then waits for the exit code.
long runProcess(const std::wstring& applicationPath, std::wstring commandLine, void* context);

// Hands packagePath (either separator) to the shell: the explorer program by
// absolute path, never a bare name searched from the current or program
// folder, with the path in native separators as its one quoted argument.
// Exit codes 0 and 1 count as accepted.
ShellLaunch openWithShell(const std::wstring& packagePath, RunProcess run = &runProcess,
                          void* context = nullptr);

} // namespace vindrel::shell::win32
#endif

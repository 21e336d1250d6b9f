#pragma once
// Opening a downloaded update package with the Windows shell, without Qt, so
// the Windows program and its tests can build it with the mingw-w64 toolchain.
#ifdef _WIN32
#include <string>

namespace vindrel::shell::win32 {

enum class ShellLaunch { accepted, refused, notStarted };

// Starts applicationPath with the command line; gives the process handle (a
// HANDLE the caller closes), or nullptr when it could not be started.
using StartProcess = void* (*)(const std::wstring& applicationPath, std::wstring commandLine,
                               void* context);

// Told once how a launch ended, on the thread that waited for the shell (never
// the caller's): post it on to the thread that owns the window.
using LaunchDone = void (*)(ShellLaunch outcome, void* context);

// %SystemRoot%\explorer.exe as an absolute path; empty when the Windows
// folder cannot be read.
std::wstring explorerPath();

// CreateProcessW on the absolute path.
void* startProcess(const std::wstring& applicationPath, std::wstring commandLine, void* context);

// Hands packagePath (either separator) to the shell: the explorer program by
// absolute path, never a bare name searched from the current or program
// folder, with the path in native separators as its one quoted argument.
// Returns at once: a thread of its own waits for the shell to exit, so the
// window keeps answering meanwhile, and then calls done with the outcome (exit
// codes 0 and 1 count as accepted). False when nothing was started; done is
// then not called.
bool openWithShell(const std::wstring& packagePath, LaunchDone done, void* doneContext,
                   StartProcess start = &startProcess, void* startContext = nullptr);

} // namespace vindrel::shell::win32
#endif

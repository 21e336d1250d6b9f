/*
 * Opens a package with the Windows shell and reports from a separate thread how that shell process
 * ended. openWithShell builds the command line, starts the process through the given start
 * function and hands the handle to waitForShell in a heap-allocated ShellWait. Once the thread
 * exists, it owns that record and the process handle, and it calls done once. When openWithShell
 * returns false, done is not called and doneContext stays with the caller.
 */
#ifdef _WIN32
#include "shell/updates/update_launcher_win32.h"

#include <windows.h>

namespace vindrel::shell::win32 {

namespace {

struct ShellWait {
    HANDLE process;
    LaunchDone done;
    void* context;
};

DWORD WINAPI waitForShell(void* parameter) {
    auto* wait = static_cast<ShellWait*>(parameter);
    ShellLaunch outcome = ShellLaunch::notStarted;
    // If the wait or the exit code query fails, outcome stays notStarted.
    if (WaitForSingleObject(wait->process, INFINITE) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(wait->process, &code))
            outcome = code < 2 ? ShellLaunch::accepted : ShellLaunch::refused;
    }
    CloseHandle(wait->process);
    wait->done(outcome, wait->context);
    delete wait;
    return 0;
}

} // namespace

std::wstring explorerPath() {
    wchar_t folder[MAX_PATH];
    // A buffer that is too small makes the call return the needed size, so a length of MAX_PATH or
    // more means no usable path.
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::wstring path(folder, length);
    if (path.back() != L'\\')
        path += L'\\';
    return path + L"explorer.exe";
}

void* startProcess(const std::wstring& applicationPath, std::wstring commandLine, void*) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line: it needs its own buffer.
    if (!CreateProcessW(applicationPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

bool openWithShell(const std::wstring& packagePath, LaunchDone done, void* doneContext,
                   StartProcess start, void* startContext) {
    const std::wstring explorer = explorerPath();
    // A quote inside the path would end the quoted argument early.
    if (!done || explorer.empty() || packagePath.empty() ||
        packagePath.find(L'"') != std::wstring::npos)
        return false;
    std::wstring nativePath = packagePath;
    for (wchar_t& c : nativePath)
        if (c == L'/')
            c = L'\\';
    const std::wstring commandLine = L"\"" + explorer + L"\" \"" + nativePath + L"\"";
    const HANDLE process = static_cast<HANDLE>(start(explorer, commandLine, startContext));
    if (!process)
        return false;
    auto* wait = new ShellWait{process, done, doneContext};
    const HANDLE thread = CreateThread(nullptr, 0, &waitForShell, wait, 0, nullptr);
    if (!thread) {
        // The shell runs, but its end cannot be watched: the caller hears of
        // it now, as a launch that did not start.
        CloseHandle(process);
        delete wait;
        return false;
    }
    // Closing the handle does not stop the thread; wait belongs to it now and may already be
    // deleted.
    CloseHandle(thread);
    return true;
}

} // namespace vindrel::shell::win32
#endif

/*
 * Opens a package by running explorer.exe on it and reading the exit code as the answer.
 * openWithShell composes the command line and passes it to the run callback; the default,
 * runProcess, blocks the calling thread until the process exits.
 */
#ifdef _WIN32
#include "shell/update_launcher_win32.h"

#include <windows.h>

namespace vindrel::shell::win32 {

std::wstring explorerPath() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    // On a buffer too small the call returns the size it needs, so a length of MAX_PATH or more
    // means the folder was not written.
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::wstring path(folder, length);
    if (path.back() != L'\\')
        path += L'\\';
    return path + L"explorer.exe";
}

long runProcess(const std::wstring& applicationPath, std::wstring commandLine, void*) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line: it needs its own buffer.
    if (!CreateProcessW(applicationPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    const BOOL read = GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // long has 32 bits on Windows, so an exit code from 0x80000000 up turns negative and
    // openWithShell reports it as notStarted.
    return read ? long(code) : -1;
}

ShellLaunch openWithShell(const std::wstring& packagePath, RunProcess run, void* context) {
    const std::wstring explorer = explorerPath();
    // A quote inside the path would end the quoted argument early, so such a path is refused
    // before anything runs.
    if (explorer.empty() || packagePath.empty() || packagePath.find(L'"') != std::wstring::npos)
        return ShellLaunch::notStarted;
    std::wstring nativePath = packagePath;
    for (wchar_t& c : nativePath)
        if (c == L'/')
            c = L'\\';
    const std::wstring commandLine = L"\"" + explorer + L"\" \"" + nativePath + L"\"";
    const long code = run(explorer, commandLine, context);
    if (code < 0)
        return ShellLaunch::notStarted;
    return code < 2 ? ShellLaunch::accepted : ShellLaunch::refused;
}

} // namespace vindrel::shell::win32
#endif

// The Windows shell hand-off of an update package, run under Wine: explorer
// by absolute path from the Windows folder, the package as one quoted
// argument in native separators, and the exit codes that count as accepted.
// Prints one line per failed check; exits with the number of failures.
#include "shell/update_launcher_win32.h"

#include <cstdio>
#include <string>
#include <windows.h>

using namespace vindrel::shell::win32;

namespace {

struct Recorded {
    int calls = 0;
    std::wstring application;
    std::wstring commandLine;
    long exitCode = 0;
};

long recordingRun(const std::wstring& application, std::wstring commandLine, void* context) {
    auto* recorded = static_cast<Recorded*>(context);
    ++recorded->calls;
    recorded->application = application;
    recorded->commandLine = commandLine;
    return recorded->exitCode;
}

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAIL: %s\n", what);
        ++failures;
    }
}

} // namespace

int wmain() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    check(length > 0 && length < MAX_PATH, "the Windows folder is readable");
    const std::wstring expected = std::wstring(folder) + L"\\explorer.exe";

    // The path it starts is absolute, and a real file.
    const std::wstring explorer = explorerPath();
    check(explorer == expected, "explorer is %SystemRoot%\\explorer.exe");
    check(explorer.size() > 3 && explorer[1] == L':' && explorer[2] == L'\\',
          "the explorer path is absolute");
    check(GetFileAttributesW(explorer.c_str()) != INVALID_FILE_ATTRIBUTES,
          "the explorer program exists");

    Recorded recorded;
    const ShellLaunch outcome = openWithShell(
        L"C:/Users/Ana María/AppData/Local/Temp/vindrel_update_17.msix", &recordingRun, &recorded);
    check(outcome == ShellLaunch::accepted, "exit code 0 is accepted");
    check(recorded.calls == 1, "one process is started");
    check(recorded.application == expected, "the application path is explorer's absolute path");
    check(recorded.commandLine ==
              L"\"" + expected +
                  L"\" \"C:\\Users\\Ana María\\AppData\\Local\\Temp\\vindrel_update_17.msix\"",
          "the package is one quoted argument with backslashes");

    const struct {
        long code;
        ShellLaunch outcome;
        const char* what;
    } codes[] = {
        {1, ShellLaunch::accepted, "exit code 1 is accepted"},
        {2, ShellLaunch::refused, "exit code 2 is refused"},
        {-1, ShellLaunch::notStarted, "a process that cannot start is reported"},
    };
    for (const auto& c : codes) {
        recorded.exitCode = c.code;
        check(openWithShell(L"C:\\Temp\\vindrel_update_1.msix", &recordingRun, &recorded) ==
                  c.outcome,
              c.what);
    }

    recorded.calls = 0;
    check(openWithShell(L"", &recordingRun, &recorded) == ShellLaunch::notStarted &&
              recorded.calls == 0,
          "an empty path starts nothing");

    // The real starter: a program that does not exist cannot start.
    check(runProcess(L"C:\\no\\such\\program.exe", L"\"C:\\no\\such\\program.exe\"", nullptr) == -1,
          "a missing program is not started");

    // The real starter waits for the program and reads its exit code.
    const std::wstring cmd = std::wstring(folder) + L"\\system32\\cmd.exe";
    check(runProcess(cmd, L"\"" + cmd + L"\" /c exit 3", nullptr) == 3,
          "the exit code of a started program is read");

    if (failures == 0)
        std::printf("PASS: update launcher\n");
    return failures;
}

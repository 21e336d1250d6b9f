// The Windows shell hand-off of an update package, run under Wine: explorer
// by absolute path from the Windows folder, the package as one quoted
// argument in native separators, the exit codes that count as accepted, and
// a window that keeps answering while the shell has not exited yet.
// Prints one line per failed check; exits with the number of failures.
// Argument: the stand-in program (a Unix or Windows path).
#include "shell/updates/update_launcher_win32.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <windows.h>

using namespace vindrel::shell::win32;

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAIL: %s\n", what);
        std::fflush(stdout);
        ++failures;
    }
}

// CTest hands over Unix paths; Wine shows the Unix root as drive Z:.
std::wstring windowsPath(std::wstring path) {
    if (!path.empty() && path[0] == L'/')
        path = L"Z:" + path;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

// What the launcher asked to start; the test starts `instead` in its place.
struct Recorded {
    int calls = 0;
    std::wstring application;
    std::wstring commandLine;
    std::wstring insteadApplication;
    std::wstring insteadCommandLine;
    HANDLE process = nullptr; // the test's own handle on what it started
    ~Recorded() {
        if (process)
            CloseHandle(process);
    }
};

void* recordingStart(const std::wstring& application, std::wstring commandLine, void* context) {
    auto* recorded = static_cast<Recorded*>(context);
    ++recorded->calls;
    recorded->application = application;
    recorded->commandLine = commandLine;
    if (recorded->insteadApplication.empty())
        return nullptr;
    void* process =
        startProcess(recorded->insteadApplication, recorded->insteadCommandLine, nullptr);
    if (process)
        DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), &recorded->process,
                        SYNCHRONIZE, FALSE, 0);
    return process;
}

// The outcome, told from the launcher's waiting thread.
struct Outcome {
    HANDLE told = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> calls{0};
    std::atomic<ShellLaunch> outcome{ShellLaunch::notStarted};
    std::atomic<DWORD> thread{0};
    ~Outcome() { CloseHandle(told); }
};

void recordOutcome(ShellLaunch outcome, void* context) {
    auto* o = static_cast<Outcome*>(context);
    o->outcome = outcome;
    o->thread = GetCurrentThreadId();
    ++o->calls;
    SetEvent(o->told);
}

// A safety net for a broken build, not a timing assumption.
constexpr DWORD kLimitMs = 30000;

constexpr UINT kPing = WM_APP + 1;
constexpr UINT kLaunchDone = WM_APP + 2;

struct WindowState {
    std::atomic<bool> done{false};
    ShellLaunch outcome = ShellLaunch::notStarted;
    DWORD doneThread = 0;
};

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<WindowState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == kPing)
        return 42;
    if (message == kLaunchDone && state) {
        state->outcome = ShellLaunch(wParam);
        state->doneThread = GetCurrentThreadId();
        state->done = true;
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The launcher's callback posts to the window, as the application does.
void postToWindow(ShellLaunch outcome, void* context) {
    PostMessageW(static_cast<HWND>(context), kLaunchDone, WPARAM(outcome), 0);
}

// Another thread asks the window over and over whether it answers, and counts
// the answers that came while the shell was still running.
struct Pinger {
    HWND window;
    HANDLE standIn;
    std::atomic<int> answeredWhileRunning{0};
    std::atomic<bool> stop{false};
};

DWORD WINAPI pingLoop(void* parameter) {
    auto* p = static_cast<Pinger*>(parameter);
    while (!p->stop) {
        DWORD_PTR answer = 0;
        const bool running = WaitForSingleObject(p->standIn, 0) == WAIT_TIMEOUT;
        if (SendMessageTimeoutW(p->window, kPing, 0, 0, SMTO_NORMAL, 200, &answer) &&
            answer == 42 && running)
            ++p->answeredWhileRunning;
    }
    return 0;
}

// Dispatches messages until condition holds or kLimitMs passes.
template <class Condition> bool pumpUntil(Condition condition) {
    const ULONGLONG deadline = GetTickCount64() + kLimitMs;
    while (!condition()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    return true;
}

std::wstring quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

void windowAnswersWhileTheShellRuns(const std::wstring& standIn) {
    const wchar_t* eventName = L"vindrel_update_stand_in_release";
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, eventName);

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VindrelLauncherCheck";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    check(window != nullptr, "the message window exists");
    WindowState state;
    SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(&state));

    Recorded recorded;
    recorded.insteadApplication = standIn;
    recorded.insteadCommandLine = quoted(standIn) + L" " + eventName + L" 1";
    const bool started = openWithShell(L"C:/Temp/vindrel_update_5.msix", &postToWindow, window,
                                       &recordingStart, &recorded);
    check(started, "the slow shell is started");
    check(!state.done, "the launch returns before the shell exits");

    check(recorded.process != nullptr, "the stand-in runs");
    Pinger pinger{window, recorded.process};
    const HANDLE pingThread = CreateThread(nullptr, 0, &pingLoop, &pinger, 0, nullptr);
    // The window answers, on this thread's loop, while the shell still runs.
    check(pumpUntil([&] { return pinger.answeredWhileRunning >= 5 || state.done; }),
          "the window answers while the shell runs");
    check(pinger.answeredWhileRunning >= 5 && !state.done,
          "answers came before the shell had exited");
    SetEvent(release);
    check(pumpUntil([&] { return bool(state.done); }), "the end of the shell is told");
    check(state.outcome == ShellLaunch::accepted, "exit code 1 of the slow shell is accepted");
    check(state.doneThread == GetCurrentThreadId(), "the outcome arrives on the window's thread");

    pinger.stop = true;
    WaitForSingleObject(pingThread, kLimitMs);
    CloseHandle(pingThread);
    DestroyWindow(window);
    CloseHandle(release);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::printf("FAIL: the stand-in program is not named\n");
        return 1;
    }
    const std::wstring standIn = windowsPath(argv[1]);

    wchar_t folder[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    check(length > 0 && length < MAX_PATH, "the Windows folder is readable");
    const std::wstring expected = std::wstring(folder) + L"\\explorer.exe";
    const std::wstring cmd = std::wstring(folder) + L"\\system32\\cmd.exe";

    // The path it starts is absolute, and a real file.
    const std::wstring explorer = explorerPath();
    check(explorer == expected, "explorer is %SystemRoot%\\explorer.exe");
    check(explorer.size() > 3 && explorer[1] == L':' && explorer[2] == L'\\',
          "the explorer path is absolute");
    check(GetFileAttributesW(explorer.c_str()) != INVALID_FILE_ATTRIBUTES,
          "the explorer program exists");

    // The command line, and the exit codes that count as accepted.
    const struct {
        int code;
        ShellLaunch outcome;
        const char* what;
    } codes[] = {
        {0, ShellLaunch::accepted, "exit code 0 is accepted"},
        {1, ShellLaunch::accepted, "exit code 1 is accepted"},
        {2, ShellLaunch::refused, "exit code 2 is refused"},
        {3, ShellLaunch::refused, "exit code 3 is refused"},
    };
    for (const auto& c : codes) {
        Recorded recorded;
        recorded.insteadApplication = cmd;
        recorded.insteadCommandLine = quoted(cmd) + L" /c exit " + std::to_wstring(c.code);
        Outcome outcome;
        const bool started =
            openWithShell(L"C:/Users/Ana María/AppData/Local/Temp/vindrel_update_17.msix",
                          &recordOutcome, &outcome, &recordingStart, &recorded);
        check(started, "the shell is started");
        check(WaitForSingleObject(outcome.told, kLimitMs) == WAIT_OBJECT_0, "the end is told");
        check(outcome.outcome == c.outcome, c.what);
        check(outcome.calls == 1, "the end is told once");
        check(outcome.thread != GetCurrentThreadId(), "the wait runs on a thread of its own");
        check(recorded.calls == 1, "one process is started");
        check(recorded.application == expected, "the application path is explorer's absolute path");
        check(recorded.commandLine ==
                  L"\"" + expected +
                      L"\" \"C:\\Users\\Ana María\\AppData\\Local\\Temp\\vindrel_update_17.msix\"",
              "the package is one quoted argument with backslashes");
    }

    // Nothing starts: no outcome is told later.
    for (const wchar_t* path : {L"", L"C:\\Temp\\a\"b.msix"}) {
        Recorded recorded;
        Outcome outcome;
        check(!openWithShell(path, &recordOutcome, &outcome, &recordingStart, &recorded) &&
                  recorded.calls == 0,
              "an empty or quoted path starts nothing");
        check(outcome.calls == 0, "nothing is told for a launch that did not start");
    }
    {
        Recorded recorded; // starts nothing in place of explorer
        Outcome outcome;
        check(!openWithShell(L"C:\\Temp\\vindrel_update_1.msix", &recordOutcome, &outcome,
                             &recordingStart, &recorded) &&
                  recorded.calls == 1,
              "a shell that cannot start is reported");
        check(outcome.calls == 0, "nothing is told for a shell that did not start");
    }
    check(startProcess(L"C:\\no\\such\\program.exe", L"\"C:\\no\\such\\program.exe\"", nullptr) ==
              nullptr,
          "a missing program is not started");

    windowAnswersWhileTheShellRuns(standIn);

    if (failures == 0)
        std::printf("PASS: update launcher\n");
    return failures;
}

// The Windows program's parts in one process: text conversion, arguments, the
// module path rule, the window base (DPI, messages, title bar theme, class
// registration), the main window on the fake engine, and the channel handlers.
#include "channel_handlers.h"
#include "check.h"
#include "console.h"
#include "main_window.h"
#include "module_path.h"
#include "text.h"
#include "win32_seams.h"
#include "win32_window.h"
#include "window_support.h"

#include <optional>
#include <string>
#include <vector>

using namespace vindrel::runner;
using vindrel::codec::MethodCall;
using vindrel::codec::MethodReply;
using vindrel::codec::Value;

namespace {

std::wstring fakeEnginePath;

// Seams that record instead of calling the system.
struct Recorded {
    UINT dpi = 96;
    std::vector<std::pair<DWORD, BOOL>> attributes;
    std::vector<EXECUTION_STATE> states;
    std::vector<DWORD> attachedConsoles;
};
Recorded recorded;

void installSeams() {
    static const Win32Seams system = seams();
    seams() = system;
    recorded = Recorded{};
    seams().monitorDpi = [](POINT) { return recorded.dpi; };
    seams().setWindowAttribute = [](HWND, DWORD attribute, const void* value, DWORD size) {
        recorded.attributes.push_back(
            {attribute, size == sizeof(BOOL) ? *static_cast<const BOOL*>(value) : -1});
        return S_OK;
    };
    seams().setThreadExecutionState = [](EXECUTION_STATE state) {
        recorded.states.push_back(state);
        return EXECUTION_STATE(ES_CONTINUOUS);
    };
    seams().attachConsole = [](DWORD process) {
        recorded.attachedConsoles.push_back(process);
        return FALSE;
    };
}

class PlainWindow : public Win32Window {};

HWND makeChild(HWND parent) {
    return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

bool classRegistered() {
    WNDCLASSW info{};
    return GetClassInfoW(GetModuleHandleW(nullptr), kWindowClassName, &info) != 0;
}

void wideToUtf8Cases() {
    struct Row {
        std::wstring in;
        std::string out;
    };
    const std::vector<Row> rows = {
        {L"", ""},
        {L"Vindrel Player", "Vindrel Player"},
        {L"\u00f1and\u00fa con blancos", "\xc3\xb1"
                                         "and\xc3\xba con blancos"},
        {L"\U0001F4FA", "\xf0\x9f\x93\xba"},
        {std::wstring(L"a") + wchar_t(0xD800) + L"b", ""},
        {std::wstring(1, wchar_t(0xDC00)), ""},
    };
    for (const Row& row : rows)
        CHECK_EQ(wideToUtf8(row.in.c_str()), row.out);
    CHECK_EQ(wideToUtf8(nullptr), std::string());
    const std::wstring longText(40000, L'x');
    CHECK_EQ(wideToUtf8(longText.c_str()), std::string(32767, 'x'));
}

void commandLineArguments() {
    struct Row {
        std::wstring line;
        std::vector<std::string> arguments;
    };
    const std::vector<Row> rows = {
        {L"vindrel_player.exe", {}},
        {L"\"C:\\Program Files\\Vindrel\\vindrel_player.exe\" --x", {"--x"}},
        {L"p.exe a \"b c\" \u00f1", {"a", "b c", "\xc3\xb1"}},
        {std::wstring(L"p.exe first ") + wchar_t(0xD800) + L" last", {"first", "", "last"}},
    };
    for (const Row& row : rows) {
        const auto arguments = argumentsOfCommandLine(row.line.c_str());
        CHECK_EQ(arguments.size(), row.arguments.size());
        for (size_t i = 0; i < arguments.size(); ++i)
            CHECK_EQ(arguments[i], row.arguments[i]);
    }
}

void modulePathNeverShortened() {
    const std::optional<std::wstring> full = modulePath(nullptr, 32768);
    CHECK(full && !full->empty());
    const DWORD length = DWORD(full->size());
    // Room for the path and its terminator: the path; anything less: failure.
    CHECK(modulePath(nullptr, length + 1) == full);
    CHECK(!modulePath(nullptr, length));
    CHECK(!modulePath(nullptr, length / 2));
    CHECK(!modulePath(nullptr, 0));
    CHECK(programFolder() == full->substr(0, full->find_last_of(L'\\')));
}

void creationScalesByDpi() {
    struct Row {
        UINT dpi;
        const char* rect;
    };
    for (const Row& row :
         {Row{96, "10,10,1280,720"}, Row{120, "12,12,1600,900"}, Row{144, "15,15,1920,1080"}}) {
        installSeams();
        recorded.dpi = row.dpi;
        PlainWindow window;
        CHECK(window.createWindow(L"Vindrel Player", {10, 10}, {1280, 720}));
        CHECK_EQ(test::windowRect(window.windowHandle()), std::string(row.rect));
        CHECK(!IsWindowVisible(window.windowHandle()));
        wchar_t title[64] = {};
        CHECK_EQ(GetWindowTextW(window.windowHandle(), title, 64), 14);
        CHECK(std::wstring(title) == L"Vindrel Player");
    }
}

void secondCreateReplacesTheWindowAndClassFollowsObjects() {
    installSeams();
    {
        PlainWindow window;
        CHECK(window.createWindow(L"one", {10, 10}, {200, 100}));
        HWND first = window.windowHandle();
        CHECK(window.createWindow(L"two", {10, 10}, {200, 100}));
        CHECK(!IsWindow(first));
        CHECK(IsWindow(window.windowHandle()));
        CHECK_EQ(Win32Window::liveWindowCount(), 1);
        CHECK(classRegistered());
        // Closed by the system while the object lives: the class stays.
        DestroyWindow(window.windowHandle());
        CHECK(window.windowHandle() == nullptr);
        CHECK(classRegistered());
    }
    CHECK_EQ(Win32Window::liveWindowCount(), 0);
    CHECK(!classRegistered());
    CHECK(!Win32Window::windowClassRegistered());
    // And it is registered again by the next window.
    PlainWindow again;
    CHECK(again.createWindow(L"three", {10, 10}, {200, 100}));
    CHECK(classRegistered());
}

void messages() {
    installSeams();
    test::setThemeValue(0);
    PlainWindow window;
    CHECK(window.createWindow(L"Vindrel Player", {10, 10}, {640, 360}));
    HWND hwnd = window.windowHandle();
    HWND child = makeChild(hwnd);
    window.attachChildView(child);
    CHECK(GetParent(child) == hwnd);
    CHECK_EQ(test::childRect(child), test::clientRect(hwnd));

    RECT suggested{100, 50, 1700, 950};
    SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    CHECK_EQ(test::windowRect(hwnd), std::string("100,50,1600,900"));

    // The child follows the client area (SetWindowPos above sent WM_SIZE too).
    MoveWindow(child, 0, 0, 5, 5, FALSE);
    SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, 0);
    CHECK_EQ(test::childRect(child), test::clientRect(hwnd));

    SetFocus(nullptr);
    SendMessageW(hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
    CHECK(GetFocus() == child);

    // The theme changes while running: applied again.
    recorded.attributes.clear();
    test::setThemeValue(1);
    SendMessageW(hwnd, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    CHECK_EQ(recorded.attributes.size(), size_t(1));
    CHECK_EQ(recorded.attributes[0].second, FALSE);

    // Closing: quit only when asked for.
    window.setQuitWhenClosed(true);
    DestroyWindow(hwnd);
    MSG quit;
    CHECK(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    CHECK_EQ(int(quit.wParam), 0);
    PlainWindow other;
    CHECK(other.createWindow(L"x", {0, 0}, {100, 100}));
    DestroyWindow(other.windowHandle());
    CHECK(!PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    test::setThemeValue(-1);
}

void titleBarTheme() {
    struct Row {
        int value; // -1: no value
        int calls;
        BOOL dark;
    };
    for (const Row& row : {Row{0, 1, TRUE}, Row{1, 1, FALSE}, Row{7, 1, FALSE}, Row{-1, 0, 0}}) {
        installSeams();
        test::setThemeValue(row.value);
        PlainWindow window;
        CHECK(window.createWindow(L"t", {0, 0}, {100, 100}));
        CHECK_EQ(int(recorded.attributes.size()), row.calls);
        if (row.calls) {
            CHECK_EQ(recorded.attributes[0].first, kDarkModeAttribute);
            CHECK_EQ(recorded.attributes[0].second, row.dark);
        }
    }
    test::setThemeValue(-1);
}

// The fake engine loaded into this process; its log tells what it was asked.
using LogFunction = const char* (*)();
using ResetFunction = void (*)(const char*, uint32_t);

std::string fakeLog() {
    auto function = reinterpret_cast<LogFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"app.so"), "fake_engine_log")));
    return function ? function() : "";
}

bool resetFake(const char* mode, UINT consume = 0) {
    HMODULE module = LoadLibraryW(fakeEnginePath.c_str());
    auto function = reinterpret_cast<ResetFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "fake_engine_reset")));
    if (!function)
        return false;
    function(mode, consume);
    return true;
}

bool logHas(const std::string& text) {
    return fakeLog().find(text) != std::string::npos;
}

ProjectSettings fakeSettings() {
    return {L"C:\\x\\data\\assets", fakeEnginePath, {"a", "\xc3\xb1"}};
}

void mainWindowOnTheEngine() {
    installSeams();
    CHECK(resetFake("quiet", WM_USER + 5));
    MainWindow window(fakeSettings());
    CHECK(window.createWindow(L"Vindrel Player", {10, 10}, {640, 360}));
    HWND hwnd = window.windowHandle();
    CHECK(!IsWindowVisible(hwnd));
    // Channels in place before the view is embedded, the callback before the redraw.
    const std::string log = fakeLog();
    const size_t created = log.find("create size=");
    const size_t handlers = log.find("set_message_handler channel=vindrel/screen_awake set=1");
    const size_t callback = log.find("set_next_frame_callback");
    const size_t redraw = log.find("force_redraw");
    CHECK(created != std::string::npos && handlers != std::string::npos);
    CHECK(created < handlers && handlers < callback && callback < redraw);
    CHECK(log.find("argc=2 arg=61 arg=c3b1") != std::string::npos);

    CHECK(test::pumpUntil([&] { return IsWindowVisible(hwnd) != 0; }));
    CHECK(IsZoomed(hwnd));
    HWND child = GetWindow(hwnd, GW_CHILD);
    CHECK(child != nullptr);
    CHECK_EQ(test::childRect(child), test::clientRect(hwnd));
    CHECK(GetFocus() == child);

    // Full screen takes the whole monitor of the window, taskbar included, and
    // leaving it restores the maximized window with its frame.
    const std::string maximized = test::windowRect(hwnd);
    seams().monitorOfWindow = [](HWND) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        monitor.rcMonitor = {1920, 0, 3840, 1080};
        monitor.rcWork = {1920, 0, 3840, 1040};
        return monitor;
    };
    window.setFullScreen(true);
    CHECK(window.isFullScreen());
    CHECK_EQ(test::windowRect(hwnd), std::string("1920,0,1920,1080"));
    CHECK((GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) == 0);
    CHECK_EQ(test::childRect(child), test::clientRect(hwnd));
    window.setFullScreen(false);
    CHECK(!window.isFullScreen());
    CHECK(IsZoomed(hwnd));
    CHECK_EQ(test::windowRect(hwnd), maximized);
    CHECK((GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION) == WS_CAPTION);

    SendMessageW(hwnd, WM_FONTCHANGE, 0, 0);
    CHECK(logHas("reload_system_fonts"));
    // The engine sees top-level messages first and may answer them itself.
    CHECK_EQ(SendMessageW(hwnd, WM_USER + 5, 0, 0), LRESULT(42));

    DestroyWindow(hwnd);
    CHECK(window.windowHandle() == nullptr);
    CHECK(logHas("set_message_handler channel=vindrel/window set=0"));
    CHECK(logHas("destroy "));
}

// Minimising or hiding the program's window is the application's lifecycle:
// the view inside never sees it, so the window tells the engine once per change.
void lifecycleFollowsTheWindow() {
    installSeams();
    CHECK(resetFake("quiet"));
    MainWindow window(fakeSettings());
    CHECK(window.createWindow(L"Vindrel Player", {10, 10}, {640, 360}));
    HWND hwnd = window.windowHandle();
    CHECK(test::pumpUntil([&] { return IsWindowVisible(hwnd) != 0; }));
    // Shown for the first frame: the application started as shown.
    CHECK(!logHas("lifecycle state="));

    const auto states = [] {
        std::string out;
        const std::string log = fakeLog();
        for (size_t at = log.find("lifecycle state="); at != std::string::npos;
             at = log.find("lifecycle state=", at + 1))
            out += log[at + 16];
        return out;
    };
    ShowWindow(hwnd, SW_MINIMIZE);
    CHECK(test::pumpUntil([&] { return IsIconic(hwnd) != 0; }));
    CHECK_EQ(states(), std::string("2"));
    ShowWindow(hwnd, SW_MINIMIZE);
    CHECK_EQ(states(), std::string("2"));
    ShowWindow(hwnd, SW_RESTORE);
    CHECK(test::pumpUntil([&] { return IsIconic(hwnd) == 0; }));
    CHECK_EQ(states(), std::string("20"));
    ShowWindow(hwnd, SW_HIDE);
    CHECK_EQ(states(), std::string("202"));
    ShowWindow(hwnd, SW_SHOW);
    CHECK_EQ(states(), std::string("2020"));
    // The message as a host without Qt's help would get it, straight from the system.
    SendMessageW(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
    CHECK_EQ(states(), std::string("20202"));
    DestroyWindow(hwnd);
}

void mainWindowWithoutView() {
    struct Row {
        const char* mode;
        bool missingLibrary;
    };
    for (const Row& row : {Row{"no-view", false}, Row{"quiet", true}}) {
        installSeams();
        CHECK(resetFake(row.mode));
        ProjectSettings settings = fakeSettings();
        if (row.missingLibrary)
            settings.appLibraryPath = L"C:\\nowhere\\data\\app.so";
        MainWindow window(settings);
        CHECK(!window.createWindow(L"Vindrel Player", {10, 10}, {640, 360}));
        CHECK_EQ(logHas("set_next_frame_callback"), false);
        CHECK_EQ(logHas("create size="), !row.missingLibrary);
        CHECK_EQ(logHas("destroy "), !row.missingLibrary);
    }
}

class CountingTarget : public FullScreenTarget {
  public:
    bool isFullScreen() const override { return on; }
    void setFullScreen(bool value) override {
        on = value;
        ++changes;
    }
    bool on = false;
    int changes = 0;
};

void windowChannel() {
    struct Row {
        Value argument;
        bool expected;
    };
    const std::vector<Row> rows = {{Value(true), true},
                                   {Value(false), false},
                                   {Value(), false},
                                   {Value("true"), false},
                                   {Value(std::int32_t(1)), false}};
    for (const Row& row : rows) {
        CountingTarget target;
        const MethodReply reply = handleWindowChannelCall({"setFullScreen", row.argument}, &target);
        CHECK(reply.kind == MethodReply::Kind::success && reply.value.isNull());
        CHECK_EQ(target.on, row.expected);
        CHECK_EQ(target.changes, row.expected ? 1 : 0);
    }
    CountingTarget target;
    handleWindowChannelCall({"setFullScreen", Value(true)}, &target);
    handleWindowChannelCall({"setFullScreen", Value(true)}, &target);
    CHECK_EQ(target.changes, 1);
    CHECK(handleWindowChannelCall({"setFullScreen", Value(true)}, nullptr).kind ==
          MethodReply::Kind::success);
}

void methodNamesAreExact() {
    installSeams();
    CountingTarget target;
    for (const char* name : {"setfullscreen", "SetFullScreen", "setFullScreen ", "getAppInfo"})
        CHECK(handleWindowChannelCall({name, Value(true)}, &target).kind ==
              MethodReply::Kind::notImplemented);
    for (const char* name : {"getappinfo", "GetAppInfo", "setFullScreen"})
        CHECK(handleDeviceCapabilitiesCall({name, Value()}).kind ==
              MethodReply::Kind::notImplemented);
    CHECK(handleScreenAwakeCall({"SetKeepScreenOn", Value(true)}).kind ==
          MethodReply::Kind::notImplemented);
    CHECK_EQ(target.changes, 0);
    CHECK(recorded.states.empty());
    CHECK(vindrel::codec::encodeReply(MethodReply::notImplemented()).empty());
}

void appInfo() {
    struct Row {
        DWORD ms, ls;
        const char* name;
        std::int32_t build;
    };
    for (const Row& row :
         {Row{0x00010000, 0x00010002, "1.0.1", 2}, Row{0x0002000F, 0x00030028, "2.15.3", 40},
          Row{0xFFFF0000, 0x0000FFFF, "65535.0.0", 65535}}) {
        const Value info = appInfoOfFileVersion(row.ms, row.ls);
        CHECK_EQ(info.entries().size(), size_t(2));
        CHECK(info.find("versionName") && info.find("versionName")->toText() == row.name);
        const Value* build = info.find("buildNumber");
        CHECK(build && build->kind() == Value::Kind::int32);
        CHECK_EQ(build->toInteger(), std::int64_t(row.build));
    }
    // This test program has no version resource: an empty map, still a success.
    const MethodReply reply = handleDeviceCapabilitiesCall({"getAppInfo", Value(std::int32_t(3))});
    CHECK(reply.kind == MethodReply::Kind::success);
    CHECK(reply.value.isMap() && reply.value.entries().empty());
}

void screenAwake() {
    installSeams();
    for (const Value& argument : {Value(true), Value(false), Value("yes"), Value()})
        CHECK(handleScreenAwakeCall({"setKeepScreenOn", argument}).kind ==
              MethodReply::Kind::success);
    const EXECUTION_STATE awake = ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED;
    CHECK_EQ(recorded.states.size(), size_t(4));
    CHECK_EQ(recorded.states[0], awake);
    CHECK_EQ(recorded.states[1], EXECUTION_STATE(ES_CONTINUOUS));
    CHECK_EQ(recorded.states[2], EXECUTION_STATE(ES_CONTINUOUS));
    CHECK_EQ(recorded.states[3], EXECUTION_STATE(ES_CONTINUOUS));
}

void malformedCallNeverReachesTheHandler() {
    bool reached = false;
    const std::uint8_t bad[] = {0x42};
    const auto out = serveRawCall(bad, sizeof bad, [&](const MethodCall&) {
        reached = true;
        return MethodReply::success({});
    });
    CHECK(!reached);
    const MethodReply reply = vindrel::codec::decodeReply(out.data(), out.size());
    CHECK(reply.kind == MethodReply::Kind::error && reply.errorCode == "invalid_message");
}

void consoleAttachesToTheParent() {
    installSeams();
    attachDebugConsole();
    CHECK_EQ(recorded.attachedConsoles.size(), size_t(1));
    CHECK_EQ(recorded.attachedConsoles[0], DWORD(ATTACH_PARENT_PROCESS));
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::printf("usage: tst_units FAKE_ENGINE_DLL\n");
        return 2;
    }
    fakeEnginePath = test::windowsPath(argv[1]);
    return check::runAll({
        {"wideToUtf8Cases", wideToUtf8Cases},
        {"commandLineArguments", commandLineArguments},
        {"modulePathNeverShortened", modulePathNeverShortened},
        {"creationScalesByDpi", creationScalesByDpi},
        {"secondCreateReplacesTheWindowAndClassFollowsObjects",
         secondCreateReplacesTheWindowAndClassFollowsObjects},
        {"messages", messages},
        {"titleBarTheme", titleBarTheme},
        {"mainWindowOnTheEngine", mainWindowOnTheEngine},
        {"lifecycleFollowsTheWindow", lifecycleFollowsTheWindow},
        {"mainWindowWithoutView", mainWindowWithoutView},
        {"windowChannel", windowChannel},
        {"methodNamesAreExact", methodNamesAreExact},
        {"appInfo", appInfo},
        {"screenAwake", screenAwake},
        {"malformedCallNeverReachesTheHandler", malformedCallNeverReachesTheHandler},
        {"consoleAttachesToTheParent", consoleAttachesToTheParent},
    });
}

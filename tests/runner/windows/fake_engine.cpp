// Stands in for the application library (data\app.so) in the Windows
// program's tests. It logs every interface call and what it saw of the host's
// window, makes a child view, reports the next frame, and in its "script" mode
// then calls the channels one after the other and closes the window.
// VINDREL_FAKE_ENGINE_MODE: script (default), quiet (nothing after the frame),
// no-view (an engine without a view). VINDREL_FAKE_ENGINE_LOG: file to append to.
#include "codec/method_codec.h"
#include "platform/engine_api.h"

#include <cstdio>
#include <map>
#include <string>
#include <windows.h>

using vindrel::codec::Value;

// One call awaiting its answer. call() allocates it and hands it to the channel's handler as an
// opaque token; sendReply() logs the method name and deletes it, so a token must be answered
// exactly once and not used afterwards.
struct VindrelReply {
    std::string what;
};

namespace {

// Both messages are posted, never sent, so the frame and each script step run from the message
// loop after the current engine call has returned.
const UINT kFrame = WM_APP + 10;
const UINT kNextStep = WM_APP + 11;
const wchar_t kViewClass[] = L"FAKE_ENGINE_VIEW";

std::string& logText() {
    static std::string text;
    return text;
}

// The variable is read once, so changing it later has no effect in this process; modeOverride
// serves that purpose. When the value does not fit, the API returns the size it needs, so a value
// of 64 or more characters falls back to "script", as does an unset one.
std::string mode() {
    static std::string value = [] {
        char buffer[64] = {};
        const DWORD n = GetEnvironmentVariableA("VINDREL_FAKE_ENGINE_MODE", buffer, sizeof buffer);
        return n > 0 && n < sizeof buffer ? std::string(buffer) : std::string("script");
    }();
    return value;
}
std::string modeOverride;
std::string currentMode() {
    return modeOverride.empty() ? mode() : modeOverride;
}

// Every line goes to memory for fake_engine_log() and, if a path is set, to the file. Opening and
// closing the file for each line keeps earlier lines on disk even if the process is terminated.
void log(const std::string& line) {
    logText() += line + "\n";
    char path[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("VINDREL_FAKE_ENGINE_LOG", path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return;
    if (FILE* file = std::fopen(path, "ab")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}

// Hex keeps spaces out of the values, because the log's reader splits lines at whitespace: "b"
// becomes 62. Empty input becomes "-", which the reader turns back into an empty string.
std::string hex(const std::uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out.empty() ? "-" : out;
}
std::string hex(const std::string& text) {
    return hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Written as left, top, width, height, so the edges 15,15,1935,1095 give "15,15,1920,1080".
std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top);
}

struct Handler {
    VindrelMessageHandler function = nullptr;
    void* userData = nullptr;
};

struct Engine {
    HWND parent = nullptr;
    HWND view = nullptr;
    VindrelFrameCallback frame = nullptr;
    void* frameData = nullptr;
    std::map<std::string, Handler> handlers;
    int step = 0;
};

// The window procedure and the script receive no engine pointer and find theirs here. Creation
// sets it and destruction clears it, so with several engines only the latest is driven.
Engine* current = nullptr;
std::wstring hostClass;

// The event text may hold spaces but no "=", since the reader joins words without one into the
// event's name.
void windowFacts(const char* event) {
    if (!current)
        return;
    HWND parent = current->parent;
    RECT window{}, client{}, child{};
    GetWindowRect(parent, &window);
    GetClientRect(parent, &client);
    if (current->view) {
        GetWindowRect(current->view, &child);
        // A RECT is laid out as two points, so both corners move from screen to client coordinates
        // at once, which makes child directly comparable with client.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&child), 2);
    }
    const LONG style = GetWindowLongW(parent, GWL_STYLE);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(parent, MONITOR_DEFAULTTONEAREST), &monitor);
    // WS_CAPTION consists of two style bits, so the whole mask is compared; a window with a border
    // alone would pass a simple non-zero test.
    log(std::string(event) + " visible=" + std::to_string(IsWindowVisible(parent) ? 1 : 0) +
        " zoomed=" + std::to_string(IsZoomed(parent) ? 1 : 0) + " window=" + rectText(window) +
        " client=" + rectText(client) + " child=" + rectText(child) +
        " focus=" + std::to_string(current->view && GetFocus() == current->view ? 1 : 0) +
        " caption=" + std::to_string((style & WS_CAPTION) == WS_CAPTION ? 1 : 0) +
        " monitor=" + rectText(monitor.rcMonitor));
}

// Sends one call as the application would; the reply comes through send_reply.
void call(const char* channel, const char* method, Value argument) {
    const auto it = current->handlers.find(channel);
    if (it == current->handlers.end()) {
        log(std::string("unserved channel=") + channel);
        // No reply will come to advance the script, so the next step is posted here.
        PostMessageW(current->view, kNextStep, 0, 0);
        return;
    }
    const auto message = vindrel::codec::encodeMethodCall({method, std::move(argument)});
    auto* reply = new VindrelReply{std::string(method)};
    log(std::string("call channel=") + channel + " method=" + method);
    // The handler may answer before it returns, which deletes the token, so the line below logs
    // the method argument instead. A reply logged between the two call lines shows that the host
    // answered inside the call.
    it->second.function(it->second.userData, message.data(), message.size(), reply);
    log(std::string("call returned method=") + method);
}

// Each step first logs the window as the previous call left it, then makes the next call. Step 1
// asks for full screen, for example, and step 2 records the result as "full screen".
void runStep() {
    switch (current->step++) {
    case 0:
        call("vindrel/device_capabilities", "getAppInfo", Value("ignored"));
        break;
    case 1:
        windowFacts("before full screen");
        call("vindrel/window", "setFullScreen", Value(true));
        break;
    case 2:
        windowFacts("full screen");
        call("vindrel/window", "setFullScreen", Value(true));
        break;
    case 3:
        windowFacts("full screen again");
        call("vindrel/window", "setFullScreen", Value(false));
        break;
    case 4:
        windowFacts("windowed");
        // The capital S is deliberate: the test expects this spelling to be answered as not
        // implemented.
        call("vindrel/window", "SetFullScreen", Value(true));
        break;
    case 5:
        windowFacts("after other case");
        call("vindrel/screen_awake", "setKeepScreenOn", Value(true));
        break;
    default:
        log("closing");
        PostMessageW(current->parent, WM_CLOSE, 0, 0);
        break;
    }
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kFrame && current && current->frame) {
        windowFacts("frame");
        auto callback = current->frame;
        // Cleared before the call, so a callback fires once and can register another from inside
        // itself without losing it.
        current->frame = nullptr;
        callback(current->frameData);
        windowFacts("shown");
        if (currentMode() == "script")
            PostMessageW(window, kNextStep, 0, 0);
        return 0;
    }
    if (message == kNextStep && current) {
        runStep();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

VindrelEngine* createViewController(VindrelWindowId parent, int32_t width, int32_t height,
                                    const VindrelProjectSettings* settings) {
    auto* engine = new Engine;
    engine->parent = reinterpret_cast<HWND>(parent);
    current = engine;
    wchar_t name[256] = {};
    GetClassNameW(engine->parent, name, 256);
    hostClass = name;
    std::string line = "create size=" + std::to_string(width) + "," + std::to_string(height);
    // The fields are read only if the caller's structure is at least as large as the one known
    // here; otherwise the line goes without them.
    if (settings && settings->struct_size >= sizeof(VindrelProjectSettings)) {
        line += " assets=" + hex(settings->assets_path ? settings->assets_path : "");
        line += " library=" + hex(settings->app_library_path ? settings->app_library_path : "");
        line += " argc=" + std::to_string(settings->argc);
        for (int i = 0; i < settings->argc; ++i)
            line += " arg=" + hex(settings->argv[i]);
    }
    wchar_t title[64] = {};
    const int titleLength = GetWindowTextW(engine->parent, title, 64);
    // One UTF-16 unit needs at most three UTF-8 bytes, so this always suffices: a 14-unit ASCII
    // title gets 42 bytes and is then cut to the 14 written.
    std::string titleUtf8(size_t(titleLength) * 3, '\0');
    titleUtf8.resize(size_t(WideCharToMultiByte(CP_UTF8, 0, title, titleLength, titleUtf8.data(),
                                                int(titleUtf8.size()), nullptr, nullptr)));
    line += " title=" + hex(titleUtf8) + " title_units=" + std::to_string(titleLength);
    line +=
        " class_icon=" + std::to_string(GetClassLongPtrW(engine->parent, GCLP_HICON) != 0 ? 1 : 0);
    log(line);
    // Logged before the view exists, so child is 0,0,0,0 here. It relies on current being set
    // above.
    windowFacts("created");
    if (currentMode() != "no-view") {
        WNDCLASSW viewClass{};
        viewClass.lpfnWndProc = viewProcedure;
        viewClass.hInstance = GetModuleHandleW(L"app.so");
        viewClass.lpszClassName = kViewClass;
        // For a second engine this fails because the class already exists, and the window below
        // uses the existing class.
        RegisterClassW(&viewClass);
        engine->view =
            CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                            engine->parent, nullptr, viewClass.hInstance, nullptr);
    }
    return reinterpret_cast<VindrelEngine*>(engine);
}

Engine* asEngine(VindrelEngine* engine) {
    return reinterpret_cast<Engine*>(engine);
}

// The order matters: the facts need a live engine, and DestroyWindow sends messages to
// viewProcedure, which may still look at current. Only then is the pointer cleared and the engine
// freed.
void destroyViewController(VindrelEngine* engine) {
    windowFacts("destroy");
    if (asEngine(engine)->view)
        DestroyWindow(asEngine(engine)->view);
    if (current == asEngine(engine))
        current = nullptr;
    delete asEngine(engine);
}

VindrelWindowId viewWindowId(VindrelEngine* engine) {
    log("view_window_id");
    return VindrelWindowId(asEngine(engine)->view);
}

// Only stores the callback; it runs when the kFrame message posted by forceRedraw() arrives. A
// second registration before that replaces the first.
void setNextFrameCallback(VindrelEngine* engine, VindrelFrameCallback callback, void* data) {
    log("set_next_frame_callback");
    asEngine(engine)->frame = callback;
    asEngine(engine)->frameData = data;
}

void forceRedraw(VindrelEngine* engine) {
    log("force_redraw");
    if (asEngine(engine)->view)
        PostMessageW(asEngine(engine)->view, kFrame, 0, 0);
}

UINT consumed = 0;

// Claims only the message number given to fake_engine_reset(); zero claims none. The result is
// written only when 1 is returned.
int handleTopLevelMessage(VindrelEngine*, VindrelWindowId, uint32_t message, uint64_t, int64_t,
                          int64_t* result) {
    if (consumed != 0 && message == consumed) {
        log("top_level consumed=" + std::to_string(message));
        *result = 42;
        return 1;
    }
    return 0;
}

void reloadSystemFonts(VindrelEngine*) {
    log("reload_system_fonts");
}

void setMessageHandler(VindrelEngine* engine, const char* channel, VindrelMessageHandler handler,
                       void* userData) {
    log(std::string("set_message_handler channel=") + channel + " set=" + (handler ? "1" : "0"));
    // A null handler removes the channel, after which a scripted call to it is logged as unserved.
    if (handler)
        asEngine(engine)->handlers[channel] = {handler, userData};
    else
        asEngine(engine)->handlers.erase(channel);
}

void sendReply(VindrelEngine* engine, VindrelReply* reply, const uint8_t* data, size_t size) {
    log("reply method=" + reply->what + " bytes=" + hex(data, size));
    delete reply;
    // In script mode the reply is what drives the next step, so a call left unanswered stops the
    // script there.
    if (currentMode() == "script" && asEngine(engine)->view)
        PostMessageW(asEngine(engine)->view, kNextStep, 0, 0);
}

void setLifecycleState(VindrelEngine*, uint32_t state) {
    log("lifecycle state=" + std::to_string(state));
}

// Filled by position, so the entries must follow the field order of VindrelEngineApi.
const VindrelEngineApi kApi = {
    sizeof(VindrelEngineApi),
    VINDREL_ENGINE_API_VERSION,
    createViewController,
    destroyViewController,
    viewWindowId,
    setNextFrameCallback,
    forceRedraw,
    handleTopLevelMessage,
    reloadSystemFonts,
    setMessageHandler,
    sendReply,
    setLifecycleState,
};

} // namespace

extern "C" {

VINDREL_ENGINE_EXPORT const VindrelEngineApi* vindrel_engine_get_api(uint32_t version) {
    log("get_api version=" + std::to_string(version));
    return version == VINDREL_ENGINE_API_VERSION ? &kApi : nullptr;
}

// For tests that load the fake into their own process.
VINDREL_ENGINE_EXPORT const char* fake_engine_log() {
    // The pointer holds only until the next logged line or reset, so callers should copy the text.
    return logText().c_str();
}
VINDREL_ENGINE_EXPORT void fake_engine_reset(const char* newMode, uint32_t consumeMessage) {
    logText().clear();
    // Null returns to the mode from the environment. The log file and any live engine are left as
    // they are.
    modeOverride = newMode ? newMode : "";
    consumed = consumeMessage;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    // Runs as the library is unloaded, when the host's window should be gone, so the class is
    // looked up by its remembered name. A 0 means the host has unregistered it; if no engine was
    // ever created, nothing is logged.
    if (reason == DLL_PROCESS_DETACH && !hostClass.empty()) {
        WNDCLASSEXW info{};
        info.cbSize = sizeof info;
        const BOOL registered =
            GetClassInfoExW(GetModuleHandleW(nullptr), hostClass.c_str(), &info);
        log("detach host_class_registered=" + std::to_string(registered ? 1 : 0));
    }
    return TRUE;
}
}

/*
 * Ties the engine's life to the native window and carries traffic both ways between them. Once the
 * window exists, the library is loaded, the engine made and its view attached; the window shows
 * only when the first frame arrives. Channel calls from the engine are queued, served from the
 * message loop and answered through send_reply. Window messages first update the reported
 * lifecycle, then go to the engine, then to this class and its base. A non-null engine_ means that
 * the library's table is loaded too.
 */
#include "main_window.h"

#include "text.h"
#include "win32_seams.h"

namespace vindrel::runner {

namespace {

// The order must match bindings_ in the constructor: both are indexed by the same number when the
// handlers are set.
const char* channelName(int index) {
    static const char* const names[] = {kWindowChannel, kDeviceCapabilitiesChannel,
                                        kScreenAwakeChannel};
    return names[index];
}

} // namespace

// The engine is given the addresses of the bindings, and each holds this, so the object must stay
// where it is while an engine exists. library_ reads settings_, which therefore has to be declared
// before it.
MainWindow::MainWindow(ProjectSettings settings)
    : settings_(std::move(settings)),
      library_(settings_.appLibraryPath), bindings_{{this, Channel::window},
                                                    {this, Channel::deviceCapabilities},
                                                    {this, Channel::screenAwake}} {}

// Repeats the work of beforeDestroy for an engine that is still there; after an earlier release it
// finds engine_ null and does nothing more.
MainWindow::~MainWindow() {
    releaseViewController();
}

bool MainWindow::afterCreate() {
    if (!Win32Window::afterCreate())
        return false;
    const RECT client = clientArea();
    // Drops the engine of an earlier creation, if there is one, so that two never share the
    // bindings. The library itself is loaded only once.
    releaseViewController();
    if (!library_.load())
        return false;
    const VindrelEngineApi& api = *library_.api();

    // project holds bare pointers into these strings, argv and settings_, so the locals must
    // outlive the create call below.
    std::string assets = wideToUtf8(settings_.assetsPath.c_str());
    std::string libraryPath = wideToUtf8(settings_.appLibraryPath.c_str());
    std::vector<const char*> argv;
    for (const std::string& argument : settings_.arguments)
        argv.push_back(argument.c_str());
    const VindrelProjectSettings project{sizeof(VindrelProjectSettings), assets.c_str(),
                                         libraryPath.c_str(), int(argv.size()),
                                         argv.empty() ? nullptr : argv.data()};
    engine_ =
        api.create_view_controller(VindrelWindowId(windowHandle()), client.right - client.left,
                                   client.bottom - client.top, &project);
    if (!engine_)
        return false;
    const auto view = reinterpret_cast<HWND>(api.view_window_id(engine_));
    if (!view) {
        releaseViewController();
        return false;
    }
    for (int i = 0; i < 3; ++i)
        api.set_message_handler(engine_, channelName(i), &MainWindow::receive, &bindings_[i]);
    attachChildView(view);
    api.set_next_frame_callback(engine_, &MainWindow::firstFrame, this);
    // A frame made before the callback was set would not call it.
    api.force_redraw(engine_);
    return true;
}

// shownOnce_ is set first because reportLifecycle ignores the messages that showing the window
// brings until it is true.
void MainWindow::firstFrame(void* self) {
    auto* window = static_cast<MainWindow*>(self);
    window->shownOnce_ = true;
    window->showMaximized();
}

void MainWindow::reportLifecycle(bool hidden) {
    // Before the first frame the window is hidden on purpose: the application
    // starts as shown.
    if (!engine_ || !shownOnce_)
        return;
    const std::uint32_t state = hidden ? VINDREL_LIFECYCLE_HIDDEN : VINDREL_LIFECYCLE_RESUMED;
    // Resizing sends many WM_SIZE messages; only a change is passed on. Minimise, restore, then
    // resize gives one hidden and one resumed.
    if (state == reportedLifecycle_)
        return;
    reportedLifecycle_ = state;
    library_.api()->set_lifecycle_state(engine_, state);
}

void MainWindow::beforeDestroy() {
    releaseViewController();
}

// Called before an engine is made, after a failed start, before the window goes and from the
// destructor, so it must bear being called repeatedly.
void MainWindow::releaseViewController() {
    // Pending replies die with the engine; the calls are dropped unanswered.
    pending_.clear();
    if (!engine_)
        return;
    const VindrelEngineApi& api = *library_.api();
    // The channels go in the reverse order of their making, then the engine.
    for (int i = 2; i >= 0; --i)
        api.set_message_handler(engine_, channelName(i), nullptr, nullptr);
    VindrelEngine* engine = engine_;
    // Cleared before the engine is destroyed, so that window messages arriving meanwhile no longer
    // reach it. The two fields below return to their starting values for the next engine.
    engine_ = nullptr;
    shownOnce_ = false;
    reportedLifecycle_ = VINDREL_LIFECYCLE_RESUMED;
    api.destroy_view_controller(engine);
}

// Runs inside the engine's call, so it copies the bytes and keeps the reply handle for later. One
// posted message covers all calls queued until it is served; if posting fails, servePosted_ stays
// false and the next call tries again.
void MainWindow::receive(void* binding, const std::uint8_t* message, size_t size,
                         VindrelReply* reply) {
    auto* bound = static_cast<ChannelBinding*>(binding);
    MainWindow* self = bound->owner;
    // Served from the message loop, never inside the engine's own call.
    self->pending_.push_back({bound->channel, codec::Bytes(message, message + size), reply});
    if (!self->servePosted_ && self->windowHandle())
        self->servePosted_ = PostMessageW(self->windowHandle(), kServeChannelCalls, 0, 0) != 0;
}

void MainWindow::serveChannelCalls() {
    // Cleared before serving, so that a call arriving from now on posts a new message instead of
    // relying on this one.
    servePosted_ = false;
    // engine_ is checked on each round because a handler can change the window and so run other
    // message code. The call leaves the queue before it is served, so additions meanwhile do not
    // disturb it.
    while (!pending_.empty() && engine_) {
        PendingCall call = std::move(pending_.front());
        pending_.pop_front();
        const codec::Bytes reply =
            serveRawCall(call.message.data(), call.message.size(), [&](const codec::MethodCall& c) {
                switch (call.channel) {
                case Channel::window:
                    return handleWindowChannelCall(c, windowHandle() ? this : nullptr);
                case Channel::deviceCapabilities:
                    return handleDeviceCapabilitiesCall(c);
                case Channel::screenAwake:
                    return handleScreenAwakeCall(c);
                }
                return codec::MethodReply::notImplemented();
            });
        library_.api()->send_reply(engine_, call.reply, reply.empty() ? nullptr : reply.data(),
                                   reply.size());
    }
}

void MainWindow::setFullScreen(bool on) {
    HWND window = windowHandle();
    if (!window || on == fullScreen_)
        return;
    // Set before the window is touched, since the calls below send messages at once and
    // isFullScreen must already give the new state.
    fullScreen_ = on;
    if (on) {
        // Style and placement are saved before the frame is taken off; leaving full screen depends
        // on both.
        savedStyle_ = GetWindowLongW(window, GWL_STYLE);
        GetWindowPlacement(window, &savedPlacement_);
        const MONITORINFO monitor = seams().monitorOfWindow(window);
        SetWindowLongW(window, GWL_STYLE, savedStyle_ & ~LONG(WS_OVERLAPPEDWINDOW));
        // The whole monitor, taskbar included.
        const RECT& r = monitor.rcMonitor;
        // right and bottom are exclusive: a monitor from 1920 to 3840 gives x 1920 and width 1920.
        SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    } else {
        // Without the maximized bit, so that a maximized placement is laid out
        // anew for the frame instead of being taken as already in place.
        SetWindowLongW(window, GWL_STYLE, savedStyle_ & ~LONG(WS_MAXIMIZE));
        SetWindowPlacement(window, &savedPlacement_);
        // Moves and resizes nothing; SWP_FRAMECHANGED makes the system apply the restored style to
        // the frame.
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
    }
}

LRESULT MainWindow::handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // The view inside never sees this window minimised or hidden: the
    // application learns it from here, whoever handles the message.
    if (message == WM_SIZE && wparam == SIZE_MINIMIZED)
        reportLifecycle(true);
    else if (message == WM_SIZE && (wparam == SIZE_RESTORED || wparam == SIZE_MAXIMIZED))
        reportLifecycle(!IsWindowVisible(window));
    else if (message == WM_SHOWWINDOW)
        reportLifecycle(wparam == FALSE || IsIconic(window));
    // A message the engine claims ends here with its result; the switch and the base class do not
    // see it.
    if (engine_) {
        std::int64_t result = 0;
        if (library_.api()->handle_top_level_message(engine_, VindrelWindowId(window), message,
                                                     std::uint64_t(wparam), std::int64_t(lparam),
                                                     &result))
            return LRESULT(result);
    }
    switch (message) {
    case kServeChannelCalls:
        serveChannelCalls();
        return 0;
    case WM_FONTCHANGE:
        if (engine_)
            library_.api()->reload_system_fonts(engine_);
        // Goes on to the base class as well, unlike the posted channel message, which is finished
        // here.
        break;
    default:
        break;
    }
    return Win32Window::handleWindowMessage(window, message, wparam, lparam);
}

} // namespace vindrel::runner

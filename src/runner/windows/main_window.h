#pragma once
// The program's window: hosts the engine's view, registers the plugins and
// serves the channels.
#include "channel_handlers.h"
#include "engine_library.h"
#include "win32_window.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace vindrel::runner {

// Paths are absolute, made from the program's folder.
struct ProjectSettings {
    std::wstring assetsPath;
    std::wstring appLibraryPath;
    std::vector<std::string> arguments; // UTF-8, without the program name
};

// Channel calls wait here for the message loop.
inline constexpr UINT kServeChannelCalls = WM_APP + 1;

class MainWindow : public Win32Window, public FullScreenTarget {
  public:
    explicit MainWindow(ProjectSettings settings);
    ~MainWindow() override;

    bool isFullScreen() const override { return fullScreen_; }
    void setFullScreen(bool on) override;

  protected:
    LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool afterCreate() override;
    void beforeDestroy() override;

  private:
    enum class Channel { window, deviceCapabilities, screenAwake };
    struct ChannelBinding {
        MainWindow* owner;
        Channel channel;
    };
    struct PendingCall {
        Channel channel;
        codec::Bytes message;
        VindrelReply* reply;
    };

    static void receive(void* binding, const std::uint8_t* message, size_t size,
                        VindrelReply* reply);
    static void firstFrame(void* self);
    void serveChannelCalls();
    void releaseViewController();
    // Tells the application whether the window is minimised or hidden.
    void reportLifecycle(bool hidden);

    ProjectSettings settings_;
    EngineLibrary library_;
    VindrelEngine* engine_ = nullptr;
    ChannelBinding bindings_[3];
    std::deque<PendingCall> pending_;
    bool servePosted_ = false;
    bool fullScreen_ = false;
    bool shownOnce_ = false;
    std::uint32_t reportedLifecycle_ = VINDREL_LIFECYCLE_RESUMED;
    LONG savedStyle_ = 0;
    WINDOWPLACEMENT savedPlacement_{sizeof(WINDOWPLACEMENT), 0, 0, {}, {}, {}};
};

} // namespace vindrel::runner

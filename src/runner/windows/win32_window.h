#pragma once
// A reusable top-level window: class registration, creation scaled by the
// monitor's DPI, the window procedure, one embedded child view and the title
// bar's dark mode.
#include <windows.h>

namespace vindrel::runner {

inline constexpr wchar_t kWindowClassName[] = L"VINDREL_PLAYER_WINDOW";
inline constexpr int kIconResourceId = 101;
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers lack the name.
inline constexpr DWORD kDarkModeAttribute = 20;

class Win32Window {
  public:
    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    // Destroys any earlier window first. The origin and size are logical
    // pixels, scaled by the DPI of the monitor nearest to the origin. The
    // window is created hidden.
    bool createWindow(const wchar_t* title, POINT origin, SIZE size);
    void destroyWindow();

    HWND windowHandle() const { return window_; }
    HWND childContent() const { return child_; }
    RECT clientArea() const;
    void attachChildView(HWND child);
    void setQuitWhenClosed(bool quit) { quitWhenClosed_ = quit ? 1 : 0; }
    // ShowWindow's result: whether the window was visible before.
    bool showMaximized();

    // Dark title bar when the user's apps use the dark theme; untouched when
    // the setting cannot be read.
    static void applyTitleBarTheme(HWND window);

    static int liveWindowCount() { return liveWindowCount_; }
    static bool windowClassRegistered() { return windowClassRegistered_; }

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wparam,
                                            LPARAM lparam);

  protected:
    virtual LRESULT handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    virtual bool afterCreate() { return true; }
    virtual void beforeDestroy() {}

  private:
    int quitWhenClosed_ = 0;
    HWND window_ = nullptr;
    HWND child_ = nullptr;

    static inline int liveWindowCount_ = 0;
    static inline bool windowClassRegistered_ = false;
};

} // namespace vindrel::runner

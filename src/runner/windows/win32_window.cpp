/*
 * Owns a top-level window and the child view inside it. createWindow registers the shared window
 * class on first use and hands the object to the system; WM_NCCREATE stores it in the window's
 * user data, and from then on windowProcedure passes messages to that object's
 * handleWindowMessage. Destruction cuts this link first, so late messages get the default
 * handling. The count of live objects and the registration flag are static and unlocked, so the
 * objects belong on one thread.
 */
#include "win32_window.h"

#include "win32_seams.h"

namespace vindrel::runner {

namespace {

const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const wchar_t kThemeValue[] = L"AppsUseLightTheme";

void registerWindowClass() {
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = Win32Window::windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(kIconResourceId));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    windowClass.lpszClassName = kWindowClassName;
    RegisterClassW(&windowClass);
}

void enableNonClientDpiScaling(HWND window) {
    HMODULE user32 = LoadLibraryA("User32.dll");
    if (!user32)
        return;
    using Function = BOOL(WINAPI*)(HWND);
    // Looked up at run time, so the program still starts where User32 lacks this export; the call
    // is then skipped.
    auto function = reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (function)
        function(window);
    FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window() {
    ++liveWindowCount_;
}

Win32Window::~Win32Window() {
    // Counted down before destroyWindow, so that the last object finds zero there and unregisters
    // the class. Called from a destructor, beforeDestroy is this class's empty version, not a
    // subclass's override.
    --liveWindowCount_;
    destroyWindow();
}

bool Win32Window::createWindow(const wchar_t* title, POINT origin, SIZE size) {
    destroyWindow();
    if (!windowClassRegistered_) {
        registerWindowClass();
        windowClassRegistered_ = true;
    }
    // 96 DPI is scale 1. At 144 DPI the scale is 1.5, so a size of 1280 by 720 becomes 1920 by
    // 1080.
    const double scale = seams().monitorDpi(origin) / 96.0;
    HWND window =
        CreateWindowExW(0, kWindowClassName, title, WS_OVERLAPPEDWINDOW, int(origin.x * scale),
                        int(origin.y * scale), int(size.cx * scale), int(size.cy * scale), nullptr,
                        nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    applyTitleBarTheme(window);
    return afterCreate();
}

void Win32Window::destroyWindow() {
    beforeDestroy();
    if (window_) {
        // The members are cleared before DestroyWindow, so code that runs during the call already
        // sees an object without a window.
        HWND window = window_;
        window_ = nullptr;
        child_ = nullptr;
        // No message reaches this object any more, whatever DestroyWindow sends.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        DestroyWindow(window);
    }
    // The class can go only after its last window; a later createWindow registers it again.
    if (liveWindowCount_ == 0 && windowClassRegistered_) {
        UnregisterClassW(kWindowClassName, GetModuleHandleW(nullptr));
        windowClassRegistered_ = false;
    }
}

RECT Win32Window::clientArea() const {
    RECT rect{};
    if (window_)
        GetClientRect(window_, &rect);
    return rect;
}

void Win32Window::attachChildView(HWND child) {
    child_ = child;
    SetParent(child, window_);
    const RECT rect = clientArea();
    MoveWindow(child, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    SetFocus(child);
}

bool Win32Window::showMaximized() {
    return ShowWindow(window_, SW_SHOWMAXIMIZED) != 0;
}

void Win32Window::applyTitleBarTheme(HWND window) {
    DWORD light = 0;
    DWORD size = sizeof light;
    if (RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kThemeValue, RRF_RT_REG_DWORD, nullptr, &light,
                     &size) != ERROR_SUCCESS)
        return;
    // The attribute takes a four-byte BOOL by address, so a C++ bool would have the wrong size.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    seams().setWindowAttribute(window, kDarkModeAttribute, &dark, sizeof dark);
}

LRESULT CALLBACK Win32Window::windowProcedure(HWND window, UINT message, WPARAM wparam,
                                              LPARAM lparam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        auto* self = static_cast<Win32Window*>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        enableNonClientDpiScaling(window);
        // Set here because messages arrive before CreateWindowExW returns, and their handlers
        // already use window_.
        if (self)
            self->window_ = window;
        return DefWindowProcW(window, message, wparam, lparam);
    }
    // The user data is zero before WM_NCCREATE and after the link is cut; such messages fall
    // through to the default handling.
    if (auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        return self->handleWindowMessage(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::handleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    // destroyWindow cuts the link before it destroys, so this case runs only when the window is
    // destroyed some other way, such as by the user closing it. Replacing a window through
    // createWindow therefore posts no quit message.
    case WM_DESTROY:
        // The system destroys the window: only the rest of destroyWindow is left.
        window_ = nullptr;
        child_ = nullptr;
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        destroyWindow();
        if (quitWhenClosed_)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        // The system suggests a rectangle already scaled for the new DPI. Applying it leads to
        // WM_SIZE, which fits the child.
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (child_) {
            const RECT rect = clientArea();
            MoveWindow(child_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                       TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (child_)
            SetFocus(child_);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace vindrel::runner

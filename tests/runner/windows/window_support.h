#pragma once
// Helpers of the Windows program's tests: waiting on the message loop for a
// condition, rectangles as text, and the registry values the window reads.
#include <functional>
#include <string>
#include <windows.h>

namespace test {

// Dispatches messages until condition holds; false when it still does not
// after timeoutMs (a safety net for a broken build, not a timing assumption).
inline bool pumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 20000) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (!condition()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(deadline - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

// "x,y,width,height"
inline std::string rectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top);
}

inline std::string windowRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return rectText(r);
}

inline std::string clientRect(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return rectText(r);
}

// A child's rectangle in its parent's client coordinates.
inline std::string childRect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return rectText(r);
}

inline const wchar_t kThemeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// value < 0 removes it.
inline void setThemeValue(int value) {
    if (value < 0) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme");
        return;
    }
    const DWORD data = DWORD(value);
    RegSetKeyValueW(HKEY_CURRENT_USER, kThemeKey, L"AppsUseLightTheme", REG_DWORD, &data,
                    sizeof data);
}

} // namespace test

namespace test {

// CTest hands over Unix paths; Wine shows the Unix root as drive Z:.
inline std::wstring windowsPath(std::wstring path) {
    if (!path.empty() && path[0] == L'/')
        path = L"Z:" + path;
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

} // namespace test

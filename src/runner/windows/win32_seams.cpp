/*
 * Supplies the real system calls behind a table of function pointers, which callers reach through
 * seams().
 */
#include "win32_seams.h"

#include <dwmapi.h>
#include <shellscalingapi.h>

namespace vindrel::runner {

namespace {

HRESULT systemSetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size) {
    return DwmSetWindowAttribute(window, attribute, value, size);
}

UINT systemMonitorDpi(POINT point) {
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    UINT x = 0, y = 0;
    if (monitor && SUCCEEDED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x > 0)
        return x;
    // Without a usable monitor DPI, the DPI of the whole screen is taken, and 96 if that fails
    // too.
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? UINT(dpi) : USER_DEFAULT_SCREEN_DPI;
}

MONITORINFO systemMonitorOfWindow(HWND window) {
    MONITORINFO monitor{};
    // GetMonitorInfoW fails unless the size is set first; the result then stays zeroed apart from
    // cbSize.
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor;
}

} // namespace

Win32Seams& seams() {
    // One table for the process, returned by reference: replacing a member changes what later
    // callers run.
    static Win32Seams current{systemSetWindowAttribute, systemMonitorDpi, ::SetThreadExecutionState,
                              systemMonitorOfWindow, ::AttachConsole};
    return current;
}

} // namespace vindrel::runner

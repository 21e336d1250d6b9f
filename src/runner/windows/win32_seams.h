#pragma once
// The few system calls that tests replace: those Wine only stubs (the DWM
// attribute), cannot vary (monitor DPI, the console) or whose effect cannot be
// observed from inside the process (the execution state).
#include <windows.h>

namespace vindrel::runner {

struct Win32Seams {
    HRESULT (*setWindowAttribute)(HWND window, DWORD attribute, const void* value, DWORD size);
    // DPI of the monitor nearest to a point on the desktop.
    UINT (*monitorDpi)(POINT point);
    EXECUTION_STATE (*setThreadExecutionState)(EXECUTION_STATE state);
    // The monitor that holds most of the window.
    MONITORINFO (*monitorOfWindow)(HWND window);
    BOOL (*attachConsole)(DWORD process);
};

// The system's own calls unless a test installed others.
Win32Seams& seams();

} // namespace vindrel::runner

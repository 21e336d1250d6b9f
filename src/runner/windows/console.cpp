/*
 * Tries the parent's console first and makes a new one only when that fails under a debugger;
 * stdout and stderr are reopened only for a console made here.
 */
#include "console.h"

#include "win32_seams.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <windows.h>

namespace vindrel::runner {

void openDebugConsole() {
    if (!AllocConsole())
        return;
    if (!std::freopen("CONOUT$", "w", stdout))
        _dup2(_fileno(stdout), 1);
    if (!std::freopen("CONOUT$", "w", stderr))
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

void attachDebugConsole() {
    if (!seams().attachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent())
        openDebugConsole();
}

} // namespace vindrel::runner

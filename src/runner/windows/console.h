#pragma once
// A console for debugging: the parent's when started from one, else a new one
// while a debugger is attached.
namespace vindrel::runner {

void openDebugConsole();
// The parent process's console, or openDebugConsole under a debugger.
void attachDebugConsole();

} // namespace vindrel::runner

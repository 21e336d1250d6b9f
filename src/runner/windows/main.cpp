// vindrel_player on Windows: opens the main window and runs the application
// library data\app.so beside the program through the engine interface.
#include "console.h"
#include "main_window.h"
#include "module_path.h"
#include "text.h"

#include <objbase.h>
#include <windows.h>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
    using namespace vindrel::runner;
    // No library may come from the current folder or PATH.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    attachDebugConsole();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    const std::optional<std::wstring> folder = programFolder();
    if (!folder)
        return 1;
    const std::wstring data = *folder + L"\\data";
    ProjectSettings settings{data + L"\\assets", data + L"\\app.so", readCommandLineArguments()};

    auto window = std::make_unique<MainWindow>(std::move(settings));
    if (!window->createWindow(L"Vindrel Player", POINT{10, 10}, SIZE{1280, 720})) {
        window.reset();
        return 1;
    }
    window->setQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    CoUninitialize();
    window.reset();
    return 0;
}

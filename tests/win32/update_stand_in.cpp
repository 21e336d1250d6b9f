// Stands in for the shell in the launcher's test: a program that stays
// running until the test sets the named event (or a generous limit passes, so
// a broken test cannot leave it behind), then exits with the given code.
// Arguments: event name, exit code.
#include <cwchar>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 3)
        return 100;
    const HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, argv[1]);
    if (!release)
        return 101;
    WaitForSingleObject(release, 20000);
    CloseHandle(release);
    return int(std::wcstol(argv[2], nullptr, 10));
}

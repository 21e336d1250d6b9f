/*
 * Converts UTF-16 text to UTF-8 and applies that to the split command line of the process,
 * skipping the program name.
 */
#include "text.h"

#include <cwchar>
#include <windows.h>

#include <shellapi.h>

namespace vindrel::runner {

std::string wideToUtf8(const wchar_t* text) {
    if (!text)
        return {};
    const int length = int(wcsnlen(text, 0x7fff));
    if (length == 0)
        return {};
    // The first call only measures. Because an explicit length is passed, the size leaves out the
    // terminator and the string gets no stray NUL.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, nullptr, 0,
                                         nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(size_t(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, length, out.data(), size, nullptr,
                            nullptr) != size)
        return {};
    return out;
}

std::vector<std::string> argumentsOfCommandLine(const wchar_t* commandLine) {
    std::vector<std::string> arguments;
    if (!commandLine)
        return arguments;
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &count);
    if (!argv)
        return arguments;
    // An argument that cannot be converted stays as an empty string, so the later ones keep their
    // positions.
    for (int i = 1; i < count; ++i)
        arguments.push_back(wideToUtf8(argv[i]));
    // One block holds the array and its strings, so it is freed once, after the copies.
    LocalFree(argv);
    return arguments;
}

std::vector<std::string> readCommandLineArguments() {
    return argumentsOfCommandLine(GetCommandLineW());
}

} // namespace vindrel::runner

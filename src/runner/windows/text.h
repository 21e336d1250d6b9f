#pragma once
// UTF-16 to UTF-8, and the program's arguments.
#include <string>
#include <vector>

namespace vindrel::runner {

// At most 32,767 UTF-16 units are converted; invalid UTF-16 (an unpaired
// surrogate) gives the empty text, never a part of it. nullptr gives "".
std::string wideToUtf8(const wchar_t* text);

// The arguments of a command line after the program name, as UTF-8.
std::vector<std::string> argumentsOfCommandLine(const wchar_t* commandLine);
// The same for this process's own command line.
std::vector<std::string> readCommandLineArguments();

} // namespace vindrel::runner

#pragma once
#include <QStringList>
#include <stdexcept>

namespace vindrel::tool {

class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A failure the tool explains itself (printed as it is).
class ToolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The exit of an import stopped on purpose after a step (VINDREL_CATALOG_TOOL_STOP_AFTER).
inline constexpr int kStoppedExitCode = 75;

QString usageText();
// Runs one command; returns the exit code. Failures propagate as exceptions.
int runCommand(const QStringList& args);

} // namespace vindrel::tool

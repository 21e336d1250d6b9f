// vindrel-catalog: the catalog subsystem from the command line, for diagnostics and
// benchmarks. It runs the same code the player runs (clients, workers, database thread).
#include "catalog_commands.h"

#include "common/errors.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace vindrel;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    QTextStream err(stderr);
    if (args.isEmpty()) {
        err << tool::usageText();
        return 2;
    }
    try {
        return tool::runCommand(args);
    } catch (const tool::UsageError& e) {
        err << e.what() << "\n" << tool::usageText();
        return 2;
    } catch (const tool::ToolError& e) {
        err << e.what() << "\n";
        err.flush();
        return 1;
    } catch (...) {
        err << describeError(std::current_exception()) << "\n";
        err.flush();
        return 1;
    }
}

// The platform's package launcher for the update installer.
#include "shell/updates/update_installer.h"

#include "common/translation.h"

#ifdef _WIN32
#include "shell/updates/update_launcher_win32.h"

#include <QPromise>
#endif

namespace vindrel::shell {

#ifdef _WIN32
namespace {

// The shell's exit is awaited on a thread of the launcher's own; the promise
// hands the outcome back to the UI thread's event loop.
QFuture<bool> launchWithShell(const QString& path) {
    auto* promise = new QPromise<bool>;
    QFuture<bool> future = promise->future();
    promise->start();
    const auto done = [](win32::ShellLaunch outcome, void* context) {
        auto* p = static_cast<QPromise<bool>*>(context);
        if (outcome == win32::ShellLaunch::notStarted)
            p->setException(
                std::make_exception_ptr(std::runtime_error("the shell's end could not be read")));
        else
            p->addResult(outcome == win32::ShellLaunch::accepted);
        p->finish();
        delete p;
    };
    if (!win32::openWithShell(path.toStdWString(), done, promise)) {
        promise->setException(
            std::make_exception_ptr(std::runtime_error("the shell could not be started")));
        promise->finish();
        delete promise;
    }
    return future;
}

} // namespace
#endif

PackageLauncher platformPackageLauncher() {
    PackageLauncher launcher;
#ifdef _WIN32
    launcher.launch = &launchWithShell;
#else
    // The package is for the Windows installer: here the user gets the web
    // download instead of a file that nothing installs.
    launcher.unavailableReason = [] {
        return translate(QStringLiteral("Este sistema no puede instalar el paquete de "
                                        "actualización desde la app. Descárgalo desde la web."));
    };
#endif
    return launcher;
}

} // namespace vindrel::shell

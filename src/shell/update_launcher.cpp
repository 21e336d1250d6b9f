// The platform's package launcher for the update installer.
#include "shell/update_installer.h"

#include "common/translation.h"

#ifdef _WIN32
#include "shell/update_launcher_win32.h"
#else
#include <QDesktopServices>
#include <QUrl>
#endif

namespace vindrel::shell {

PackageLauncher platformPackageLauncher() {
    PackageLauncher launcher;
#ifdef _WIN32
    launcher.launch = [](const QString& path) {
        const win32::ShellLaunch outcome = win32::openWithShell(path.toStdWString());
        if (outcome == win32::ShellLaunch::notStarted)
            throw std::runtime_error("the shell could not be started");
        return outcome == win32::ShellLaunch::accepted;
    };
#else
    // No system package installer here: the desktop opens the file with the
    // application it assigns to it, and the dialog says so.
    launcher.launch = [](const QString& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    launcher.launchedNote = [] {
        return std::optional<QString>(translate(
            QStringLiteral("El paquete descargado se ha abierto con la aplicación del sistema.")));
    };
#endif
    return launcher;
}

} // namespace vindrel::shell

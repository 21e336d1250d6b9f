/*
 * Links the static QML plugin into the program and passes registration on to the shell.
 */
#include "screens/qml_registration.h"

#include "shell/kit/qml_registration.h"

#include <QtQml/qqmlextensionplugin.h>

// Stands at global scope because the macro declares a plugin symbol.
Q_IMPORT_QML_PLUGIN(Vindrel_ScreensPlugin)

namespace vindrel::screens {

void registerScreensQml() {
    shell::registerShellQml();
}

QUrl homeScreenSource() {
    return QUrl(QStringLiteral("qrc:/Vindrel/Screens/HomeScreen.qml"));
}

QUrl providerManagerSource() {
    return QUrl(QStringLiteral("qrc:/Vindrel/Screens/ProviderManagerScreen.qml"));
}

} // namespace vindrel::screens

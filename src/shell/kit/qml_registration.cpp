/*
 * Sets up QML in two steps: type registration and style once per process, then import path and
 * language for each engine.
 */
#include "shell/kit/qml_registration.h"

#include "platform/dpad_navigation.h"
#include "shell/kit/app_language.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Vindrel_Shell_KitPlugin)
Q_IMPORT_QML_PLUGIN(VindrelStylePlugin)

namespace vindrel::shell {

void registerShellQml() {
    static bool done = false;
    if (done)
        return;
    done = true;
    platform::registerPlatformQmlTypes();
    // Qt needs the style chosen before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("VindrelStyle"));
}

void prepareQmlEngine(QQmlEngine& engine) {
    engine.addImportPath(QStringLiteral("qrc:/"));
    followAppLanguage(engine);
}

} // namespace vindrel::shell

/*
 * Pulls in the static cast QML plugin and gives the URL of its bar.
 */
#include "cast/qml_registration.h"

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Vindrel_CastPlugin)

namespace vindrel::cast {

void registerCastQml() {}

QUrl castBarSource() {
    return QUrl(QStringLiteral("qrc:/Vindrel/Cast/CastBar.qml"));
}

} // namespace vindrel::cast

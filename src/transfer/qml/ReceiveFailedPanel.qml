// The code could not be prepared: no network. "Reintentar" holds the focus.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

Column {
    id: panel
    objectName: "receiveFailedPanel"
    property alias retryButton: retry
    signal retryRequested()

    width: Math.min(560, parent ? parent.width : 560)
    spacing: 18

    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 56
        height: 56
        name: "wifiOff"
        color: Theme.onSurfaceDim
    }
    Label {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: Tr.t("No se pudo preparar el código. Comprueba que este dispositivo está conectado a tu red Wi-Fi o por cable.")
    }
    Button {
        id: retry
        objectName: "retryButton"
        anchors.horizontalCenter: parent.horizontalCenter
        text: Tr.t("Reintentar")
        activeFocusOnTab: true
        onClicked: panel.retryRequested()
    }
}

// A failure's text above the "Reintentar" button.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

Column {
    id: panel
    property string text
    signal retry()
    spacing: 12
    Label {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, 600)
        text: panel.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.onSurfaceDim
    }
    function focusButton() { button.forceActiveFocus() }
    IconButton {
        id: button
        objectName: "retryButton"
        anchors.horizontalCenter: parent.horizontalCenter
        text: Tr.t("Reintentar")
        iconName: "refresh"
        activeFocusOnTab: true
        onClicked: panel.retry()
    }
}

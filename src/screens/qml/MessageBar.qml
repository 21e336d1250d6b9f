// The transient message bar at the bottom of a screen; it shows while text is set.
import QtQuick
import QtQuick.Controls
import VindrelStyle

Rectangle {
    id: bar
    property string text
    objectName: "messageBar"
    visible: text.length > 0
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 24
    width: Math.min(parent.width - 48, label.implicitWidth + 40)
    height: label.implicitHeight + 24
    radius: 10
    color: Theme.surface
    border.color: Theme.cardOutline
    z: 100
    Label {
        id: label
        objectName: "messageBarText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, bar.parent.width - 88)
        text: bar.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
}

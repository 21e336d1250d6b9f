// One fact of the details dialog: an icon and a one-line text in a small chip.
// A fact without text takes no space.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

Rectangle {
    id: chip
    property string icon
    property string text
    visible: text.length > 0
    width: visible ? Math.min(300, row.implicitWidth + 20) : 0
    height: visible ? 32 : 0
    radius: 16
    color: Theme.card
    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 10
        spacing: 6
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16
            name: chip.icon
            color: Theme.onSurfaceDim
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 300 - 42)
            text: chip.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 13
        }
    }
}

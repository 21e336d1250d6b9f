// A centred block for the picker's waiting and failure states: a spinner or
// an icon, a title and a text.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

Item {
    id: panel
    property string icon
    property string title
    property string text
    property bool busy: false

    Column {
        anchors.centerIn: parent
        width: parent.width - 40
        spacing: 12
        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: panel.busy
            running: panel.busy
        }
        Icon {
            objectName: "castPanelIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: !panel.busy
            width: 42
            height: 42
            name: panel.icon
            color: Theme.primary
        }
        Text {
            objectName: "castPanelTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: panel.title
            textFormat: Text.PlainText
            font.bold: true
            font.pixelSize: 17
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "castPanelText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: panel.text
            textFormat: Text.PlainText
            color: Theme.onSurfaceDim
            wrapMode: Text.Wrap
        }
    }
}

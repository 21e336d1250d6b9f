// A modal dialog over the page below: a dimmed scrim and a card with a title,
// a text and the buttons given as its content.
import QtQuick
import QtQuick.Controls
import VindrelStyle

FocusScope {
    id: dialog
    property string title
    property string text
    default property alias buttons: buttonRow.data
    signal dismissed()
    focus: true

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        MouseArea {
            anchors.fill: parent
            onClicked: dialog.dismissed()
        }
    }
    Frame {
        objectName: "dialogCard"
        focus: true
        anchors.centerIn: parent
        width: Math.min(520, dialog.width - 48)
        padding: 24
        Column {
            width: parent.width
            spacing: 16
            Label {
                width: parent.width
                wrapMode: Text.Wrap
                font.pixelSize: 22
                font.bold: true
                text: dialog.title
                textFormat: Text.PlainText
            }
            Label {
                objectName: "dialogText"
                width: parent.width
                wrapMode: Text.Wrap
                color: Theme.onSurfaceDim
                text: dialog.text
                textFormat: Text.PlainText
            }
            Row {
                id: buttonRow
                anchors.right: parent.right
                spacing: 12
            }
        }
    }
}

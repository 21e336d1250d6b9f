// One numbered step of the pairing instructions.
import QtQuick
import QtQuick.Controls
import VindrelStyle

Row {
    id: row
    property string number
    property string text
    spacing: 14

    Rectangle {
        width: 32
        height: 32
        radius: 16
        color: Theme.filledButton
        Label {
            anchors.centerIn: parent
            text: row.number
            font.weight: Font.Black
            color: Theme.filledButtonText
        }
    }
    Label {
        width: row.width - 32 - row.spacing
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }
}

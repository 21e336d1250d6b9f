// A rating on a poster: a small dark pill with an amber star and the text.
import QtQuick
import QtQuick.Controls
import VindrelStyle

Rectangle {
    id: badge
    property string text
    implicitWidth: row.implicitWidth + 14
    implicitHeight: 24
    radius: height / 2
    color: Theme.badgeShade
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2605" // a glyph, not a painted icon: every poster carries one
            color: Theme.warning
            font.pixelSize: 13
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: badge.text
            textFormat: Text.PlainText
            color: Theme.warning
            font.pixelSize: 13
            font.bold: true
        }
    }
}

// A muted hint beside its icon.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

Row {
    id: row
    property string icon
    property string text
    spacing: 12

    Icon {
        width: 22
        height: 22
        name: row.icon
        color: Theme.onSurfaceDim
    }
    Label {
        width: row.width - 22 - row.spacing
        text: row.text
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: Theme.onSurfaceDim
    }
}

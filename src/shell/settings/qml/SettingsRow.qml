// One row of the settings card: icon, title, subtitle and a chevron. The row
// takes the focus; the list tile around it follows the row's focus and shows it.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

Item {
    id: row
    property string icon
    property string title
    property string subtitle
    property bool compact: false
    readonly property bool highlighted: tile.highlighted

    signal activated()
    function activate() { activated() }

    activeFocusOnTab: true
    implicitHeight: compact ? 56 : 68
    Accessible.name: title

    TapHandler {
        onTapped: {
            row.forceActiveFocus(Qt.MouseFocusReason)
            row.activate()
        }
    }

    FocusableTile {
        id: tile
        objectName: row.objectName + "Tile"
        anchors.fill: parent
        radius: 12
        // The row, not the tile, holds the focus.
        useAncestorFocus: true

        Row {
            x: 16
            width: row.width - 32
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                name: row.icon
                color: Theme.filledButton
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 24 - 20 - 2 * parent.spacing
                Label {
                    width: parent.width
                    text: row.title
                    font.pixelSize: row.compact ? 15 : 16
                    font.bold: true
                    elide: Text.ElideRight
                }
                Label {
                    objectName: row.objectName + "Subtitle"
                    width: parent.width
                    text: row.subtitle
                    color: Theme.onSurfaceDim
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                name: "chevron"
                color: Theme.onSurfaceDim
            }
        }
    }
}

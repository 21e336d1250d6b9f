// The look of one section tile: the icon in a rounded box at the top left and,
// at the bottom, the title with its count below, on a diagonal gradient from
// the section's accent colour to a dark navy.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

Item {
    id: tile
    property string title
    property string subtitle
    property string icon
    property color accent

    Canvas {
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const g = ctx.createLinearGradient(0, 0, width, height)
            g.addColorStop(0, tile.accent)
            g.addColorStop(1, Theme.tileGradientEnd)
            ctx.fillStyle = g
            const r = 18
            ctx.beginPath()
            ctx.moveTo(r, 0)
            ctx.arcTo(width, 0, width, height, r)
            ctx.arcTo(width, height, 0, height, r)
            ctx.arcTo(0, height, 0, 0, r)
            ctx.arcTo(0, 0, width, 0, r)
            ctx.closePath()
            ctx.fill()
        }
    }

    Rectangle {
        x: 18
        y: 18
        width: 44
        height: 44
        radius: 12
        color: Theme.tileIconFill
        Icon {
            anchors.centerIn: parent
            width: 26
            height: 26
            name: tile.icon
        }
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 18
        spacing: 2
        Label {
            width: parent.width
            text: tile.title
            font.pixelSize: 20
            font.bold: true
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Label {
            objectName: "sectionSubtitle"
            width: parent.width
            visible: tile.subtitle.length > 0
            text: tile.subtitle
            color: Theme.tileSubtitle
            font.pixelSize: 14
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
}

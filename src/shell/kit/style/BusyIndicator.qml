// An indeterminate circular spinner.
import QtQuick
import QtQuick.Templates as T
import VindrelStyle

T.BusyIndicator {
    id: control
    implicitWidth: 40
    implicitHeight: 40

    // The turn steps on a timer, at most 60 times a second: an animator asks for the next
    // frame as soon as one is drawn, which without vsync (a software OpenGL, a virtual
    // display) is well over a hundred a second, as much CPU as an import beside it.
    property real angle: 0
    Timer {
        interval: 17
        repeat: true
        running: control.running && control.visible
        onTriggered: control.angle = (Date.now() % 1100) * 360 / 1100
    }

    // No ids inside: an id would make the deferred contentItem immediate.
    contentItem: Item {
        implicitWidth: 40
        implicitHeight: 40
        visible: control.running

        Canvas {
            anchors.fill: parent
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const r = Math.min(width, height) / 2 - 3
                ctx.lineWidth = 4
                ctx.lineCap = "round"
                ctx.strokeStyle = Theme.primary
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
                ctx.stroke()
            }
            rotation: control.angle
        }
    }
}

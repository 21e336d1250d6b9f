// An indeterminate circular spinner.
import QtQuick
import QtQuick.Templates as T
import VindrelStyle

T.BusyIndicator {
    id: control
    implicitWidth: 40
    implicitHeight: 40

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
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 1100
                loops: Animation.Infinite
                running: control.running && control.visible
            }
        }
    }
}

import QtQuick
import QtQuick.Templates as T
import VindrelStyle

T.ProgressBar {
    id: control
    implicitWidth: 200
    implicitHeight: 6

    background: Rectangle {
        radius: height / 2
        color: Theme.divider
    }
    contentItem: Item {
        id: track
        clip: true

        Rectangle {
            objectName: "progressFill"
            visible: !control.indeterminate
            width: control.visualPosition * track.width
            height: track.height
            radius: height / 2
            color: Theme.primary
        }
        // No known length: a segment sweeps across the track again and again.
        Rectangle {
            id: sweep
            objectName: "progressSweep"
            visible: control.indeterminate
            width: track.width * 0.3
            height: track.height
            radius: height / 2
            color: Theme.primary
            x: -width

            NumberAnimation on x {
                from: -sweep.width
                to: track.width
                duration: 1400
                loops: Animation.Infinite
                easing.type: Easing.InOutQuad
                running: control.indeterminate && control.visible && track.width > 0
            }
        }
    }
}

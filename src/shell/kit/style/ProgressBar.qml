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
    // No ids inside: an id would make the deferred contentItem immediate. The
    // control sizes its contentItem to the available width.
    contentItem: Item {
        clip: true

        Rectangle {
            objectName: "progressFill"
            visible: !control.indeterminate
            width: control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: Theme.primary
        }
        // No known length: a segment sweeps across the track again and again.
        Rectangle {
            objectName: "progressSweep"
            visible: control.indeterminate
            width: parent.width * 0.3
            height: parent.height
            radius: height / 2
            color: Theme.primary
            x: -width

            NumberAnimation on x {
                from: -control.availableWidth * 0.3
                to: control.availableWidth
                duration: 1400
                loops: Animation.Infinite
                easing.type: Easing.InOutQuad
                running: control.indeterminate && control.visible && control.availableWidth > 0
            }
        }
    }
}

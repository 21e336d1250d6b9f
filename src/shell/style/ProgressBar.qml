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
        Rectangle {
            width: control.indeterminate ? parent.width / 3 : control.visualPosition * parent.width
            height: parent.height
            radius: height / 2
            color: Theme.primary
        }
    }
}

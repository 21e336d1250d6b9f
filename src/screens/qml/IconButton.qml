// A button with an icon before its text: play, favorite and retry actions.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

Button {
    id: control
    property string iconName

    // No ids inside: an id would make the deferred contentItem immediate.
    // The row's own size: childrenRect would follow the centred row's position,
    // which follows this size (a binding loop).
    contentItem: Item {
        implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
        implicitHeight: Math.max(22, children.length > 0 ? children[0].implicitHeight : 0)
        Row {
            anchors.centerIn: parent
            spacing: 10
            Icon {
                objectName: control.objectName + "Icon"
                visible: control.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                name: control.iconName
                color: control.foreground
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.foreground
                opacity: control.enabled ? 1 : 0.38
                elide: Text.ElideRight
            }
        }
    }
}

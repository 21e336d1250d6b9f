// The optional update dialog as a modal route over whatever is on top.
import QtQuick
import VindrelStyle

FocusScope {
    id: route
    property var navigator
    property int routeId
    property var info: ({})
    property bool dpadScope: true

    function close() { if (navigator) navigator.remove(routeId) }

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        MouseArea {
            anchors.fill: parent
            onClicked: route.close()
        }
    }
    AppUpdateDialog {
        objectName: "optionalUpdateDialog"
        anchors.centerIn: parent
        width: Math.min(620, route.width - 48)
        height: Math.min(implicitHeight, route.height - 48)
        focus: true
        info: route.info
        required: false
        onDismissed: route.close()
    }
}

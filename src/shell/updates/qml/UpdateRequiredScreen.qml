// Replaces the whole application while an update is required. The back key
// does not leave it.
import QtQuick
import VindrelStyle

FocusScope {
    id: screen
    property var info: ({})

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 24
        contentHeight: Math.max(height, dialog.implicitHeight)
        clip: true
        AppUpdateDialog {
            id: dialog
            objectName: "requiredUpdateDialog"
            width: Math.min(620, flick.width)
            x: (flick.width - width) / 2
            y: Math.max(0, (flick.height - implicitHeight) / 2)
            focus: true
            info: screen.info || ({})
            required: true
        }
    }
}

// Asks whether a started movie or episode resumes or starts over; closes with
// "resume", "start" or nothing (back, a tap outside).
import QtQuick
import QtQuick.Controls
import Vindrel.Shell.Kit

DialogBox {
    id: root
    objectName: "resumeDialog"
    property var navigator
    property int routeId
    property PageHandle page
    property bool dpadScope: true

    onDismissed: if (page) page.close(null)

    Button {
        objectName: "fromStartButton"
        text: Tr.t("Desde el principio")
        flat: true
        activeFocusOnTab: true
        onClicked: if (root.page) root.page.close("start")
    }
    Button {
        objectName: "resumeButton"
        text: Tr.t("Continuar")
        focus: true
        activeFocusOnTab: true
        onClicked: if (root.page) root.page.close("resume")
    }
}

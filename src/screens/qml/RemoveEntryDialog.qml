// Confirms forgetting a continue-watching entry; closes with true for "Quitar".
import QtQuick
import QtQuick.Controls
import Vindrel.Shell.Kit

DialogBox {
    id: root
    objectName: "removeEntryDialog"
    property var navigator
    property int routeId
    property PageHandle page
    property bool dpadScope: true

    title: Tr.t("Quitar de recientes")
    onDismissed: if (page) page.close(null)

    Button {
        objectName: "cancelRemoveButton"
        text: Tr.t("Cancelar")
        flat: true
        focus: true
        activeFocusOnTab: true
        onClicked: if (root.page) root.page.close(false)
    }
    Button {
        objectName: "confirmRemoveButton"
        text: Tr.t("Quitar")
        activeFocusOnTab: true
        onClicked: if (root.page) root.page.close(true)
    }
}

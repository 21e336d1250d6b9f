// Shown when a section is chosen with no active provider.
import QtQuick
import QtQuick.Controls
import Vindrel.Shell.Kit

DialogBox {
    id: root
    objectName: "noProviderDialog"
    property var navigator
    property int routeId
    property PageHandle page

    title: Tr.t("Añade un proveedor IPTV")
    text: Tr.t("Para abrir esta sección, añade y selecciona primero un proveedor Xtream Codes o M3U desde el selector de arriba.")
    onDismissed: if (page) page.close(null)

    Button {
        objectName: "understoodButton"
        text: Tr.t("Entendido")
        focus: true
        activeFocusOnTab: true
        onClicked: if (root.page) root.page.close(null)
    }
}

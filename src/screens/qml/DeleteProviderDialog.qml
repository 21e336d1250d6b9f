// Confirms the deletion of a provider. Neither button holds the focus when
// the dialog opens: the first arrow key reaches one, and only the "Eliminar"
// button itself answers yes; a select key that reaches the dialog with no
// button focused does nothing.
import QtQuick
import QtQuick.Controls
import Vindrel.Shell.Kit

DialogBox {
    id: root
    objectName: "deleteProviderDialog"
    property var navigator
    property int routeId
    property PageHandle page
    property string providerName

    title: Tr.t("Eliminar proveedor")
    text: Tr.t("Se borrará \"{name}\" de este dispositivo, junto con su catálogo local, favoritos y progreso.",
               {name: root.providerName})
    onDismissed: if (page) page.close(false)

    Button {
        id: cancel
        objectName: "cancelDeleteButton"
        flat: true
        text: Tr.t("Cancelar")
        activeFocusOnTab: true
        onClicked: if (root.page) root.page.close(false)
    }
    Button {
        objectName: "confirmDeleteButton"
        text: Tr.t("Eliminar")
        activeFocusOnTab: true
        onClicked: if (root.page) root.page.close(true)
    }
}

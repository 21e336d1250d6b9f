// The provider that arrived, with "Cancelar" and "Guardar proveedor".
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Screens
import Vindrel.Shell.Kit

Column {
    id: panel
    objectName: "receivedProviderPanel"
    property string providerName
    property string kind
    property alias saveButton: save
    signal cancelRequested()
    signal saveRequested()

    width: Math.min(560, parent ? parent.width : 560)
    spacing: 14

    Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 56
        height: 56
        name: "verified"
        color: Theme.filledButton
    }
    Label {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: Tr.t("Proveedor recibido")
        font.pixelSize: 24
        font.bold: true
    }
    Label {
        objectName: "receivedProviderName"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: panel.providerName
        textFormat: Text.PlainText
        font.pixelSize: 20
        elide: Text.ElideRight
    }
    Label {
        objectName: "receivedProviderKind"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: panel.kind
        color: Theme.onSurfaceDim
    }
    Item { width: 1; height: 12 }
    Row {
        width: parent.width
        spacing: 16
        Button {
            objectName: "cancelReceivedButton"
            width: (parent.width - parent.spacing) / 2
            flat: true
            text: Tr.t("Cancelar")
            activeFocusOnTab: true
            onClicked: panel.cancelRequested()
        }
        Button {
            id: save
            objectName: "saveReceivedButton"
            width: (parent.width - parent.spacing) / 2
            activeFocusOnTab: true
            onClicked: panel.saveRequested()
            contentItem: Row {
                spacing: 8
                anchors.centerIn: parent
                Icon {
                    width: 20
                    height: 20
                    anchors.verticalCenter: parent.verticalCenter
                    name: "link"
                    color: Theme.filledButtonText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Tr.t("Guardar proveedor")
                    font: save.font
                    color: save.foreground
                }
            }
        }
    }
}

// The pairing code and the instructions: side by side on wide windows,
// stacked and scrolling on narrow ones.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Transfer

Item {
    id: panel
    objectName: "pairingQrPanel"
    property string link
    // The page's (window's) width decides, not the panel's: the page's
    // margins come out of the panel.
    property real windowWidth: width
    readonly property bool wide: windowWidth >= 760

    Component {
        id: codeColumn
        Column {
            spacing: 12
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 250 + 24
                height: 250 + 24
                radius: 16
                color: "white"
                QrCodeItem {
                    objectName: "pairingQrCode"
                    anchors.centerIn: parent
                    width: 250
                    height: 250
                    text: panel.link
                }
            }
            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: Tr.t("El código se renueva solo")
                font.pixelSize: 13
                color: Theme.onSurfaceDim
            }
        }
    }
    Component {
        id: textColumn
        Column {
            spacing: 16
            Label {
                width: parent.width
                text: Tr.t("Añade un proveedor desde otro dispositivo")
                font.pixelSize: 24
                font.bold: true
                wrapMode: Text.Wrap
            }
            PairingStepRow {
                width: parent.width
                number: "1"
                text: Tr.t("Abre la cámara del otro dispositivo o Google Lens y apunta a este código.")
            }
            PairingStepRow {
                width: parent.width
                number: "2"
                text: Tr.t("Toca el enlace que aparece: se abrirá Vindrel Player.")
            }
            PairingStepRow {
                width: parent.width
                number: "3"
                text: Tr.t("Elige el proveedor que quieres enviar a este dispositivo.")
            }
            PairingHintRow {
                width: parent.width
                icon: "help"
                text: Tr.t("¿No se abre la app? En el otro dispositivo entra en Vindrel Player, Proveedores IPTV, Enviar a otro dispositivo, y escanea el código desde ahí.")
            }
            PairingHintRow {
                width: parent.width
                icon: "wifi"
                text: Tr.t("Los dos dispositivos deben estar en la misma red Wi-Fi. Los datos viajan cifrados por tu red y no pasan por nuestros servidores.")
            }
        }
    }

    Row {
        objectName: "pairingSideBySide"
        visible: panel.wide
        anchors.fill: parent
        spacing: 32
        Item {
            width: (panel.width - parent.spacing) * 5 / 11
            height: parent.height
            Loader {
                anchors.centerIn: parent
                width: parent.width
                active: panel.wide
                sourceComponent: codeColumn
            }
        }
        Item {
            width: (panel.width - parent.spacing) * 6 / 11
            height: parent.height
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                active: panel.wide
                sourceComponent: textColumn
            }
        }
    }

    Flickable {
        objectName: "pairingStacked"
        visible: !panel.wide
        anchors.fill: parent
        contentWidth: width
        contentHeight: stacked.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Column {
            id: stacked
            width: parent.width
            y: 16
            spacing: 28
            Loader {
                width: parent.width
                active: !panel.wide
                sourceComponent: codeColumn
            }
            Loader {
                width: parent.width
                active: !panel.wide
                sourceComponent: textColumn
            }
        }
    }
}

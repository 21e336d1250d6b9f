// Sending a provider to another device: the camera until a pairing code is
// found, then the saved providers to choose from, then the confirmation.
// The logic lives in ProviderSendScreenModel.
import QtQuick
import QtQuick.Controls
import QtMultimedia
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Screens
import Vindrel.Transfer

FocusScope {
    id: root
    objectName: "providerSendScreen"
    focus: true
    property var navigator
    property int routeId
    property PageHandle page
    property var providers
    property var offer
    property bool dpadScope: true

    ProviderSendScreenModel {
        id: sendState
        objectName: "providerSendModel"
        page: root.page
        providers: root.providers
        offer: root.offer
        onViewChanged: focusTimer.restart()
    }
    Component.onCompleted: sendState.attachCameraView(cameraView)

    // The view's first control takes the focus once it is laid out.
    Timer {
        id: focusTimer
        interval: 0
        onTriggered: {
            if (sendState.view === "sent")
                doneButton.forceActiveFocus()
            else if (sendState.view === "target")
                (tiles.count > 0 ? tiles.itemAt(0) : scanAgainButton).forceActiveFocus()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    PageBar {
        id: bar
        width: parent.width
        title: Tr.t("Enviar a otro dispositivo")
        onBackRequested: sendState.close()
    }

    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Item {
            id: content
            width: Math.min(580, flick.width - 48)
            x: (flick.width - width) / 2
            y: 24
            implicitHeight: sendState.view === "scanner" ? scannerView.implicitHeight
                          : sendState.view === "target" ? targetView.implicitHeight
                          : sentView.implicitHeight

            Column {
                id: scannerView
                objectName: "sendScannerView"
                visible: sendState.view === "scanner"
                width: parent.width
                spacing: 14
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: Tr.t("Apunta la cámara al código del otro dispositivo")
                    font.pixelSize: 22
                    font.bold: true
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: Tr.t("En el otro dispositivo: Proveedores IPTV, Recibir de otro dispositivo. Los dos deben estar en la misma red Wi-Fi.")
                    color: Theme.onSurfaceDim
                }
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 300
                    height: 300
                    radius: 20
                    color: Theme.surface
                    clip: true
                    VideoOutput {
                        id: cameraView
                        objectName: "cameraView"
                        anchors.fill: parent
                        fillMode: VideoOutput.PreserveAspectCrop
                        visible: sendState.cameraErrorText === ""
                    }
                    Rectangle {
                        objectName: "cameraErrorView"
                        anchors.fill: parent
                        visible: sendState.cameraErrorText !== ""
                        color: Qt.rgba(0, 0, 0, 0.6)
                        Label {
                            anchors.centerIn: parent
                            width: parent.width - 40
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: sendState.cameraErrorText
                        }
                    }
                }
                Label {
                    objectName: "scanErrorText"
                    width: parent.width
                    visible: sendState.errorText !== ""
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: sendState.errorText
                    textFormat: Text.PlainText
                    color: Theme.formErrorText
                }
            }

            Column {
                id: targetView
                objectName: "sendTargetView"
                visible: sendState.view === "target"
                width: parent.width
                spacing: 14
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 48
                    height: 48
                    name: "devices"
                    color: Theme.filledButton
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.t("Dispositivo encontrado")
                    font.pixelSize: 22
                    font.bold: true
                }
                Label {
                    objectName: "targetHint"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceDim
                    text: tiles.count > 0
                          ? Tr.t("Elige el proveedor que quieres enviar. Después confírmalo en el otro dispositivo.")
                          : Tr.t("Primero guarda un proveedor en este móvil y vuelve a escanear el código.")
                }
                Repeater {
                    id: tiles
                    model: sendState.tiles
                    delegate: FocusFrame {
                        id: tile
                        objectName: "providerTile" + index
                        required property int index
                        required property string name
                        required property string kind
                        required property string icon
                        width: targetView.width
                        height: 72
                        radius: Theme.cardRadius
                        scaleOnFocus: false
                        activeFocusOnTab: true
                        enabled: !sendState.sending
                        opacity: enabled ? 1 : 0.6
                        onActivated: sendState.sendProvider(index)
                        Rectangle {
                            anchors.fill: parent
                            radius: Theme.cardRadius
                            color: Theme.card
                            border.color: Theme.cardOutline
                            Row {
                                anchors.fill: parent
                                anchors.leftMargin: 18
                                anchors.rightMargin: 18
                                spacing: 16
                                Icon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 28
                                    height: 28
                                    name: tile.icon
                                    color: Theme.filledButton
                                }
                                Column {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 28 - 28 - 2 * parent.spacing
                                    Label {
                                        objectName: "providerTileName"
                                        width: parent.width
                                        text: tile.name
                                        textFormat: Text.PlainText
                                        font.bold: true
                                        elide: Text.ElideRight
                                    }
                                    Label {
                                        width: parent.width
                                        text: tile.kind
                                        font.pixelSize: 13
                                        color: Theme.onSurfaceDim
                                    }
                                }
                                Item {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 28
                                    height: 28
                                    Icon {
                                        anchors.fill: parent
                                        visible: !sendState.sending
                                        name: "send"
                                        color: Theme.onSurface
                                    }
                                    BusyIndicator {
                                        anchors.fill: parent
                                        visible: sendState.sending
                                        running: visible
                                    }
                                }
                            }
                        }
                    }
                }
                Label {
                    objectName: "sendErrorText"
                    width: parent.width
                    visible: sendState.errorText !== ""
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: sendState.errorText
                    textFormat: Text.PlainText
                    color: Theme.formErrorText
                }
                Button {
                    id: scanAgainButton
                    objectName: "scanAgainButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    flat: true
                    text: Tr.t("Escanear otro código")
                    enabled: !sendState.sending
                    activeFocusOnTab: true
                    onClicked: sendState.scanAgain()
                }
            }

            Column {
                id: sentView
                objectName: "sendSentView"
                visible: sendState.view === "sent"
                width: parent.width
                spacing: 14
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 56
                    height: 56
                    name: "checkCircle"
                    color: Theme.filledButton
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.t("Proveedor enviado")
                    font.pixelSize: 22
                    font.bold: true
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceDim
                    text: Tr.t("Pulsa \"Guardar proveedor\" en el otro dispositivo para terminar.")
                }
                Button {
                    id: doneButton
                    objectName: "doneButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: Tr.t("Listo")
                    activeFocusOnTab: true
                    onClicked: sendState.close()
                }
            }
        }
    }
}

// What the home screen will show, until it exists: the provider state the
// root state holds (saved providers, the active one, the failure text).
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Shell.Root

FocusScope {
    id: page

    // The saved providers: a list model with the roles providerId, name and kind.
    property var providers: null
    property var activeProviderId: null
    property var activeProviderName: null
    property var warningText: null

    readonly property int providerCount: providers ? providers.count : 0

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: column.implicitHeight + 64
        clip: true

        Column {
            id: column
            x: 32
            y: 32
            width: flick.width - 64
            spacing: 20

            Row {
                spacing: 16
                Image {
                    width: 56
                    height: 56
                    source: "qrc:/Vindrel/Shell/Kit/assets/app_logo.png"
                    sourceSize: Qt.size(112, 112)
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    Label {
                        text: "Vindrel Player"
                        font.pixelSize: 26
                        font.bold: true
                    }
                    Label {
                        objectName: "providerSelectorText"
                        text: page.activeProviderName !== null && page.activeProviderName !== undefined
                              ? Tr.t("Proveedor") + ": " + page.activeProviderName
                              : Tr.t("Elige un proveedor")
                        color: Theme.onSurfaceDim
                    }
                }
            }

            Frame {
                objectName: "warningCard"
                visible: page.warningText !== null && page.warningText !== undefined
                width: parent.width
                Label {
                    width: parent.width
                    wrapMode: Text.Wrap
                    color: Theme.warning
                    text: page.warningText || ""
                }
            }

            Frame {
                objectName: "addProviderCard"
                visible: page.providerCount === 0
                // Controls are focus scopes: the card passes the focus on to its button.
                focus: visible
                width: parent.width
                Column {
                    width: parent.width
                    spacing: 12
                    Label {
                        text: Tr.t("Añade un proveedor IPTV")
                        font.pixelSize: 22
                        font.bold: true
                    }
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceDim
                        text: Tr.t("Conecta los datos Xtream Codes o la lista M3U de tu proveedor.")
                    }
                    Button {
                        objectName: "addProviderButton"
                        text: Tr.t("Añadir proveedor")
                        focus: page.providerCount === 0
                        activeFocusOnTab: true
                    }
                }
            }

            Repeater {
                model: page.providers
                delegate: FocusFrame {
                    id: providerRow
                    required property string providerId
                    required property string name
                    required property int index
                    objectName: "providerRow"
                    width: column.width
                    height: 64
                    radius: 12
                    scaleOnFocus: false
                    idleBorderColor: Theme.divider
                    activeFocusOnTab: true
                    focus: index === 0
                    Rectangle {
                        anchors.fill: parent
                        radius: 12
                        color: Theme.card
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 20
                            width: parent.width - 40
                            elide: Text.ElideRight
                            text: providerRow.name + (providerRow.providerId === page.activeProviderId ? "  ✓" : "")
                            font.bold: providerRow.providerId === page.activeProviderId
                        }
                    }
                }
            }
        }
    }
}

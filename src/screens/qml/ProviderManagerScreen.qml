// The provider manager: the saved providers (the one in use marked), delete
// buttons, adding one by hand and receiving one from another device. The
// logic lives in ProviderManagerModel.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Shell.Session
import Vindrel.Screens

FocusScope {
    id: root
    objectName: "providerManagerScreen"
    focus: true
    property var navigator
    property int routeId
    property PageHandle page
    property var providers
    property var activeProviderId: null
    property ProviderSessionState session
    property url receivePage

    ProviderManagerModel {
        id: manager
        objectName: "providerManagerModel"
        providers: root.providers
        activeProviderId: root.activeProviderId
        session: root.session
        page: root.page
        receivePage: root.receivePage
        onFocusAfterDelete: (index) => {
            const card = index >= 0 ? cardRepeater.itemAt(index) : null
            if (card)
                card.focusRow()
            else
                addButton.forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    PageBar {
        id: bar
        width: parent.width
        title: Tr.t("Proveedores IPTV")
        onBackRequested: if (root.page) root.page.close(null)
    }

    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: Math.min(900, flick.width - 48)
            x: (flick.width - width) / 2
            y: 24
            spacing: 16

            // Header.
            Column {
                width: parent.width
                spacing: 10
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 64
                    height: 64
                    radius: 32
                    color: Theme.accentTint
                    Icon {
                        anchors.centerIn: parent
                        width: 32
                        height: 32
                        name: "live"
                        color: Theme.filledButton
                    }
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pixelSize: 26
                    font.bold: true
                    text: Tr.t("Tus proveedores IPTV")
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceDim
                    text: Tr.t("Elige el que quieres usar o añade uno nuevo. Sus datos se guardan solo en este dispositivo.")
                }
            }

            // The last failure.
            Rectangle {
                objectName: "managerMessage"
                visible: manager.message !== null && manager.message !== undefined
                width: parent.width
                height: messageLabel.implicitHeight + 28
                radius: 14
                color: Theme.errorTint
                border.width: 1
                border.color: Theme.errorTintBorder
                Label {
                    id: messageLabel
                    objectName: "managerMessageText"
                    x: 16
                    y: 14
                    width: parent.width - 32
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: Theme.formErrorText
                    text: manager.message || ""
                }
            }

            // Empty state.
            Rectangle {
                objectName: "providersEmptyState"
                visible: manager.empty
                width: parent.width
                height: emptyColumn.implicitHeight + 40
                radius: 16
                color: "transparent"
                border.width: 1
                border.color: Theme.divider
                Column {
                    id: emptyColumn
                    y: 20
                    width: parent.width
                    spacing: 8
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 36
                        height: 36
                        name: "playlistAdd"
                        color: Theme.onSurfaceDim
                    }
                    Label {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.bold: true
                        text: Tr.t("Todavía no has añadido ningún proveedor")
                    }
                    Label {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceDim
                        text: Tr.t("Necesitas los datos Xtream Codes o la lista M3U que te dio tu proveedor.")
                    }
                }
            }

            // One card per provider: the row selects it, the button beside deletes it.
            Repeater {
                id: cardRepeater
                model: manager.cards
                delegate: Item {
                    id: card
                    required property int index
                    required property string providerId
                    required property string name
                    required property string kind
                    required property string subtitle
                    required property bool selected
                    required property bool pending
                    objectName: "providerCard" + index
                    width: column.width
                    height: 76
                    function focusRow() { rowFrame.forceActiveFocus(Qt.OtherFocusReason) }

                    Rectangle {
                        anchors.fill: parent
                        radius: 14
                        color: card.selected ? Theme.selectedCard : Theme.card
                        border.width: 1
                        border.color: Theme.hairline
                    }

                    // The row takes the focus; the tile around it shows it.
                    FocusableTile {
                        objectName: "providerTile_" + card.providerId
                        width: parent.width - deleteButton.width - 20
                        height: parent.height
                        radius: 14

                        Item {
                            id: rowFrame
                            objectName: "providerRow_" + card.providerId
                            anchors.fill: parent
                            activeFocusOnTab: true
                            // Never disabled, so that the focused card keeps the focus while a
                            // flow runs: the model ignores input until it ends.
                            function activate() { manager.selectProvider(card.providerId) }
                            TapHandler {
                                onTapped: {
                                    rowFrame.forceActiveFocus(Qt.MouseFocusReason)
                                    rowFrame.activate()
                                }
                            }
    
                            Row {
                                anchors.verticalCenter: parent.verticalCenter
                                x: 16
                                width: parent.width - 32
                                spacing: 14
                                Rectangle {
                                    width: 44
                                    height: 44
                                    radius: 22
                                    color: card.selected ? Theme.accentTintStrong : Theme.iconFill
                                    Icon {
                                        anchors.centerIn: parent
                                        width: 24
                                        height: 24
                                        name: ProviderKinds.icon(card.kind)
                                        color: card.selected ? Theme.filledButton : Theme.onSurfaceDim
                                    }
                                }
                                Column {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - 44 - trailing.width - 2 * parent.spacing
                                    Label {
                                        objectName: "providerName"
                                        width: parent.width
                                        text: card.name
                                        textFormat: Text.PlainText
                                        font.bold: true
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                    }
                                    Label {
                                        text: card.subtitle
                                        font.pixelSize: 14
                                        color: Theme.onSurfaceDim
                                    }
                                }
                                Item {
                                    id: trailing
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: card.pending ? 32 : badge.visible ? badge.width : 0
                                    height: 32
                                    BusyIndicator {
                                        anchors.centerIn: parent
                                        visible: card.pending
                                        running: visible
                                        width: 28
                                        height: 28
                                    }
                                    Rectangle {
                                        id: badge
                                        objectName: "inUseBadge"
                                        visible: !card.pending && card.selected
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: badgeRow.implicitWidth + 20
                                        height: 30
                                        radius: 15
                                        color: Theme.accentTint
                                        Row {
                                            id: badgeRow
                                            anchors.centerIn: parent
                                            spacing: 6
                                            Icon {
                                                width: 16
                                                height: 16
                                                name: "checkCircle"
                                                color: Theme.filledButton
                                            }
                                            Label {
                                                text: Tr.t("En uso")
                                                font.bold: true
                                                font.pixelSize: 14
                                                color: Theme.filledButton
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }

                    FocusFrame {
                        id: deleteButton
                        objectName: "deleteButton_" + card.providerId
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        width: 44
                        height: 44
                        radius: 22
                        scaleOnFocus: true
                        activeFocusOnTab: true
                        opacity: manager.controlsEnabled ? 1 : 0.5
                        ToolTip.visible: hovered
                        ToolTip.text: Tr.t("Eliminar proveedor")
                        onActivated: manager.deleteProvider(card.providerId)
                        Icon {
                            anchors.centerIn: parent
                            width: 22
                            height: 22
                            name: "delete"
                            color: Theme.onSurfaceDim
                        }
                    }
                }
            }

            // Actions.
            Row {
                width: parent.width
                spacing: 12
                Button {
                    id: addButton
                    objectName: "addManuallyButton"
                    width: (parent.width - parent.spacing) / 2
                    height: Math.max(52, implicitHeight)
                    focus: true
                    activeFocusOnTab: true
                    enabled: manager.controlsEnabled
                    onClicked: manager.addManually()
                    contentItem: Row {
                        spacing: 12
                        Item {
                            width: 24
                            height: 24
                            anchors.verticalCenter: parent.verticalCenter
                            Icon {
                                anchors.fill: parent
                                visible: !manager.busy
                                name: "keyboard"
                                color: Theme.filledButtonText
                            }
                            BusyIndicator {
                                anchors.fill: parent
                                visible: manager.busy
                                running: visible
                            }
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: addButton.availableWidth - 36
                            Label {
                                width: parent.width
                                text: Tr.t("Añadir manualmente")
                                font.bold: true
                                color: Theme.filledButtonText
                                elide: Text.ElideRight
                            }
                            Label {
                                width: parent.width
                                text: Tr.t("Escribe los datos de tu proveedor")
                                font.pixelSize: 13
                                color: Qt.darker(Theme.filledButtonText, 0.7)
                                opacity: 0.8
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
                Button {
                    id: receiveButton
                    objectName: "receiveButton"
                    flat: true
                    width: (parent.width - parent.spacing) / 2
                    height: addButton.height
                    activeFocusOnTab: true
                    // Receiving opens once provider transfer exists here.
                    enabled: manager.controlsEnabled && manager.receiveAvailable
                    onClicked: manager.receiveFromDevice()
                    contentItem: Row {
                        spacing: 12
                        opacity: receiveButton.enabled ? 1 : 0.45
                        Icon {
                            width: 24
                            height: 24
                            anchors.verticalCenter: parent.verticalCenter
                            name: "qr"
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: receiveButton.availableWidth - 36
                            Label {
                                width: parent.width
                                text: Tr.t("Recibir de otro dispositivo")
                                font.bold: true
                                elide: Text.ElideRight
                            }
                            Label {
                                width: parent.width
                                text: Tr.t("Escanea un código y envíalo sin escribir")
                                font.pixelSize: 13
                                color: Theme.onSurfaceDim
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }

            ProviderPrivacyNote {
                width: parent.width
            }
        }
    }
}

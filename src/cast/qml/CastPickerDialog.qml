// The modal target picker, a route over the navigator: it lists the screens
// found and sends the media to the one chosen, and stays open with the send's
// progress until the receiver confirms or the send fails.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Cast

FocusScope {
    id: dialog
    objectName: "castPickerDialog"
    property var navigator
    property int routeId
    property PageHandle page: null
    property CastPickerModel picker
    property bool dpadScope: true

    // Closes with true after a send that succeeded, else with false.
    function close(sent) {
        if (dialog.page)
            dialog.page.close(sent === true)
        else if (dialog.navigator)
            dialog.navigator.remove(dialog.routeId)
    }
    Connections {
        target: dialog.picker
        function onSent() { dialog.close(true) }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        MouseArea {
            anchors.fill: parent
            onClicked: dialog.close()
        }
    }
    Frame {
        anchors.centerIn: parent
        width: Math.min(480 + 40, dialog.width - 32)
        padding: 20
        focus: true
        MouseArea { anchors.fill: parent }
        Column {
            width: parent.width
            spacing: 12
            Row {
                width: parent.width
                spacing: 12
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "cast"
                    color: Theme.onSurface
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 24 - 44 - 24
                    text: Tr.t("Enviar a pantalla (Beta)")
                    font.pixelSize: 20
                    font.bold: true
                    elide: Text.ElideRight
                }
                FocusFrame {
                    objectName: "castPickerClose"
                    width: 44
                    height: 44
                    radius: 22
                    scaleOnFocus: false
                    enabled: !dialog.picker.sending
                    opacity: enabled ? 1 : 0.4
                    activeFocusOnTab: true
                    Accessible.name: Tr.t("Cerrar")
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("Cerrar")
                    onActivated: dialog.close()
                    Icon {
                        anchors.centerIn: parent
                        name: "close"
                        color: Theme.onSurface
                    }
                }
            }

            Item {
                width: parent.width
                height: 340

                CastStatusPanel {
                    anchors.fill: parent
                    visible: !dialog.picker.started
                    icon: dialog.picker.panelIcon
                    title: dialog.picker.panelTitle
                    text: dialog.picker.panelText
                    busy: dialog.picker.panelBusy
                }

                Column {
                    id: listed
                    anchors.fill: parent
                    visible: dialog.picker.started
                    spacing: 10
                    Text {
                        width: parent.width
                        text: Tr.t("Mantén el móvil encendido y en la misma Wi-Fi mientras ves.")
                        textFormat: Text.PlainText
                        color: Theme.onSurfaceDim
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "castPickerError"
                        width: parent.width
                        visible: text.length > 0
                        text: dialog.picker.errorText
                        textFormat: Text.PlainText
                        color: Theme.formErrorText
                        wrapMode: Text.Wrap
                    }
                    Row {
                        visible: dialog.picker.statusText.length > 0
                        spacing: 10
                        BusyIndicator {
                            width: 18
                            height: 18
                            running: parent.visible
                        }
                        Text {
                            objectName: "castPickerStatus"
                            anchors.verticalCenter: parent.verticalCenter
                            text: dialog.picker.statusText
                            textFormat: Text.PlainText
                            color: Theme.onSurface
                        }
                    }
                    Text {
                        text: Tr.t("Pantallas disponibles")
                        textFormat: Text.PlainText
                        font.bold: true
                        color: Theme.onSurface
                    }
                    Item {
                        width: parent.width
                        height: listed.height - y
                        CastStatusPanel {
                            anchors.fill: parent
                            visible: dialog.picker.panelShown
                            icon: dialog.picker.panelIcon
                            title: dialog.picker.panelTitle
                            text: dialog.picker.panelText
                            busy: dialog.picker.panelBusy
                        }
                        ListView {
                            id: targets
                            objectName: "castTargets"
                            anchors.fill: parent
                            visible: !dialog.picker.panelShown
                            clip: true
                            focus: true
                            spacing: 4
                            model: dialog.picker.targets
                            delegate: FocusFrame {
                                id: targetRow
                                required property int index
                                required property string targetId
                                required property string title
                                required property string subtitle
                                required property bool sending
                                objectName: "castTarget_" + targetId
                                width: targets.width
                                height: 56
                                radius: 12
                                scaleOnFocus: false
                                enabled: !dialog.picker.sending
                                focus: index === 0
                                activeFocusOnTab: true
                                Accessible.name: title
                                onActivated: dialog.picker.send(targetId)
                                Icon {
                                    id: leading
                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "cast"
                                    color: Theme.primary
                                }
                                Column {
                                    anchors.left: leading.right
                                    anchors.leftMargin: 14
                                    anchors.right: trailing.left
                                    anchors.rightMargin: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    Text {
                                        width: parent.width
                                        text: targetRow.title
                                        textFormat: Text.PlainText
                                        color: Theme.onSurface
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        width: parent.width
                                        text: targetRow.subtitle
                                        textFormat: Text.PlainText
                                        font.pixelSize: 12
                                        color: Theme.onSurfaceDim
                                        elide: Text.ElideRight
                                    }
                                }
                                Item {
                                    id: trailing
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 20
                                    height: 20
                                    BusyIndicator {
                                        anchors.fill: parent
                                        visible: targetRow.sending
                                        running: targetRow.sending
                                    }
                                    Icon {
                                        anchors.fill: parent
                                        visible: !targetRow.sending
                                        name: "chevron"
                                        color: Theme.onSurfaceDim
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

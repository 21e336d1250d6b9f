// Writing to support, or rating the application (kind "feedback"): one card
// with the message field, the stars for a rating and the send button. The
// state validates and sends; a sent message thanks the user and closes.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Shell.Settings

FocusScope {
    id: screen
    objectName: "supportScreen"
    property var navigator
    property int routeId
    property PageHandle page: null
    property SettingsServices services
    property string kind: "support"
    property bool dpadScope: true
    readonly property alias state: supportState

    function close(result) {
        if (page)
            page.close(result)
        else if (navigator)
            navigator.remove(routeId)
    }

    SupportScreenState {
        id: supportState
        services: screen.services
        kind: screen.kind
        onSent: (thanks) => {
            TransientMessage.show(thanks, 4000)
            screen.close(true)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
    PageBar {
        id: bar
        backName: "pageBackButton"
        titleName: "pageTitle"
        width: parent.width
        title: supportState.feedback ? Tr.t("Valorar Vindrel Player") : Tr.t("Contactar con soporte")
        onBackRequested: screen.close(false)
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.topMargin: bar.height
        contentHeight: card.height + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        FocusPageBody {
            id: body
            focus: true
            width: Math.min(flick.width >= 800 ? 760 : 520, flick.width - 32)
            x: (flick.width - width) / 2
            y: 24
            height: card.height

            Frame {
                id: card
                width: parent.width
                padding: flick.width >= 800 ? 32 : 20
                focus: true

                Column {
                    width: parent.width
                    spacing: 14

                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 40
                        height: 40
                        name: supportState.feedback ? "review" : "support"
                        color: Theme.filledButton
                    }
                    Label {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: 22
                        font.bold: true
                        text: supportState.feedback ? Tr.t("Cuéntanos qué te parece la app")
                                                    : Tr.t("¿En qué podemos ayudarte?")
                    }
                    Label {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceDim
                        text: supportState.feedback ? Tr.t("Tu valoración nos ayuda a mejorar Vindrel Player.")
                                                    : Tr.t("Describe el problema y el equipo podrá revisar tu mensaje.")
                    }

                    Label {
                        visible: supportState.feedback
                        text: Tr.t("Tu valoración")
                        font.bold: true
                    }
                    Row {
                        visible: supportState.feedback
                        spacing: 6
                        Repeater {
                            model: 5
                            delegate: FocusFrame {
                                id: star
                                required property int index
                                readonly property int value: index + 1
                                objectName: "star" + value
                                width: 44
                                height: 44
                                radius: 22
                                scaleOnFocus: false
                                activeFocusOnTab: true
                                enabled: !supportState.sending
                                focus: supportState.feedback && index === 0
                                Accessible.name: Tr.t("{value} de 5 estrellas", {value: value})
                                ToolTip.visible: hovered
                                ToolTip.text: Tr.t("{value} de 5 estrellas", {value: value})
                                onActivated: supportState.setRating(value)
                                Icon {
                                    anchors.centerIn: parent
                                    width: 30
                                    height: 30
                                    name: star.value <= supportState.rating ? "starFilled" : "starOutline"
                                    color: Theme.filledButton
                                }
                            }
                        }
                    }

                    Label {
                        text: supportState.feedback ? Tr.t("Comentario (opcional)") : Tr.t("Mensaje")
                        font.bold: true
                    }
                    TvTextArea {
                        id: messageField
                        objectName: "supportMessageArea"
                        inputName: "supportMessageField"
                        width: parent.width
                        height: 160
                        iconName: "note"
                        focus: !supportState.feedback
                        readOnly: supportState.sending
                        placeholderText: supportState.feedback ? Tr.t("¿Qué te gusta o qué mejorarías?")
                                                               : Tr.t("Escribe aquí los detalles de tu consulta.")
                        text: supportState.message
                        onTextChanged: {
                            if (text !== supportState.message)
                                supportState.message = text
                            // Past the limit the state keeps what fits.
                            if (text !== supportState.message)
                                text = supportState.message
                        }
                    }
                    Label {
                        objectName: "supportCounter"
                        anchors.right: parent.right
                        font.pixelSize: 12
                        color: Theme.onSurfaceDim
                        text: supportState.counterText
                    }
                    Label {
                        objectName: "supportError"
                        visible: supportState.errorText.length > 0
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: Theme.formErrorText
                        text: supportState.errorText
                    }
                    Button {
                        id: sendButton
                        objectName: "supportSendButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        activeFocusOnTab: true
                        enabled: !supportState.sending
                        text: supportState.sending ? Tr.t("Enviando...") : Tr.t("Enviar")
                        onClicked: supportState.submit()
                        // A send icon, or a turning spinner while sending.
                        contentItem: Row {
                            spacing: 10
                            opacity: sendButton.enabled || supportState.sending ? 1 : 0.38
                            Item {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20
                                height: 20
                                Icon {
                                    objectName: "supportSendIcon"
                                    anchors.fill: parent
                                    visible: !supportState.sending
                                    name: "sendMessage"
                                    color: sendButton.foreground
                                }
                                BusyIndicator {
                                    objectName: "supportSendSpinner"
                                    anchors.fill: parent
                                    visible: supportState.sending
                                    running: supportState.sending
                                }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: sendButton.text
                                font: sendButton.font
                                color: sendButton.foreground
                            }
                        }
                    }
                    Label {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Theme.onSurfaceDim
                        text: Tr.t("No incluyas contraseñas ni códigos de verificación.")
                    }
                }
            }
        }
    }
}

// Writing to support, or rating the application (kind "feedback"): one card
// with the message field, the stars for a rating and the send button. The
// state validates and sends; a sent message thanks the user and closes.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell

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
    ShellPageBar {
        id: bar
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

                    ShellIcon {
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
                                ShellIcon {
                                    anchors.centerIn: parent
                                    width: 30
                                    height: 30
                                    name: star.value <= supportState.rating ? "star" : "starOutline"
                                    color: Theme.filledButton
                                }
                            }
                        }
                    }

                    Label {
                        text: supportState.feedback ? Tr.t("Comentario (opcional)") : Tr.t("Mensaje")
                        font.bold: true
                    }
                    Rectangle {
                        width: parent.width
                        height: 160
                        radius: Theme.inputRadius
                        color: Theme.inputFill
                        border.width: messageField.activeFocus ? Theme.inputFocusBorderWidth : 0
                        border.color: Theme.inputFocusBorder
                        ShellIcon {
                            x: 12
                            y: 12
                            width: 20
                            height: 20
                            name: "note"
                            color: Theme.inputIcon
                        }
                        Flickable {
                            id: fieldFlick
                            x: 44
                            y: 10
                            width: parent.width - 56
                            height: parent.height - 20
                            contentHeight: messageField.implicitHeight
                            clip: true
                            TextEdit {
                                id: messageField
                                objectName: "supportMessageField"
                                width: fieldFlick.width
                                focus: !supportState.feedback
                                activeFocusOnTab: true
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                color: Theme.onSurface
                                selectionColor: Theme.primary
                                font.pixelSize: 16
                                readOnly: supportState.sending
                                text: supportState.message
                                onTextChanged: {
                                    if (text !== supportState.message)
                                        supportState.message = text
                                    // Past the limit the state keeps what fits.
                                    if (text !== supportState.message)
                                        text = supportState.message
                                }
                                onCursorRectangleChanged: {
                                    if (cursorRectangle.y < fieldFlick.contentY)
                                        fieldFlick.contentY = cursorRectangle.y
                                    else if (cursorRectangle.y + cursorRectangle.height > fieldFlick.contentY + fieldFlick.height)
                                        fieldFlick.contentY = cursorRectangle.y + cursorRectangle.height - fieldFlick.height
                                }
                                // Up on the first line and down on the last leave the field.
                                Keys.onUpPressed: (event) => {
                                    event.accepted = cursorRectangle.y > 0
                                    if (event.accepted) cursorPosition = positionAt(cursorRectangle.x, cursorRectangle.y - 1)
                                }
                                Keys.onDownPressed: (event) => {
                                    event.accepted = cursorRectangle.y + cursorRectangle.height < contentHeight - 1
                                    if (event.accepted) cursorPosition = positionAt(cursorRectangle.x, cursorRectangle.y + cursorRectangle.height + 1)
                                }
                                Text {
                                    visible: messageField.text.length === 0
                                    width: parent.width
                                    wrapMode: Text.Wrap
                                    color: Theme.onSurfaceDim
                                    font: messageField.font
                                    text: supportState.feedback ? Tr.t("¿Qué te gusta o qué mejorarías?")
                                                                : Tr.t("Escribe aquí los detalles de tu consulta.")
                                }
                            }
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
                        objectName: "supportSendButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        activeFocusOnTab: true
                        enabled: !supportState.sending
                        text: supportState.sending ? "◌  " + Tr.t("Enviando...") : "➤  " + Tr.t("Enviar")
                        onClicked: supportState.submit()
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

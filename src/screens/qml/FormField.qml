// One field of the add-provider form: its label above, the text field with a
// leading icon, and below it the validation message or the field's note.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

FocusScope {
    id: field
    property string label
    property string hint
    property string note
    property string icon
    property string errorText
    property bool password: false
    property bool obscured: true
    property int inputHints: Qt.ImhNone
    // The on-screen keyboard's action key: next, or done on the form's last field.
    property int enterKeyType: Qt.EnterKeyNext
    property alias text: input.text
    // The caller's handle for the text field, when it keeps one.
    property FocusHandle focusHandle: null
    readonly property Item input: input.input
    signal accepted()
    signal toggleObscured()
    // Arrows the text and the eye button do not use go on by direction, as
    // everywhere: Right at the end of the text to the control on the right,
    // Down to the one below. Only the action key follows the form's order.

    implicitHeight: column.implicitHeight
    activeFocusOnTab: false

    function takeFocus() { input.handle.requestFocus() }

    Column {
        id: column
        width: parent.width
        spacing: 6

        Label {
            text: field.label
            font.pixelSize: 14
            color: Theme.onSurfaceDim
        }
        Item {
            width: parent.width
            height: input.implicitHeight
            TvTextField {
                id: input
                objectName: field.objectName + "Input"
                anchors.fill: parent
                focus: true
                focusHandle: field.focusHandle
                rightNeighbour: field.password ? eyeButton : null
                enterKeyType: field.enterKeyType
                placeholderText: field.hint
                error: field.errorText.length > 0
                echoMode: field.password && field.obscured ? TextInput.Password : TextInput.Normal
                // The action key moves the focus on and is used up here: it must
                // not reach the navigation root, which would activate whatever
                // holds the focus by then (the submit button).
                Keys.onReturnPressed: (event) => { event.accepted = true; field.accepted() }
                Keys.onEnterPressed: (event) => { event.accepted = true; field.accepted() }
                Component.onCompleted: {
                    const control = input.input
                    control.leftPadding = 48
                    control.rightPadding = field.password ? 56 : 16
                    control.inputMethodHints = field.inputHints
                }
            }
            Icon {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                name: field.icon
                color: Theme.inputIcon
            }
            FocusFrame {
                id: eyeButton
                objectName: field.objectName + "Eye"
                visible: field.password
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                radius: 20
                scaleOnFocus: false
                activeFocusOnTab: true
                onActivated: field.toggleObscured()
                // Back into the text, at its end.
                Keys.onLeftPressed: (event) => { event.accepted = true; field.takeFocus() }
                Icon {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    // Open eye while hidden, crossed out while shown.
                    name: field.obscured ? "eye" : "eyeOff"
                    color: Theme.inputIcon
                }
            }
        }
        Label {
            objectName: field.objectName + "Message"
            visible: text.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: field.errorText.length > 0 ? Theme.fieldErrorText : Theme.onSurfaceDim
            text: field.errorText.length > 0 ? field.errorText : field.note
        }
    }
}

// A text field for remote and keyboard: focusable in traversal; up and down
// leave it, left and right move the cursor and leave at its ends.
import QtQuick
import QtQuick.Controls

FocusScope {
    id: root

    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias echoMode: field.echoMode
    property alias error: field.error
    // The input control itself, for callers that move the focus to it.
    readonly property alias focusHandle: field
    signal accepted()

    implicitWidth: field.implicitWidth
    implicitHeight: field.implicitHeight

    TextField {
        id: field
        anchors.fill: parent
        focus: true
        activeFocusOnTab: true
        onAccepted: root.accepted()
        Keys.onLeftPressed: (event) => { event.accepted = cursorPosition > 0; if (event.accepted) cursorPosition-- }
        Keys.onRightPressed: (event) => { event.accepted = cursorPosition < length; if (event.accepted) cursorPosition++ }
    }
}

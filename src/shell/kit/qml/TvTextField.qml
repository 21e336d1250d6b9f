// A text field for remote and keyboard: focusable in traversal; up and down
// leave it, left and right move the cursor and leave at its ends (Right at the
// end, or in an empty field, goes to rightNeighbour when there is one: a
// button drawn inside the field, which a move by direction does not find).
// The caller may supply the focus handle through which it reaches the field;
// without one the field makes its own.
import QtQuick
import QtQuick.Controls
// The styled TextField by name, so that tools see its "error" as well.
import VindrelStyle

FocusScope {
    id: root

    property alias text: field.text
    property alias placeholderText: field.placeholderText
    property alias echoMode: field.echoMode
    property alias error: field.error
    property FocusHandle focusHandle: null
    property Item rightNeighbour: null
    // The action key the on-screen keyboard shows (Qt.EnterKeyNext, Qt.EnterKeyDone, ...).
    property int enterKeyType: Qt.EnterKeyDefault
    // The handle in use: the caller's, else one of its own.
    readonly property FocusHandle handle: focusHandle !== null ? focusHandle : ownHandle
    // The input control itself, for its padding and input hints.
    readonly property alias input: field
    signal accepted()

    implicitWidth: field.implicitWidth
    implicitHeight: field.implicitHeight

    FocusHandle {
        id: ownHandle
    }
    onHandleChanged: handle.target = field
    Component.onCompleted: handle.target = field

    TextField {
        id: field
        anchors.fill: parent
        focus: true
        activeFocusOnTab: true
        EnterKey.type: root.enterKeyType
        onAccepted: root.accepted()
        Keys.onLeftPressed: (event) => { event.accepted = cursorPosition > 0; if (event.accepted) cursorPosition-- }
        Keys.onRightPressed: (event) => {
            if (cursorPosition < length) {
                cursorPosition++
                event.accepted = true
            } else if (root.rightNeighbour !== null && root.rightNeighbour.visible && root.rightNeighbour.enabled) {
                root.rightNeighbour.forceActiveFocus(Qt.TabFocusReason)
                event.accepted = true
            } else {
                event.accepted = false
            }
        }
    }
}

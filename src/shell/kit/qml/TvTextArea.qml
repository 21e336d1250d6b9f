// A text field of several lines for remote and keyboard, the multi-line
// TvTextField: Enter inserts a new line, Up on the first line and Down on the
// last leave it, and the shared focus frame shows while it has the focus. The
// caller may supply the focus handle through which it reaches the field;
// without one the field makes its own.
import QtQuick
import VindrelStyle

FocusScope {
    id: root

    property alias text: edit.text
    property string placeholderText
    property alias readOnly: edit.readOnly
    // A small icon at the top left; empty for none.
    property string iconName
    property FocusHandle focusHandle: null
    readonly property FocusHandle handle: focusHandle !== null ? focusHandle : ownHandle
    // The text input itself, and its object name.
    readonly property alias input: edit
    property alias inputName: edit.objectName

    implicitWidth: 320
    implicitHeight: 160

    FocusHandle {
        id: ownHandle
    }
    onHandleChanged: handle.target = edit
    Component.onCompleted: handle.target = edit

    FocusFrame {
        objectName: "textAreaFrame"
        anchors.fill: parent
        radius: Theme.inputRadius
        scaleOnFocus: false
        activateOnTap: false
        focused: edit.activeFocus

        Rectangle {
            anchors.fill: parent
            radius: Theme.inputRadius
            color: Theme.inputFill
            border.width: edit.activeFocus ? Theme.inputFocusBorderWidth : 0
            border.color: Theme.inputFocusBorder

            Icon {
                id: leading
                visible: root.iconName.length > 0
                x: 12
                y: 12
                width: 20
                height: 20
                name: root.iconName
                color: Theme.inputIcon
            }
            Flickable {
                id: flick
                x: leading.visible ? 44 : 16
                y: 10
                width: parent.width - x - 12
                height: parent.height - 20
                contentHeight: edit.implicitHeight
                clip: true
                TextEdit {
                    id: edit
                    width: flick.width
                    focus: true
                    activeFocusOnTab: true
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    color: Theme.onSurface
                    selectionColor: Theme.primary
                    font.pixelSize: 16
                    onCursorRectangleChanged: {
                        if (cursorRectangle.y < flick.contentY)
                            flick.contentY = cursorRectangle.y
                        else if (cursorRectangle.y + cursorRectangle.height > flick.contentY + flick.height)
                            flick.contentY = cursorRectangle.y + cursorRectangle.height - flick.height
                    }
                    Keys.onUpPressed: (event) => {
                        event.accepted = cursorRectangle.y > 0
                        if (event.accepted) cursorPosition = positionAt(cursorRectangle.x, cursorRectangle.y - 1)
                    }
                    Keys.onDownPressed: (event) => {
                        event.accepted = cursorRectangle.y + cursorRectangle.height < contentHeight - 1
                        if (event.accepted) cursorPosition = positionAt(cursorRectangle.x, cursorRectangle.y + cursorRectangle.height + 1)
                    }
                    Text {
                        visible: edit.text.length === 0 && edit.preeditText.length === 0
                        width: parent.width
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceDim
                        font: edit.font
                        text: root.placeholderText
                    }
                }
            }
        }
    }
}

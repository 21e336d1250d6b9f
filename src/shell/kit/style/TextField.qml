import QtQuick
import QtQuick.Templates as T
import VindrelStyle

T.TextField {
    id: control

    // Set by forms to show the field in its error state.
    property bool error: false

    implicitWidth: Math.max(200, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(52, contentHeight + topPadding + bottomPadding)
    leftPadding: 16
    rightPadding: 16
    topPadding: 14
    bottomPadding: 14
    font.pixelSize: 16
    color: Theme.onSurface
    placeholderTextColor: Theme.inputIcon
    selectionColor: Theme.seed
    selectedTextColor: Theme.background
    verticalAlignment: TextInput.AlignVCenter

    Text {
        x: control.leftPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height
        verticalAlignment: Text.AlignVCenter
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        visible: !control.length && !control.preeditText
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: Theme.inputRadius
        color: Theme.inputFill
        border.width: control.activeFocus ? Theme.inputFocusBorderWidth
                      : control.error ? Theme.inputErrorBorderWidth : 0
        border.color: control.activeFocus ? Theme.inputFocusBorder : Theme.inputErrorBorder
    }
}

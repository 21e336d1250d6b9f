// Filled button by default; flat: true gives the outlined button, textOnly:
// true the text button (no face, no outline, the text in the accent colour).
import QtQuick
import QtQuick.Templates as T
import VindrelStyle
import Vindrel.Platform

T.Button {
    id: control

    implicitWidth: Math.max(Theme.buttonMinimumWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(Theme.buttonMinimumHeight, implicitContentHeight + topPadding + bottomPadding)
    topPadding: 10
    bottomPadding: 10
    leftPadding: 24
    rightPadding: 24
    spacing: 8
    font.pixelSize: 16
    font.weight: Font.DemiBold

    // The D-pad select key clicks the focused button (Qt 6.4 buttons have no
    // click() of their own).
    function click() {
        if (enabled)
            clicked()
    }

    property bool textOnly: false
    readonly property color foreground: textOnly ? Theme.primary
                                      : flat ? Theme.outlinedButtonText : Theme.filledButtonText
    // The focus frame of tiles and chips: a 3 px white border while the button
    // has the focus in keyboard mode or the pointer is over it. The state layer
    // alone only tints the face and cannot be told apart from a sofa.
    readonly property bool focusHighlighted: (activeFocus && FocusHighlight.keyboardMode) || hovered

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.foreground
        opacity: control.enabled ? 1 : 0.38
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        radius: height / 2
        color: control.flat || control.textOnly ? "transparent" : Theme.filledButton
        opacity: control.enabled ? 1 : 0.5
        border.width: control.flat && !control.textOnly ? 1 : 0
        border.color: Theme.outlinedButtonSide

        // State layer in the foreground colour.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.foreground
            opacity: control.down || control.activeFocus ? Theme.buttonPressedOverlay
                   : control.hovered ? Theme.buttonHoverOverlay : 0
        }
    }

    Rectangle {
        objectName: "buttonFocusFrame"
        parent: control
        anchors.fill: parent
        z: 1
        radius: control.background ? control.background.radius : height / 2
        color: "transparent"
        border.width: Theme.focusBorderWidth
        border.color: Theme.focusBorder
        opacity: control.focusHighlighted ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.focusAnimationMs } }
    }
}

// Filled button by default; flat: true gives the outlined button.
import QtQuick
import QtQuick.Templates as T
import VindrelStyle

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

    readonly property color foreground: flat ? Theme.outlinedButtonText : Theme.filledButtonText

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
        color: control.flat ? "transparent" : Theme.filledButton
        opacity: control.enabled ? 1 : 0.5
        border.width: control.flat ? 1 : 0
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
}

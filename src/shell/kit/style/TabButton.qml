// One segment of a segmented choice.
import QtQuick
import QtQuick.Templates as T
import VindrelStyle

T.TabButton {
    id: control
    implicitWidth: Math.max(Theme.buttonMinimumWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: 44
    leftPadding: 16
    rightPadding: 16
    font.pixelSize: 15
    font.weight: Font.DemiBold

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.checked ? Theme.segmentSelectedText : Theme.segmentText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        color: control.checked ? Theme.segmentSelected : Theme.segment
        border.width: 1
        border.color: Theme.segmentSide
        Rectangle {
            anchors.fill: parent
            color: control.checked ? Theme.segmentSelectedText : Theme.segmentText
            opacity: control.down || control.activeFocus ? Theme.buttonPressedOverlay
                   : control.hovered ? Theme.buttonHoverOverlay : 0
        }
    }
}

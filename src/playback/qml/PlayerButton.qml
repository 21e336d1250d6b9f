// One button of the controls bar: an icon on a focusable frame, white unless
// it has the focus; its text is the tooltip and the accessible label.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Playback

FocusFrame {
    id: button
    property string controlName
    property string icon
    property string text

    width: 48
    height: 48
    radius: 10
    scaleOnFocus: false
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: text

    Icon {
        anchors.centerIn: parent
        width: 26
        height: 26
        name: button.icon
        color: button.activeFocus ? PlayerTheme.focus : PlayerTheme.onVideo
    }

    Rectangle {
        visible: button.hovered && button.text.length > 0
        anchors.bottom: parent.top
        anchors.bottomMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        width: tip.implicitWidth + 16
        height: tip.implicitHeight + 8
        radius: 6
        color: PlayerTheme.badge
        Label {
            id: tip
            anchors.centerIn: parent
            text: button.text
            color: PlayerTheme.onVideo
            font.pixelSize: 13
        }
    }
}

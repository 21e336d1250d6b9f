// The position slider: a track, the part already played and a knob. Keys go
// to the view-model's slider handler; a drag seeks on every change.
import QtQuick
import Vindrel.Shell.Kit
import Vindrel.Playback

FocusFrame {
    id: slider
    property string controlName: "slider"
    property real value: 0
    property real to: 1
    property string valueText
    signal moved(real value)

    height: 28
    radius: 14
    scaleOnFocus: false
    activeFocusOnTab: true
    activateOnTap: false
    Accessible.role: Accessible.Slider
    Accessible.name: valueText

    readonly property real fraction: to > 0 ? Math.max(0, Math.min(1, value / to)) : 0

    Rectangle {
        id: track
        x: 10
        width: parent.width - 20
        height: 4
        radius: 2
        anchors.verticalCenter: parent.verticalCenter
        color: PlayerTheme.onVideoDim
        Rectangle {
            width: parent.width * slider.fraction
            height: parent.height
            radius: 2
            color: PlayerTheme.primary
        }
        Rectangle {
            x: parent.width * slider.fraction - width / 2
            anchors.verticalCenter: parent.verticalCenter
            width: slider.activeFocus ? 18 : 14
            height: width
            radius: width / 2
            color: slider.activeFocus ? PlayerTheme.focus : PlayerTheme.onVideo
        }
    }
    MouseArea {
        anchors.fill: parent
        function seekAt(x) {
            const f = Math.max(0, Math.min(1, (x - track.x) / track.width))
            slider.moved(Math.round(f * slider.to))
        }
        onPressed: mouse => { slider.forceActiveFocus(Qt.MouseFocusReason); seekAt(mouse.x) }
        onPositionChanged: mouse => { if (pressed) seekAt(mouse.x) }
    }
}

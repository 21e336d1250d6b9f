// The bar under every screen while a cast is active and no player page is
// open: progress, what plays and where, play or pause, stop. Selecting the
// bar reopens the picker for the media being cast.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Cast

Rectangle {
    id: bar
    objectName: "castBar"
    property var navigator: null
    property CastOverlayModel model: CastOverlayModel {}
    property bool dpadScope: true

    visible: model.showBar
    implicitHeight: visible ? content.implicitHeight : 0
    color: Theme.menuSurface

    // The elevation's shadow above the bar.
    Rectangle {
        anchors.bottom: parent.top
        width: parent.width
        height: 8
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Theme.posterShade }
        }
    }

    function openPicker() {
        bar.model.openPicker(bar.navigator)
    }

    Column {
        id: content
        width: parent.width

        Item {
            width: parent.width
            height: bar.model.hasProgress ? 2 : 0
            visible: bar.model.hasProgress
            objectName: "castProgressLine"
            Rectangle {
                height: parent.height
                width: parent.width * bar.model.progress
                color: Theme.primary
            }
        }

        FocusFrame {
            id: row
            objectName: "castBarRow"
            width: parent.width
            height: 64
            radius: 0
            scaleOnFocus: false
            activeFocusOnTab: true
            Accessible.name: bar.model.title
            onActivated: bar.openPicker()

            Icon {
                id: connectedIcon
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                name: "castConnected"
                color: Theme.primary
            }
            Column {
                anchors.left: connectedIcon.right
                anchors.leftMargin: 14
                anchors.right: buttons.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "castTitle"
                    width: parent.width
                    text: bar.model.title
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: 15
                    color: Theme.onSurface
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    objectName: "castStatus"
                    width: parent.width
                    text: bar.model.statusLine
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Theme.onSurface
                    opacity: 0.7
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Row {
                id: buttons
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4

                // The receiver is sent no command: the button shows the state only.
                FocusFrame {
                    objectName: "castPlayPause"
                    width: 44
                    height: 44
                    radius: 22
                    scaleOnFocus: false
                    enabled: !bar.model.preparing
                    opacity: enabled ? 1 : 0.4
                    activeFocusOnTab: true
                    Accessible.name: bar.model.playPauseTip
                    ToolTip.visible: hovered
                    ToolTip.text: bar.model.playPauseTip
                    Icon {
                        anchors.centerIn: parent
                        name: bar.model.playing ? "pause" : "play"
                        color: Theme.onSurface
                    }
                }
                FocusFrame {
                    objectName: "castStop"
                    width: 44
                    height: 44
                    radius: 22
                    scaleOnFocus: false
                    activeFocusOnTab: true
                    Accessible.name: bar.model.stopTip
                    ToolTip.visible: hovered
                    ToolTip.text: bar.model.stopTip
                    onActivated: bar.model.stop()
                    Icon {
                        anchors.centerIn: parent
                        name: "stop"
                        color: Theme.onSurface
                    }
                }
            }
        }
    }
}

// The tracks dialog: audio and subtitles side by side; choosing an option
// applies it and the dialog stays open until "Cerrar" or back.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Playback

FocusScope {
    id: dialog
    objectName: "trackDialog"
    property PlayerScreen screen
    property bool dpadScope: true

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            dialog.screen.closeTrackDialog()
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.dialogScrim
        MouseArea { anchors.fill: parent }
    }
    Frame {
        id: frame
        anchors.centerIn: parent
        padding: 20
        focus: true
        Column {
            spacing: 16
            Label {
                text: Tr.t("Pistas")
                font.pixelSize: 22
                font.bold: true
            }
            Row {
                id: columns
                width: Math.max(280, Math.min(720, dialog.width * 0.84))
                height: Math.max(220, Math.min(440, dialog.height * 0.58))
                spacing: 24
                TrackColumn {
                    objectName: "audioColumn"
                    width: (columns.width - columns.spacing) / 2
                    height: columns.height
                    icon: "audio"
                    title: Tr.t("Audio")
                    available: dialog.screen && dialog.screen.audioChoiceAvailable
                    options: dialog.screen ? dialog.screen.audioOptions : null
                    onChosen: id => dialog.screen.chooseAudio(id)
                }
                TrackColumn {
                    objectName: "subtitleColumn"
                    width: (columns.width - columns.spacing) / 2
                    height: columns.height
                    icon: "caption"
                    title: Tr.t("Subtítulos")
                    available: dialog.screen && dialog.screen.subtitleChoiceAvailable
                    options: dialog.screen ? dialog.screen.subtitleOptions : null
                    onChosen: id => dialog.screen.chooseSubtitle(id)
                }
            }
            Button {
                id: closeButton
                objectName: "trackDialogClose"
                anchors.right: parent.right
                text: Tr.t("Cerrar")
                focus: true
                onClicked: dialog.screen.closeTrackDialog()
            }
        }
    }
    onVisibleChanged: if (visible) closeButton.forceActiveFocus()
}

// An update found by the update check: optional (over the current screen) or
// required (inside the update-required screen). Its state runs the install.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Shell.Updates

FocusScope {
    id: dialog

    // {versionName, releaseNotes, required, downloadUrl}
    property var info: ({})
    property bool required: false
    readonly property AppUpdateDialogState state: dialogState

    signal dismissed()

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight

    AppUpdateDialogState {
        id: dialogState
        info: dialog.info || ({})
        required: dialog.required
        onCloseRequested: dialog.dismissed()
    }

    Frame {
        id: card
        anchors.fill: parent
        padding: 28
        focus: true

        Column {
            width: parent.width
            spacing: 16

            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                radius: 16
                color: Theme.accentTint
                Icon {
                    anchors.centerIn: parent
                    width: 30
                    height: 30
                    name: dialog.required ? "systemUpdate" : "newRelease"
                    color: Theme.filledButton
                }
            }
            Label {
                objectName: "updateTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 22
                font.bold: true
                text: dialogState.title
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Theme.onSurfaceDim
                text: dialogState.text
            }
            Rectangle {
                objectName: "releaseNotesBox"
                visible: dialogState.notes.length > 0
                width: parent.width
                height: notesLabel.implicitHeight + 24
                radius: 12
                color: Theme.inputFill
                Label {
                    id: notesLabel
                    objectName: "releaseNotes"
                    x: 12
                    y: 12
                    width: parent.width - 24
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: dialogState.notes
                }
            }
            Label {
                objectName: "updateMessage"
                visible: dialogState.message.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Theme.warning
                text: dialogState.message
            }

            CenteredFlow {
                id: actions
                objectName: "updateActions"
                visible: dialogState.phase === AppUpdateDialogState.Idle
                width: parent.width
                height: contentHeight

                Button {
                    id: later
                    objectName: "updateLaterButton"
                    visible: !dialog.required
                    flat: true
                    activeFocusOnTab: true
                    text: Tr.t("Ahora no")
                    onClicked: dialog.dismissed()
                    onVisibleChanged: actions.relayout()
                    onImplicitWidthChanged: actions.relayout()
                }
                Button {
                    id: update
                    objectName: "updateButton"
                    // Where nothing installs the package only the web is offered.
                    visible: dialogState.canInstall
                    focus: dialogState.canInstall
                    activeFocusOnTab: true
                    text: Tr.t("Actualizar")
                    onClicked: dialogState.install()
                    contentItem: Row {
                        spacing: 10
                        Icon {
                            objectName: "updateButtonIcon"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 20
                            height: 20
                            name: "update"
                            color: update.foreground
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: update.text
                            font: update.font
                            color: update.foreground
                        }
                    }
                    onVisibleChanged: actions.relayout()
                    onImplicitWidthChanged: actions.relayout()
                }
                Button {
                    id: web
                    objectName: "downloadFromWebButton"
                    visible: dialogState.failed
                    focus: !dialogState.canInstall
                    textOnly: true
                    activeFocusOnTab: true
                    text: Tr.t("Descargar desde la web")
                    onClicked: dialogState.openDownloadPage()
                    onVisibleChanged: actions.relayout()
                    onImplicitWidthChanged: actions.relayout()
                }
            }

            Column {
                objectName: "downloadProgress"
                visible: dialogState.phase === AppUpdateDialogState.Downloading
                width: parent.width
                spacing: 10
                ProgressBar {
                    objectName: "downloadBar"
                    width: parent.width
                    indeterminate: dialogState.progress === null || dialogState.progress === undefined
                    value: indeterminate ? 0 : dialogState.progress
                }
                Label {
                    objectName: "downloadText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: dialogState.progressText
                }
            }

            Column {
                objectName: "installingIndicator"
                visible: dialogState.phase === AppUpdateDialogState.Installing
                width: parent.width
                spacing: 10
                BusyIndicator {
                    anchors.horizontalCenter: parent.horizontalCenter
                    running: parent.visible
                }
                Label {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: Tr.t("Instalando...")
                }
            }
        }
    }
    // The focus returns to "Actualizar" whenever the buttons come back.
    Connections {
        target: dialogState
        function onPhaseChanged() {
            if (dialogState.phase === AppUpdateDialogState.Idle)
                (dialogState.canInstall ? update : web).forceActiveFocus()
        }
    }
}

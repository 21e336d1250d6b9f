// An update found by the update check: optional (over the current screen) or
// required (inside the update-required screen).
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell

FocusScope {
    id: dialog

    // {versionName, releaseNotes, required, downloadUrl}
    property var info: ({})
    property bool required: false
    readonly property string notes: info && info.releaseNotes ? String(info.releaseNotes).trim() : ""

    signal dismissed()
    signal installRequested()

    implicitWidth: card.implicitWidth
    implicitHeight: card.implicitHeight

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
            Label {
                anchors.centerIn: parent
                text: dialog.required ? "⟳" : "★"
                font.pixelSize: 28
                color: Theme.filledButton
            }
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 22
            font.bold: true
            text: dialog.required ? Tr.t("Actualización necesaria") : Tr.t("Nueva versión disponible")
        }
        Label {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.onSurfaceDim
            text: dialog.required
                  ? Tr.t("Instala Vindrel Player {version} para continuar.", {version: dialog.info.versionName || ""})
                  : Tr.t("Ya puedes instalar Vindrel Player {version}.", {version: dialog.info.versionName || ""})
        }
        Rectangle {
            visible: dialog.notes.length > 0
            width: parent.width
            height: notesLabel.implicitHeight + 24
            radius: 12
            color: Theme.subtleFill
            Label {
                id: notesLabel
                x: 12
                y: 12
                width: parent.width - 24
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: dialog.notes
            }
        }
        Flow {
            width: parent.width
            spacing: 12
            layoutDirection: Qt.LeftToRight
            // Centred rows: pad the start by half the free width of one row.
            leftPadding: Math.max(0, (width - childrenWidth) / 2)
            readonly property real childrenWidth: (later.visible ? later.implicitWidth + spacing : 0) + update.implicitWidth

            Button {
                id: later
                objectName: "updateLaterButton"
                visible: !dialog.required
                flat: true
                activeFocusOnTab: true
                text: Tr.t("Ahora no")
                onClicked: dialog.dismissed()
            }
            Button {
                id: update
                objectName: "updateButton"
                focus: true
                activeFocusOnTab: true
                text: Tr.t("Actualizar")
                onClicked: dialog.installRequested()
            }
        }
    }
}
}

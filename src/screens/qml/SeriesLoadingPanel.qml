// What the series screen shows while its seasons are prepared: a spinner and
// its text, the hint about the first download once hintVisible, and three
// pulsing skeleton rows.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

Column {
    id: panel
    property bool hintVisible
    spacing: 14

    Row {
        spacing: 12
        BusyIndicator {
            width: 28
            height: 28
            running: panel.visible
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: Tr.t("Preparando temporadas y episodios…")
            font.bold: true
        }
    }
    Item {
        id: hintHolder
        width: parent.width
        height: panel.hintVisible ? hint.implicitHeight : 0
        clip: true
        Behavior on height { NumberAnimation { duration: 250 } }
        Label {
            id: hint
            objectName: "seriesLoadingHint"
            width: parent.width
            visible: panel.hintVisible
            wrapMode: Text.Wrap
            color: Theme.onSurfaceDim
            text: Tr.t("La primera vez se descargan de tu proveedor y puede tardar unos segundos. Después se abren al momento.")
        }
    }
    Column {
        id: skeletons
        width: parent.width
        spacing: 10
        SequentialAnimation on opacity {
            running: panel.visible
            loops: Animation.Infinite
            NumberAnimation { from: 1.0; to: 0.35; duration: 900 }
            NumberAnimation { from: 0.35; to: 1.0; duration: 900 }
        }
        Repeater {
            model: [0.32, 0.26, 0.30]
            delegate: Rectangle {
                required property var modelData
                width: skeletons.width
                height: 64
                radius: 12
                color: Theme.card
                Rectangle {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: (parent.width - 32) * parent.modelData
                    height: 14
                    radius: 7
                    color: Theme.faintLine
                }
            }
        }
    }
}

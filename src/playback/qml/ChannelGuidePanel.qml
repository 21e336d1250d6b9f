// The live channel's guide beside or below the video: a header, then a
// spinner, the programmes or "No hay programación disponible".
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Playback

Rectangle {
    id: panel
    objectName: "guidePanel"
    property PlayerScreen screen
    readonly property string bodyState: !screen || screen.guideLoading ? "loading"
                                    : screen.guideRows.count > 0 ? "programs" : "empty"
    color: PlayerTheme.panel
    radius: 12

    // Gives the focus to the row at index, scrolled into view.
    function focusRow(index) {
        if (index < 0 || index >= list.count)
            return false
        list.positionViewAtIndex(index, ListView.Contain)
        list.forceLayout()
        const row = list.itemAtIndex(index)
        if (!row)
            return false
        row.forceActiveFocus(Qt.TabFocusReason)
        return true
    }
    // Entering the guide lands on the programme on now (else the first coming one).
    function focusNow() {
        if (!screen || bodyState !== "programs")
            return false
        const now = screen.guideRows.find("isNow", true)
        return focusRow(now >= 0 ? now : 0)
    }
    // The focused row's programme, if a row holds the focus.
    function focusedProgram() {
        for (let p = panel.Window.activeFocusItem; p && p !== list; p = p.parent)
            if (p.programKey !== undefined && p.parent === list.contentItem)
                return p.programKey
        return ""
    }

    // A new order of the rows (a programme that ended moves down) rebuilds
    // them; the focus goes back to the programme it was on.
    property string keptProgram: ""
    Connections {
        target: panel.screen ? panel.screen.guideRows : null
        function onModelAboutToBeReset() { panel.keptProgram = panel.focusedProgram() }
        function onModelReset() {
            if (panel.keptProgram.length > 0)
                Qt.callLater(panel.restoreFocus)
        }
    }
    function restoreFocus() {
        const key = keptProgram
        keptProgram = ""
        if (key.length > 0 && screen)
            focusRow(screen.guideRows.find("programKey", key))
    }

    Row {
        id: header
        x: 16
        y: 14
        spacing: 10
        Icon { width: 22; height: 22; name: "schedule"; color: Theme.onSurface }
        Column {
            Label { text: Tr.t("Programación"); font.bold: true }
            Label {
                objectName: "guideChannelTitle"
                width: panel.width - 64
                text: panel.screen ? panel.screen.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.onSurfaceDim
            }
        }
    }
    Item {
        id: body
        anchors.top: header.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8

        BusyIndicator {
            anchors.centerIn: parent
            running: panel.bodyState === "loading"
            opacity: panel.bodyState === "loading" ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
        Label {
            objectName: "guideEmpty"
            anchors.centerIn: parent
            text: Tr.t("No hay programación disponible")
            color: Theme.onSurfaceDim
            opacity: panel.bodyState === "empty" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
        ListView {
            id: list
            objectName: "guideList"
            anchors.fill: parent
            clip: true
            spacing: 8
            opacity: panel.bodyState === "programs" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            keyNavigationEnabled: false
            model: panel.screen ? panel.screen.guideRows : null
            delegate: ChannelGuideRow {
                width: ListView.view.width
                onTapped: panel.screen.openCatchupRow(index)
            }
        }
    }
}

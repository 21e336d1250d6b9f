// One programme of the guide: times, title, the "Ahora" or "Volver a ver"
// badge and, for a replayable one, a play mark.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Playback

FocusFrame {
    id: row
    required property int index
    required property string timeText
    required property string title
    required property bool isNow
    required property bool catchUpAvailable
    required property string programKey
    signal tapped()

    objectName: "guideRow_" + index
    height: content.implicitHeight + 20
    radius: 10
    scaleOnFocus: false
    activeFocusOnTab: true
    Accessible.name: title
    onActivated: if (catchUpAvailable) row.tapped()

    // The row answers Select and the moves within the guide itself, before
    // the page sees them (the page only gets what the row leaves).
    Keys.onPressed: event => {
        const select = event.key === Qt.Key_Select || event.key === Qt.Key_Return
                       || event.key === Qt.Key_Enter
        if (select && row.catchUpAvailable) {
            if (!event.isAutoRepeat)
                row.tapped()
            event.accepted = true
            return
        }
        if (event.key !== Qt.Key_Up && event.key !== Qt.Key_Down)
            return
        const view = row.ListView.view
        const next = row.index + (event.key === Qt.Key_Down ? 1 : -1)
        if (!view || next < 0 || next >= view.count)
            return
        view.positionViewAtIndex(next, ListView.Contain)
        const item = view.itemAtIndex(next)
        if (item) {
            item.forceActiveFocus(Qt.TabFocusReason)
            event.accepted = true
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: row.isNow ? PlayerTheme.nowRow : PlayerTheme.row
        Behavior on color { ColorAnimation { duration: 200 } }
    }
    Column {
        id: content
        x: 12
        y: 10
        width: parent.width - 24 - (row.catchUpAvailable ? 32 : 0)
        spacing: 4
        Label {
            text: row.timeText
            font.bold: true
            color: row.isNow ? PlayerTheme.primary : Theme.onSurfaceDim
        }
        Label {
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Label {
            objectName: "guideBadge"
            visible: row.isNow || row.catchUpAvailable
            text: row.isNow ? Tr.t("Ahora") : Tr.t("Volver a ver")
            font.pixelSize: 12
            font.bold: true
            color: row.isNow ? PlayerTheme.primary : PlayerTheme.replayBadge
        }
    }
    Icon {
        visible: row.catchUpAvailable
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        height: 22
        name: "play"
        color: PlayerTheme.replayBadge
    }
}

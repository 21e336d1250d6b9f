// One row of the series screen's season list: a season card, an episode of an
// open season, or an open season's progress bar, error or empty text.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

Item {
    id: row
    required property int index
    required property string kind
    required property int season
    required property string title
    required property string subtitle
    required property bool expanded
    required property bool first
    required property int episodeNumber
    signal selected()
    function focusTile() { tile.forceActiveFocus() }

    implicitHeight: kind === "season" ? 68 : kind === "episode" ? 64 : 36
    height: implicitHeight

    FocusFrame {
        id: tile
        objectName: row.kind === "season" ? "seasonCard_" + row.season
                                          : "episodeRow_" + row.season + "_" + row.episodeNumber
        visible: row.kind === "season" || row.kind === "episode"
        x: row.kind === "episode" ? 24 : 0
        width: row.width - x
        height: row.height
        radius: 12
        scaleOnFocus: false
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: row.title
        onActivated: row.selected()

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: row.kind === "season" ? Theme.card : "transparent"
            border.color: row.kind === "season" ? Theme.cardOutline : "transparent"
        }
        Rectangle {
            visible: row.kind === "episode"
            anchors.bottom: parent.bottom
            x: 12
            width: parent.width - 24
            height: 1
            color: Theme.divider
        }
        Row {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 14
            Rectangle {
                visible: row.kind === "episode"
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                radius: 18
                color: Theme.accentTint
                Label {
                    anchors.centerIn: parent
                    text: row.episodeNumber
                    font.bold: true
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 36 - 24 - 2 * parent.spacing
                Label {
                    width: parent.width
                    text: row.title
                    textFormat: Text.PlainText
                    font.pixelSize: row.kind === "season" ? 18 : 16
                    font.bold: row.kind === "season"
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Label {
                    visible: row.subtitle.length > 0
                    width: parent.width
                    text: row.subtitle
                    textFormat: Text.PlainText
                    color: Theme.onSurfaceDim
                    font.pixelSize: 13
                    elide: Text.ElideRight
                }
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 24
                name: row.kind === "episode" ? "play" : "chevron"
                rotation: row.kind === "season" ? (row.expanded ? -90 : 90) : 0
                color: Theme.onSurfaceDim
            }
        }
    }

    ProgressBar {
        visible: row.kind === "progress"
        x: 24
        width: row.width - 24
        anchors.verticalCenter: parent.verticalCenter
        height: 4
        indeterminate: true
    }
    Label {
        visible: row.kind === "error" || row.kind === "empty"
        x: 24
        width: row.width - 24
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: row.kind === "error" ? Theme.inputErrorBorder : Theme.onSurfaceDim
    }
}

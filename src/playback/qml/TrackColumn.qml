// One column of the tracks dialog: icon, title and its options, or
// "No disponible" when there is nothing to choose.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Playback

Item {
    id: column
    property string icon
    property string title
    property bool available
    property var options
    signal chosen(string id)

    Row {
        id: header
        spacing: 10
        Icon { width: 22; height: 22; name: column.icon; color: Theme.onSurface }
        Label {
            text: column.title
            font.bold: true
            elide: Text.ElideRight
            width: column.width - 32
        }
    }
    Label {
        objectName: "unavailableLabel"
        visible: !column.available
        anchors.centerIn: parent
        text: Tr.t("No disponible")
        color: PlayerTheme.unavailable
    }
    ListView {
        visible: column.available
        anchors.top: header.bottom
        anchors.topMargin: 12
        width: parent.width
        height: parent.height - header.height - 12
        clip: true
        spacing: 4
        model: column.available ? column.options : null
        keyNavigationEnabled: false
        delegate: FocusFrame {
            id: option
            required property string optionId
            required property string label
            required property bool selected
            required property bool usable
            objectName: "trackOption_" + label
            width: ListView.view.width
            height: 52
            radius: 12
            scaleOnFocus: false
            activeFocusOnTab: usable
            opacity: usable ? 1 : 0.5
            Accessible.name: label
            onActivated: if (usable) column.chosen(optionId)
            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    name: option.selected ? "radioOn" : "radioOff"
                    color: option.selected ? PlayerTheme.primary : Theme.onSurfaceDim
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    width: column.width - 60
                    text: option.label
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
    }
}

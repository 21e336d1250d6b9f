// The language choice: three options, the current one checked and focused.
// Closes with the chosen language's name; back or a tap outside gives none.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Shell.Settings

FocusScope {
    id: dialog
    objectName: "languageDialog"
    property var navigator
    property int routeId
    property PageHandle page: null
    property bool dpadScope: true

    LanguageOptionsModel { id: options }

    Rectangle {
        anchors.fill: parent
        color: Theme.scrim
        MouseArea {
            anchors.fill: parent
            onClicked: if (dialog.page) dialog.page.close(null)
        }
    }
    Frame {
        anchors.centerIn: parent
        width: Math.min(420, dialog.width - 48)
        padding: 20
        focus: true
        Column {
            width: parent.width
            spacing: 8
            Label {
                text: Tr.t("Idioma")
                font.pixelSize: 22
                font.bold: true
                bottomPadding: 8
            }
            Repeater {
                model: options
                // The option takes the focus; the list tile around it shows it.
                delegate: Item {
                    id: option
                    required property int index
                    required property string language
                    required property string label
                    required property bool checked
                    objectName: "languageOption_" + language
                    width: parent.width
                    height: 52
                    activeFocusOnTab: true
                    focus: index === options.currentIndex
                    Accessible.name: label
                    function activate() { if (dialog.page) dialog.page.close(language) }
                    TapHandler {
                        onTapped: {
                            option.forceActiveFocus(Qt.MouseFocusReason)
                            option.activate()
                        }
                    }
                    FocusableTile {
                        objectName: option.objectName + "Tile"
                        anchors.fill: parent
                        radius: 12
                        // The option, not the tile, holds the focus.
                        useAncestorFocus: true
                        Row {
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 14
                            Icon {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 22
                                height: 22
                                name: option.checked ? "radioOn" : "radioOff"
                                color: option.checked ? Theme.filledButton : Theme.onSurfaceDim
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: option.label
                            }
                        }
                    }
                }
            }
        }
    }
}

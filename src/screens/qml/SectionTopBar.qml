// The section screen's top bar: "Volver", then the section chips at the
// category level, or the category's title and "Inicio" inside a category.
// A key pressed on one of its controls goes to the page as keyPressed with
// the facts of the press (SectionFocus names the control).
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Screens

Item {
    id: bar
    required property CatalogSectionModel section
    signal backActivated()
    signal chipChosen(string type)
    signal keyPressed(var press, var event)

    height: 72
    z: 2

    function focusBack() { backButton.forceActiveFocus() }
    function focusHome() { homeButton.forceActiveFocus() }
    function backFocused() { return backButton.activeFocus }
    function focusSelectedChip() {
        for (let i = 0; i < chips.count; ++i)
            if (chips.itemAt(i) && chips.itemAt(i).selected)
                chips.itemAt(i).forceActiveFocus()
    }
    function chipFocused() {
        for (let i = 0; i < chips.count; ++i)
            if (chips.itemAt(i) && chips.itemAt(i).activeFocus)
                return true
        return false
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.appBar
    }
    FocusFrame {
        id: backButton
        objectName: "sectionBackButton"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: 22
        scaleOnFocus: false
        activeFocusOnTab: true
        onActivated: bar.backActivated()
        ToolTip.visible: hovered
        ToolTip.text: Tr.t("Volver")
        Keys.onDownPressed: (event) => bar.keyPressed({on: SectionFocus.BackArrow, key: SectionFocus.Down}, event)
        Icon {
            anchors.centerIn: parent
            width: 22
            height: 22
            name: "back"
        }
    }
    Flickable {
        id: chipStrip
        visible: !bar.section.insideCategory
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(chipRow.width, parent.width - 2 * 72)
        x: (parent.width - width) / 2
        height: 48
        contentWidth: chipRow.width
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: chipRow
            spacing: 10
            height: parent.height
            Repeater {
                id: chips
                model: bar.section.sectionChips
                delegate: FocusFrame {
                    id: chip
                    required property string type
                    required property string title
                    required property string color
                    required property bool selected
                    objectName: "chip_" + type
                    width: chipLabel.implicitWidth + 36
                    height: 44
                    y: 2
                    radius: 22
                    scaleOnFocus: false
                    activeFocusOnTab: true
                    focus: selected
                    onActivated: bar.chipChosen(type)
                    Keys.onDownPressed: (event) => bar.keyPressed({on: SectionFocus.Chip, key: SectionFocus.Down,
                                                                   shownType: chip.selected}, event)
                    Rectangle {
                        anchors.fill: parent
                        radius: 22
                        color: chip.selected ? chip.color : Theme.card
                        border.color: Theme.cardOutline
                    }
                    Label {
                        id: chipLabel
                        anchors.centerIn: parent
                        text: chip.title
                        font.pixelSize: 16
                        font.weight: chip.selected ? Font.Bold : Font.Normal
                    }
                }
            }
        }
    }
    Label {
        objectName: "sectionTitle"
        visible: bar.section.insideCategory
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * 80)
        text: bar.section.categoryTitle
        textFormat: Text.PlainText
        font.pixelSize: 20
        font.bold: true
        elide: Text.ElideRight
    }
    FocusFrame {
        id: homeButton
        objectName: "sectionHomeButton"
        visible: bar.section.insideCategory
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: 22
        scaleOnFocus: false
        activeFocusOnTab: true
        onActivated: bar.section.goHome()
        ToolTip.visible: hovered
        ToolTip.text: Tr.t("Inicio")
        Keys.onDownPressed: (event) => bar.keyPressed({on: SectionFocus.HomeArrow, key: SectionFocus.Down}, event)
        Icon {
            anchors.centerIn: parent
            width: 22
            height: 22
            name: "home"
        }
    }
}

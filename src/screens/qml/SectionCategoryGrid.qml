// The section screen's category level: a spinner, the failure text, or the
// grid of the all-items entry and the categories, which keeps its scroll
// position per type. Choosing an entry enters it; Up on an entry goes to the
// page as keyPressed.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Screens

Item {
    id: level
    required property CatalogSectionModel section
    // The page's width, which the columns follow, and the width the cells share.
    required property real pageWidth
    required property real bodyWidth
    // The entry entered last, which takes the focus back at this level.
    property int enteredEntry: 0
    signal keyPressed(var press, var event)

    readonly property var geo: TileGrid.geometry("categories", pageWidth, bodyWidth)

    function firstEntryOnScreen() { return categoryGrid.count > 0 && categoryGrid.contentY <= categoryGrid.originY + 1 }
    function focusEntry(entry) {
        categoryGrid.currentIndex = Math.max(0, Math.min(entry, categoryGrid.count - 1))
        categoryGrid.forceActiveFocus()
    }
    function focusEntered() { focusEntry(enteredEntry) }
    // The entry entered last is the grid's current one, focused or not.
    function markEntered() { categoryGrid.currentIndex = Math.min(enteredEntry, categoryGrid.count - 1) }

    Connections {
        target: level.section
        function onCategoriesChanged() {
            if (!level.section.loadingCategories)
                categoryGrid.contentY = level.section.savedCategoryScroll()
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: level.section.categoryBody === "spinner"
        running: visible
    }
    Label {
        objectName: "categoryError"
        anchors.centerIn: parent
        width: Math.min(600, parent.width - 48)
        visible: level.section.categoryBody === "error"
        text: level.section.errorText
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        color: Theme.onSurfaceDim
    }
    GridView {
        id: categoryGrid
        objectName: "categoryGrid"
        visible: level.section.categoryBody === "grid"
        // The cells are centred; the last column's spacing hangs off the right.
        x: (parent.width - level.geo.width) / 2 - growRoom
        // Room around the cells for a focused entry's growth: the grid
        // clips, and a frame at its edge would be cut.
        readonly property real growRoom: Math.ceil(level.geo.cellWidth * (Theme.focusScale - 1) / 2) + Theme.focusBorderWidth
        width: level.geo.width + level.geo.columnSpacing + 2 * growRoom
        height: parent.height
        leftMargin: growRoom
        rightMargin: growRoom
        topMargin: growRoom
        bottomMargin: growRoom
        cellWidth: level.geo.cellWidth + level.geo.columnSpacing
        cellHeight: level.geo.cellHeight + level.geo.rowSpacing
        model: level.section.categories
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        keyNavigationEnabled: visible
        onContentYChanged: if (visible && !level.section.loadingCategories) level.section.saveCategoryScroll(contentY)
        delegate: FocusFrame {
            id: entry
            required property int index
            required property string label
            required property bool isAll
            objectName: isAll ? "allItemsEntry" : "categoryEntry_" + index
            width: level.geo.cellWidth
            height: level.geo.cellHeight
            radius: 18
            activeFocusOnTab: true
            focus: GridView.isCurrentItem
            onActiveFocusChanged: if (activeFocus) categoryGrid.currentIndex = index
            onActivated: {
                level.enteredEntry = index
                level.section.enterCategoryAt(index)
            }
            Keys.onUpPressed: (event) => level.keyPressed({on: SectionFocus.CategoryGrid, key: SectionFocus.Up,
                                                           index: entry.index}, event)
            Rectangle {
                anchors.fill: parent
                radius: 18
                color: Theme.card
                gradient: entry.isAll ? allGradient : null
                Gradient {
                    id: allGradient
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: level.section.typeColor }
                    GradientStop { position: 1; color: Theme.tileGradientEnd }
                }
            }
            Row {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 14
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 42
                    height: 42
                    radius: 12
                    color: entry.isAll ? Theme.tileIconFill : Theme.faintLine
                    Icon {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        name: entry.isAll ? "apps" : "folder"
                        color: entry.isAll ? "white" : level.section.typeColor
                    }
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 42 - 24 - 2 * 14
                    text: entry.label
                    textFormat: Text.PlainText
                    font.pixelSize: 17
                    font.weight: entry.isAll ? Font.Bold : Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 20
                    height: 20
                    name: "chevron"
                    color: Theme.onSurfaceDim
                }
            }
        }
    }
}

// The section screen's item level: the search field above the grid of
// tiles (a spinner, "No hay contenido para mostrar." or the grid, as the
// model decides), and the retry panel, alone while nothing has loaded. Keys
// pressed on the search field or a tile go to the page as keyPressed; rows
// arriving are told as rowsArrived.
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
    signal keyPressed(var press, var event)
    signal rowsArrived()

    // The grid's kind and geometry follow the section's type. The rooms below
    // read the kind, never the section itself: while the page is made, the
    // first read of the type sets it (its binding runs then), and a binding
    // that had already read the section would be told of that change while it
    // is still being evaluated, a binding loop.
    readonly property string gridKind: TileGrid.itemGrid(section.contentType)
    readonly property var geo: TileGrid.geometry(gridKind, pageWidth, bodyWidth)

    function firstTileOnScreen() { return itemGrid.visible && itemGrid.count > 0 && itemGrid.contentY <= itemGrid.originY + 1 }
    function focusFirstTile() {
        itemGrid.currentIndex = 0
        itemGrid.forceActiveFocus()
    }
    function focusSearch() { searchInput.forceActiveFocus() }
    function focusRetry() { retryPanel.focusButton() }
    function startSearchEditing() {
        if (!level.section.beginSearchEditing())
            return
        searchInput.forceActiveFocus()
        Qt.callLater(() => {
            if (level.section.searchEditing && searchInput.activeFocus)
                Qt.inputMethod.show()
        })
    }

    Connections {
        target: level.section
        function onSearchTextChanged() {
            if (searchInput.text !== level.section.searchText)
                searchInput.text = level.section.searchText
        }
        function onScrollToTopRequested() {
            itemGrid.positionViewAtBeginning()
        }
    }

    // With an error and nothing loaded the retry panel shows alone; with
    // entries loaded the search field stays usable beside the error.
    Rectangle {
        id: searchBox
        objectName: "searchBox"
        visible: level.section.itemBody !== "retry"
        x: (parent.width - width) / 2
        width: Math.min(900, level.bodyWidth)
        height: visible ? 52 : 0
        radius: Theme.inputRadius
        color: Theme.inputFill
        border.width: searchInput.activeFocus ? Theme.inputFocusBorderWidth : 0
        border.color: Theme.inputFocusBorder
        Icon {
            id: searchIcon
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            name: "search"
            color: Theme.inputIcon
        }
        TextField {
            id: searchInput
            objectName: "searchField"
            anchors.left: searchIcon.right
            anchors.leftMargin: 6
            anchors.right: clearButton.visible ? clearButton.left : parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            background: null
            placeholderText: Tr.t("Buscar")
            readOnly: !level.section.searchEditing
            cursorVisible: level.section.searchEditing
            activeFocusOnTab: true
            inputMethodHints: Qt.ImhNoPredictiveText
            onTextChanged: level.section.onSearchChanged(text)
            onAccepted: level.section.searchEditing = false
            onActiveFocusChanged: if (!activeFocus && level.section.searchEditing) level.section.searchEditing = false
            TapHandler {
                onTapped: level.startSearchEditing()
            }
            function routeKey(event, key) {
                level.keyPressed({on: SectionFocus.SearchField, key: key, autoRepeat: event.isAutoRepeat,
                                  cursorAtStart: cursorPosition <= 0, cursorAtEnd: cursorPosition >= length}, event)
            }
            Keys.onReturnPressed: (event) => routeKey(event, SectionFocus.Select)
            Keys.onEnterPressed: (event) => routeKey(event, SectionFocus.Select)
            Keys.onSelectPressed: (event) => routeKey(event, SectionFocus.Select)
            // Space selects like the remote's select key; while editing it types.
            Keys.onSpacePressed: (event) => routeKey(event, SectionFocus.Select)
            Keys.onDownPressed: (event) => routeKey(event, SectionFocus.Down)
            Keys.onUpPressed: (event) => routeKey(event, SectionFocus.Up)
            Keys.onRightPressed: (event) => routeKey(event, SectionFocus.Right)
            Keys.onLeftPressed: (event) => routeKey(event, SectionFocus.Left)
        }
        FocusFrame {
            id: clearButton
            objectName: "clearSearchButton"
            visible: searchInput.text.length > 0
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: 20
            scaleOnFocus: false
            activeFocusOnTab: true
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("Borrar búsqueda")
            onActivated: searchInput.text = ""
            Icon {
                anchors.centerIn: parent
                width: 18
                height: 18
                name: "close"
            }
        }
    }

    Item {
        id: gridArea
        anchors.top: searchBox.bottom
        anchors.topMargin: searchBox.visible ? 16 : 0
        anchors.bottom: retryUnder.visible ? retryUnder.top : parent.bottom
        width: parent.width

        BusyIndicator {
            anchors.centerIn: parent
            visible: level.section.itemBody === "spinner"
            running: visible
        }
        Label {
            objectName: "emptyText"
            anchors.centerIn: parent
            visible: level.section.itemBody === "empty"
            text: Tr.t("No hay contenido para mostrar.")
            color: Theme.onSurfaceDim
        }
        RetryPanel {
            id: retryPanel
            objectName: "retryPanel"
            anchors.centerIn: parent
            visible: level.section.itemBody === "retry"
            text: level.section.errorText
            onRetry: level.section.retryFailedPages()
        }
        GridView {
            id: itemGrid
            objectName: "itemGrid"
            visible: level.section.itemBody === "grid"
            // The cells are centred; the last column's spacing hangs off the right.
            x: (parent.width - level.geo.width) / 2 - sideRoom
            // Room around the cells for a focused poster's growth: the grid
            // clips, and a frame at its edge would be cut. Channel rows do not grow.
            readonly property bool cellsGrow: level.gridKind !== "channels"
            readonly property real sideRoom: cellsGrow
                ? Math.ceil(level.geo.cellWidth * (Theme.focusScale - 1) / 2) + Theme.focusBorderWidth : 0
            readonly property real endRoom: cellsGrow
                ? Math.ceil(level.geo.cellHeight * (Theme.focusScale - 1) / 2) + Theme.focusBorderWidth : 0
            width: level.geo.width + level.geo.columnSpacing + 2 * sideRoom
            height: parent.height
            leftMargin: sideRoom
            rightMargin: sideRoom
            topMargin: Math.max(8, endRoom)
            bottomMargin: endRoom
            cellWidth: level.geo.cellWidth + level.geo.columnSpacing
            cellHeight: level.geo.cellHeight + level.geo.rowSpacing
            model: level.section.items
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: visible
            highlightMoveDuration: 0
            reuseItems: true
            onContentYChanged: level.section.onScroll(contentHeight - height - (contentY - originY))
            // Rows arriving take the focus only from where it was parked or lost,
            // never from a control the user moved to meanwhile (the search field).
            onCountChanged: if (count > 0 && level.section.insideCategory) level.rowsArrived()
            delegate: CatalogTile {
                objectName: "tile_" + index
                width: level.geo.cellWidth
                height: level.geo.cellHeight
                focus: GridView.isCurrentItem
                onActiveFocusChanged: if (activeFocus) itemGrid.currentIndex = index
                onRestingChanged: level.section.onTileResting(index, resting && loaded)
                onTapped: level.section.openItem(index)
                Keys.onUpPressed: (event) => level.keyPressed({on: SectionFocus.ItemGrid, key: SectionFocus.Up,
                                                               index: index}, event)
            }
        }
    }
    RetryPanel {
        id: retryUnder
        objectName: "retryUnder"
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        anchors.horizontalCenter: parent.horizontalCenter
        visible: level.section.errorText.length > 0 && level.section.itemBody !== "retry"
        text: level.section.errorText
        onRetry: level.section.retryFailedPages()
    }
}

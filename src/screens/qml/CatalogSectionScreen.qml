// The catalog section screen of one content type: the top bar with the
// section chips (category level) or the category title and "Inicio" (item
// level), the category grid, and the search field above the item grid. The
// logic lives in CatalogSectionModel, key routes included; this file lays it
// out and moves the focus where the model says.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Shell.Session
import Vindrel.Screens

FocusScope {
    id: root
    objectName: "catalogSectionScreen"
    focus: true
    property var navigator
    property int routeId
    property PageHandle page
    property ScreenContext services
    property string contentType
    property string title

    // The grids' columns follow the page's width; their cells are laid out
    // inside the page margins.
    readonly property real bodyWidth: width - 48
    readonly property alias model: section
    property int enteredEntry: 0

    CatalogSectionModel {
        id: section
        objectName: "sectionModel"
        services: root.services
        contentType: root.contentType
    }
    Component.onCompleted: Qt.callLater(section.start)

    function isBackKey(key) { return KeyMap.bindings.back.indexOf(key) >= 0 }
    function close() {
        if (section.onCloseRequested())
            closeRoute()
    }
    // A screen pushed by home closes through its page, which home awaits; one
    // that replaced another (a section chip) has no page and leaves its route.
    function closeRoute() {
        if (root.page)
            root.page.close(null)
        else if (root.navigator && root.routeId > 0)
            root.navigator.remove(root.routeId)
    }
    function focusSelectedChip() {
        for (let i = 0; i < chips.count; ++i)
            if (chips.itemAt(i) && chips.itemAt(i).selected)
                chips.itemAt(i).forceActiveFocus()
    }
    // Another type replaces this screen by its own (not pushed on top of it,
    // without a transition): the page that home awaited ends here, so home
    // reloads once, while still covered, and not again when the new screen
    // is left.
    function replaceWithType(type) {
        const route = section.chipRoute(type, !!root.navigator && (!!root.page || root.routeId > 0))
        if (route === "here") {
            section.selectSection(type)
        } else if (route === "replace") {
            root.navigator.push("qrc:/Vindrel/Screens/CatalogSectionScreen.qml",
                                {services: root.services, contentType: type, withoutTransition: true})
            root.closeRoute()
        }
    }
    function firstTileOnScreen() {
        return itemGrid.visible && itemGrid.count > 0 && itemGrid.contentY <= itemGrid.originY + 1
    }
    function focusFirstTile() {
        itemGrid.currentIndex = 0
        itemGrid.forceActiveFocus()
    }
    // Moves the focus to a target the model named; reports whether the key
    // that led there is handled ("" leaves it to the control). A target that
    // is not shown is no target: the key goes on by direction.
    function go(target) {
        switch (target) {
        case "search":
            if (!searchInput.visible)
                return false
            searchInput.forceActiveFocus()
            break
        case "back": backButton.forceActiveFocus(); break
        case "home":
            if (!homeButton.visible)
                return false
            homeButton.forceActiveFocus()
            break
        case "firstTile":
            if (!itemGrid.visible)
                return false
            focusFirstTile()
            break
        case "chip":
            if (!chipStrip.visible)
                return false
            focusSelectedChip()
            break
        case "allItems":
            if (!categoryGrid.visible)
                return false
            categoryGrid.currentIndex = 0
            categoryGrid.forceActiveFocus()
            break
        case "startEditing": startSearchEditing(); break
        }
        return target !== ""
    }

    // The focus never stays on a control that a change of level or of the
    // results has hidden (the category grid behind the item level, the
    // search field behind the retry panel): the control shown takes it. The
    // back arrow holds it while the first page loads; the first tile or
    // "Reintentar" takes it from there when they appear.
    property bool focusParked: false
    function holdsItem(item) {
        for (let p = item; p; p = p.parent)
            if (p === root)
                return true
        return false
    }
    function settleFocus() {
        const focused = root.Window.activeFocusItem
        if (!focused || !holdsItem(focused))
            return // a dialog or another page holds it
        if (focused !== root && focused.visible && !(focusParked && focused === backButton))
            return
        focusShownControl()
    }
    function focusShownControl() {
        if (section.insideCategory) {
            if (section.itemBody === "grid" && itemGrid.count > 0) {
                focusFirstTile()
                return
            }
            if (section.itemBody === "retry") {
                retryPanel.focusButton()
                return
            }
            backButton.forceActiveFocus()
            focusParked = section.itemBody === "spinner" || section.itemBody === "grid"
            return
        }
        if (section.categoryBody === "grid" && categoryGrid.count > 0 && !chipFocused()) {
            categoryGrid.currentIndex = Math.max(0, Math.min(root.enteredEntry, categoryGrid.count - 1))
            categoryGrid.forceActiveFocus()
        } else {
            focusSelectedChip()
        }
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            if (root.Window.activeFocusItem !== backButton)
                root.focusParked = false
        }
    }

    Keys.onPressed: (event) => {
        if (isBackKey(event.key) && section.onBackKey(event.isAutoRepeat))
            event.accepted = true
    }

    Connections {
        target: section
        function onContentTypeChanged() { Qt.callLater(root.focusSelectedChip) }
        function onResultsChanged() { Qt.callLater(root.settleFocus) }
        function onLevelChanged() {
            if (section.insideCategory) {
                Qt.callLater(root.settleFocus)
                return
            }
            Qt.callLater(() => {
                categoryGrid.currentIndex = Math.min(root.enteredEntry, categoryGrid.count - 1)
                if (categoryGrid.count > 0 && !root.chipFocused())
                    categoryGrid.forceActiveFocus()
            })
        }
        function onCategoriesChanged() {
            if (!section.loadingCategories)
                categoryGrid.contentY = section.savedCategoryScroll()
        }
        function onSearchTextChanged() {
            if (searchInput.text !== section.searchText)
                searchInput.text = section.searchText
        }
        function onScrollToTopRequested() {
            itemGrid.positionViewAtBeginning()
        }
    }
    function chipFocused() {
        for (let i = 0; i < chips.count; ++i)
            if (chips.itemAt(i) && chips.itemAt(i).activeFocus)
                return true
        return false
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    // Top bar.
    Item {
        id: topBar
        width: parent.width
        height: 72
        z: 2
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
            onActivated: root.close()
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("Volver")
            Keys.onDownPressed: (event) => { event.accepted = root.go(section.topButtonKey("back", "down")) }
            Icon {
                anchors.centerIn: parent
                width: 22
                height: 22
                name: "back"
            }
        }
        Flickable {
            id: chipStrip
            visible: !section.insideCategory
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
                    model: section.sectionChips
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
                        onActivated: root.replaceWithType(type)
                        Keys.onDownPressed: (event) => {
                            const onScreen = categoryGrid.count > 0 && categoryGrid.contentY <= categoryGrid.originY + 1
                            event.accepted = root.go(section.chipKey(type, "down", onScreen))
                        }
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
            visible: section.insideCategory
            anchors.centerIn: parent
            width: Math.min(implicitWidth, parent.width - 2 * 80)
            text: section.categoryTitle
            textFormat: Text.PlainText
            font.pixelSize: 20
            font.bold: true
            elide: Text.ElideRight
        }
        FocusFrame {
            id: homeButton
            objectName: "sectionHomeButton"
            visible: section.insideCategory
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 22
            scaleOnFocus: false
            activeFocusOnTab: true
            onActivated: section.goHome()
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("Inicio")
            Keys.onDownPressed: (event) => { event.accepted = root.go(section.topButtonKey("home", "down")) }
            Icon {
                anchors.centerIn: parent
                width: 22
                height: 22
                name: "home"
            }
        }
    }

    // Category level.
    Item {
        id: categoryLevel
        visible: !section.insideCategory
        anchors.fill: parent
        anchors.topMargin: topBar.height + 16
        readonly property var geo: section.geometry("categories", root.width, root.bodyWidth)

        BusyIndicator {
            anchors.centerIn: parent
            visible: section.categoryBody === "spinner"
            running: visible
        }
        Label {
            objectName: "categoryError"
            anchors.centerIn: parent
            width: Math.min(600, parent.width - 48)
            visible: section.categoryBody === "error"
            text: section.errorText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.onSurfaceDim
        }
        GridView {
            id: categoryGrid
            objectName: "categoryGrid"
            visible: section.categoryBody === "grid"
            // The cells are centred; the last column's spacing hangs off the right.
            x: (parent.width - categoryLevel.geo.width) / 2 - growRoom
            // Room around the cells for a focused entry's growth: the grid
            // clips, and a frame at its edge would be cut.
            readonly property real growRoom: Math.ceil(categoryLevel.geo.cellWidth * (Theme.focusScale - 1) / 2) + Theme.focusBorderWidth
            width: categoryLevel.geo.width + categoryLevel.geo.columnSpacing + 2 * growRoom
            height: parent.height
            leftMargin: growRoom
            rightMargin: growRoom
            topMargin: growRoom
            bottomMargin: growRoom
            cellWidth: categoryLevel.geo.cellWidth + categoryLevel.geo.columnSpacing
            cellHeight: categoryLevel.geo.cellHeight + categoryLevel.geo.rowSpacing
            model: section.categories
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: visible
            onContentYChanged: if (visible && !section.loadingCategories) section.saveCategoryScroll(contentY)
            delegate: FocusFrame {
                id: entry
                required property int index
                required property string label
                required property bool isAll
                objectName: isAll ? "allItemsEntry" : "categoryEntry_" + index
                width: categoryLevel.geo.cellWidth
                height: categoryLevel.geo.cellHeight
                radius: 18
                activeFocusOnTab: true
                focus: GridView.isCurrentItem
                onActiveFocusChanged: if (activeFocus) categoryGrid.currentIndex = index
                onActivated: {
                    root.enteredEntry = index
                    section.enterCategoryAt(index)
                }
                Keys.onUpPressed: (event) => { event.accepted = root.go(section.categoryEntryKey(index, "up")) }
                Rectangle {
                    anchors.fill: parent
                    radius: 18
                    color: Theme.card
                    gradient: entry.isAll ? allGradient : null
                    Gradient {
                        id: allGradient
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: section.typeColor }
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
                            color: entry.isAll ? "white" : section.typeColor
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

    // Item level.
    Item {
        id: itemLevel
        visible: section.insideCategory
        anchors.fill: parent
        anchors.topMargin: topBar.height + 16
        readonly property var geo: section.geometry(section.rowLayout ? "channels" : "posters",
                                                    root.width, root.bodyWidth)

        // With an error and nothing loaded the retry panel shows alone; with
        // entries loaded the search field stays usable beside the error.
        Rectangle {
            id: searchBox
            objectName: "searchBox"
            visible: section.itemBody !== "retry"
            x: (parent.width - width) / 2
            width: Math.min(900, root.bodyWidth)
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
                readOnly: !section.searchEditing
                cursorVisible: section.searchEditing
                activeFocusOnTab: true
                inputMethodHints: Qt.ImhNoPredictiveText
                onTextChanged: section.onSearchChanged(text)
                onAccepted: section.searchEditing = false
                onActiveFocusChanged: if (!activeFocus && section.searchEditing) section.searchEditing = false
                TapHandler {
                    onTapped: root.startSearchEditing()
                }
                function routeKey(event, key) {
                    event.accepted = root.go(section.searchFieldKey(key, event.isAutoRepeat, root.firstTileOnScreen(),
                                                                    cursorPosition <= 0, cursorPosition >= length))
                }
                Keys.onReturnPressed: (event) => routeKey(event, "select")
                Keys.onEnterPressed: (event) => routeKey(event, "select")
                Keys.onSelectPressed: (event) => routeKey(event, "select")
                // Space selects like the remote's select key; while editing it types.
                Keys.onSpacePressed: (event) => routeKey(event, "select")
                Keys.onDownPressed: (event) => routeKey(event, "down")
                Keys.onUpPressed: (event) => routeKey(event, "up")
                Keys.onRightPressed: (event) => routeKey(event, "right")
                Keys.onLeftPressed: (event) => routeKey(event, "left")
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
                visible: section.itemBody === "spinner"
                running: visible
            }
            Label {
                objectName: "emptyText"
                anchors.centerIn: parent
                visible: section.itemBody === "empty"
                text: Tr.t("No hay contenido para mostrar.")
                color: Theme.onSurfaceDim
            }
            RetryPanel {
                id: retryPanel
                objectName: "retryPanel"
                anchors.centerIn: parent
                visible: section.itemBody === "retry"
                text: section.errorText
                onRetry: section.retryFailedPages()
            }
            GridView {
                id: itemGrid
                objectName: "itemGrid"
                visible: section.itemBody === "grid"
                // The cells are centred; the last column's spacing hangs off the right.
                x: (parent.width - itemLevel.geo.width) / 2 - sideRoom
                // Room around the cells for a focused poster's growth: the grid
                // clips, and a frame at its edge would be cut. Channel rows do not grow.
                readonly property real sideRoom: section.rowLayout ? 0
                    : Math.ceil(itemLevel.geo.cellWidth * (Theme.focusScale - 1) / 2) + Theme.focusBorderWidth
                readonly property real endRoom: section.rowLayout ? 0
                    : Math.ceil(itemLevel.geo.cellHeight * (Theme.focusScale - 1) / 2) + Theme.focusBorderWidth
                width: itemLevel.geo.width + itemLevel.geo.columnSpacing + 2 * sideRoom
                height: parent.height
                leftMargin: sideRoom
                rightMargin: sideRoom
                topMargin: Math.max(8, endRoom)
                bottomMargin: endRoom
                cellWidth: itemLevel.geo.cellWidth + itemLevel.geo.columnSpacing
                cellHeight: itemLevel.geo.cellHeight + itemLevel.geo.rowSpacing
                model: section.items
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                keyNavigationEnabled: visible
                highlightMoveDuration: 0
                reuseItems: true
                onContentYChanged: section.onScroll(contentHeight - height - (contentY - originY))
                // Rows arriving take the focus only from where it was parked or lost,
                // never from a control the user moved to meanwhile (the search field).
                onCountChanged: {
                    if (count > 0 && section.insideCategory)
                        Qt.callLater(root.settleFocus)
                }
                delegate: CatalogTile {
                    // Roles come through "model": the tile's own properties carry their
                    // names, and a row not loaded yet has none.
                    required property var model
                    required property int index
                    objectName: "tile_" + index
                    width: itemLevel.geo.cellWidth
                    height: itemLevel.geo.cellHeight
                    loaded: model.loaded
                    itemName: model.name ?? ""
                    image: model.image ?? ""
                    ratingText: model.ratingText ?? ""
                    programLine: model.programLine ?? ""
                    isFavorite: model.isFavorite ?? false
                    rowLayout: section.rowLayout
                    focus: GridView.isCurrentItem
                    onActiveFocusChanged: if (activeFocus) itemGrid.currentIndex = index
                    onRestingChanged: section.onTileResting(index, resting && loaded)
                    onTapped: section.openItem(index)
                    Keys.onUpPressed: (event) => { event.accepted = root.go(section.tileKey(index, "up")) }
                }
            }
        }
        RetryPanel {
            id: retryUnder
            objectName: "retryUnder"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 12
            anchors.horizontalCenter: parent.horizontalCenter
            visible: section.errorText.length > 0 && section.itemBody !== "retry"
            text: section.errorText
            onRetry: section.retryFailedPages()
        }
    }

    function startSearchEditing() {
        if (!section.beginSearchEditing())
            return
        searchInput.forceActiveFocus()
        Qt.callLater(() => {
            if (section.searchEditing && searchInput.activeFocus)
                Qt.inputMethod.show()
        })
    }

    MessageBar {
        text: section.messageText
    }
}

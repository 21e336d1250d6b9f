// The catalog section screen of one content type: the top bar, the category
// grid and, inside a category, the search field above the item grid. The
// logic lives in CatalogSectionModel: it decides where the focus goes after
// a change and where each key leads (SectionFocus); this page gathers the
// facts, asks, and moves the focus to the control answered.
import QtQuick
import VindrelStyle
import Vindrel.Shell.Kit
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
    readonly property real bodyWidth: width - 2 * TileGrid.pageMargin
    readonly property alias model: section

    CatalogSectionModel {
        id: section
        objectName: "sectionModel"
        services: root.services
        contentType: root.contentType
    }
    Component.onCompleted: Qt.callLater(section.start)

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

    // Moves the focus to the control the model answered; reports whether
    // the key that led there is handled (None leaves it to the control and
    // the move by direction).
    function apply(target) {
        switch (target) {
        case SectionFocus.None: return false
        case SectionFocus.Stay: return true
        case SectionFocus.BackArrow: topBar.focusBack(); break
        case SectionFocus.ParkedBackArrow: topBar.focusBack(); break
        case SectionFocus.HomeArrow: topBar.focusHome(); break
        case SectionFocus.Chip: topBar.focusSelectedChip(); break
        case SectionFocus.AllItems: categories.focusEntry(0); break
        case SectionFocus.CategoryGrid: categories.focusEntered(); break
        case SectionFocus.SearchField: items.focusSearch(); break
        case SectionFocus.StartSearchEditing: items.startSearchEditing(); break
        case SectionFocus.ItemGrid: items.focusFirstTile(); break
        case SectionFocus.Retry: items.focusRetry(); break
        }
        // The back arrow holds a parked focus until the first rows take it.
        root.focusParked = target === SectionFocus.ParkedBackArrow
        return true
    }
    function routeKey(press, event) {
        if (press.on === SectionFocus.SearchField)
            press.onScreen = items.firstTileOnScreen()
        else if (press.on === SectionFocus.Chip)
            press.onScreen = categories.firstEntryOnScreen()
        event.accepted = apply(section.keyTarget(press))
    }

    // The focus never stays on a control that a change of level or of the
    // results has hidden; rows arriving take it only from where it was
    // parked or lost.
    property bool focusParked: false
    function holdsItem(item) {
        for (let p = item; p; p = p.parent)
            if (p === root)
                return true
        return false
    }
    function focusHolder() {
        const focused = root.Window.activeFocusItem
        if (!focused || !holdsItem(focused))
            return SectionFocus.Elsewhere // a dialog or another page holds it
        if (focused === root || !focused.visible)
            return SectionFocus.Lost
        if (focusParked && topBar.backFocused())
            return SectionFocus.Parked
        return SectionFocus.OnShownControl
    }
    function settle(change) {
        apply(section.focusTarget(change, focusHolder(), topBar.chipFocused()))
    }
    function settleFocus() { settle(SectionFocus.Settle) }
    function settleType() { settle(SectionFocus.TypeChanged) }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            if (!topBar.backFocused())
                root.focusParked = false
        }
    }

    Keys.onPressed: (event) => {
        if (KeyMap.bindings.back.indexOf(event.key) >= 0 && section.onBackKey(event.isAutoRepeat))
            event.accepted = true
    }

    Connections {
        target: section
        function onContentTypeChanged() { Qt.callLater(root.settleType) }
        function onResultsChanged() { Qt.callLater(root.settleFocus) }
        function onLevelChanged() {
            Qt.callLater(() => {
                if (!section.insideCategory)
                    categories.markEntered()
                root.settle(SectionFocus.LevelChanged)
            })
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    SectionTopBar {
        id: topBar
        width: parent.width
        section: root.model
        onBackActivated: root.close()
        onChipChosen: (type) => root.replaceWithType(type)
        onKeyPressed: (press, event) => root.routeKey(press, event)
    }

    SectionCategoryGrid {
        id: categories
        visible: !section.insideCategory
        anchors.fill: parent
        anchors.topMargin: topBar.height + 16
        section: root.model
        pageWidth: root.width
        bodyWidth: root.bodyWidth
        onKeyPressed: (press, event) => root.routeKey(press, event)
    }

    SectionItemGrid {
        id: items
        visible: section.insideCategory
        anchors.fill: parent
        anchors.topMargin: topBar.height + 16
        section: root.model
        pageWidth: root.width
        bodyWidth: root.bodyWidth
        onKeyPressed: (press, event) => root.routeKey(press, event)
        // Rows arriving take the focus only from where it was parked or lost,
        // never from a control the user moved to meanwhile (the search field).
        onRowsArrived: Qt.callLater(root.settleFocus)
    }

    MessageBar {
        text: section.messageText
    }
}

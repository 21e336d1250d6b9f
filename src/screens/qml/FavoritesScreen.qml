// The favorites screen: the favorites of the active provider in up to three
// sections (live channels with what plays now, movies, series). The logic
// lives in FavoritesModel.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Screens

FocusScope {
    id: root
    objectName: "favoritesScreen"
    focus: true
    property var navigator
    property int routeId
    property PageHandle page
    property FavoritesModel screen
    property bool dpadScope: true
    // The columns follow the screen's width; the cells are laid out inside
    // the page margins.
    readonly property real bodyWidth: TileGrid.itemsWidth(width)
    property bool focusPlaced: false

    Component.onCompleted: if (screen) screen.start()

    // The first cell of the first section takes the focus once the list is in.
    Connections {
        target: root.screen
        function onItemsApplied() {
            if (!root.focusPlaced)
                Qt.callLater(root.placeFocus)
            Qt.callLater(root.settleFocus)
        }
    }
    // The cell that last held the focus. When its favorite goes (removed in
    // its details dialog, or unfavorited in the player or the series page)
    // the tile is destroyed and the focus falls back on the page itself: the
    // neighbour takes it, as on home and in the provider manager.
    property string lastSection: ""
    property int lastIndex: -1
    function cellFocused(section, index) {
        lastSection = section
        lastIndex = index
    }
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            if (root.focusLost())
                Qt.callLater(root.settleFocus)
        }
    }
    function holds(item) {
        for (let p = item; p; p = p.parent)
            if (p === root)
                return true
        return false
    }
    // The focus is on the page itself or on a control hidden since (the
    // lists behind a failure text).
    function focusLost() {
        const focused = root.Window.activeFocusItem
        return !!focused && holds(focused) && (focused === root || !focused.visible)
    }
    // No control shown holds the focus: a cell when the lists show, else the
    // back arrow, the only control beside the empty or failure text.
    function settleFocus() {
        if (!root.screen || !focusLost())
            return
        const body = root.screen.body
        if (body === "listed") {
            if (root.lastIndex >= 0)
                focusNeighbour()
            else
                placeFocus()
        } else if (body !== "loading") {
            bar.focusBack()
        }
    }
    function sectionItem(key) {
        for (let i = 0; i < sectionRepeater.count; ++i) {
            const section = sectionRepeater.itemAt(i)
            if (section && section.sectionKey === key)
                return section
        }
        return null
    }
    function focusNeighbour() {
        if (!focusLost())
            return
        // The cell now at the same place in the same section, else the one
        // before it, else the nearest section that still has cells.
        const same = sectionItem(root.lastSection)
        if (same && same.cellCount() > 0) {
            same.cellAt(Math.min(root.lastIndex, same.cellCount() - 1)).forceActiveFocus()
            return
        }
        const order = Array.from(SectionKinds.order)
        const at = order.indexOf(root.lastSection)
        for (let d = 1; d < order.length; ++d) {
            for (const k of [at + d, at - d]) {
                const section = k >= 0 && k < order.length ? sectionItem(order[k]) : null
                if (section && section.cellCount() > 0) {
                    section.cellAt(0).forceActiveFocus()
                    return
                }
            }
        }
        bar.focusBack()
    }

    function placeFocus() {
        for (let i = 0; i < sectionRepeater.count; ++i) {
            const section = sectionRepeater.itemAt(i)
            if (section && section.sectionKey === root.screen.focusSection && section.firstCell()) {
                section.firstCell().forceActiveFocus()
                root.focusPlaced = true
                return
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
    PageBar {
        id: bar
        width: parent.width
        z: 2
        title: Tr.t("Favoritos")
        onBackRequested: if (root.page) root.page.close(null)
    }

    Item {
        anchors.fill: parent
        anchors.topMargin: bar.height

        BusyIndicator {
            anchors.centerIn: parent
            visible: root.screen && root.screen.body === "loading"
            running: visible
        }
        Label {
            objectName: "favoritesMessage"
            anchors.centerIn: parent
            width: Math.min(600, parent.width - 48)
            visible: root.screen && (root.screen.body === "failed" || root.screen.body === "empty")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.onSurfaceDim
            text: !root.screen ? "" : root.screen.body === "failed" ? root.screen.errorText
                                                                    : Tr.t("Todavía no tienes favoritos.")
        }

        Flickable {
            id: flick
            anchors.fill: parent
            visible: root.screen && root.screen.body === "listed"
            contentWidth: width
            contentHeight: sections.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: sections
                x: (flick.width - width) / 2
                y: 24
                width: root.bodyWidth
                spacing: 28

                Repeater {
                    id: sectionRepeater
                    model: root.screen ? [
                        {key: "live", list: root.screen.channels},
                        {key: "vod", list: root.screen.movies},
                        {key: "series", list: root.screen.series}
                    ] : []
                    delegate: Column {
                        id: section
                        required property var modelData
                        readonly property string sectionKey: modelData.key
                        readonly property var geo: TileGrid.geometry(TileGrid.itemGrid(modelData.key), root.width, root.bodyWidth)
                        function firstCell() { return cells.count > 0 ? cells.itemAt(0) : null }
                        function cellCount() { return cells.count }
                        function cellAt(i) { return cells.itemAt(i) }
                        objectName: "favoritesSection_" + sectionKey
                        visible: cells.count > 0
                        width: parent.width
                        spacing: 12
                        Label {
                            text: SectionKinds.title(section.sectionKey)
                            color: SectionKinds.accent(section.sectionKey)
                            font.pixelSize: 22
                            font.weight: Font.Black
                        }
                        Grid {
                            width: parent.width
                            columns: section.geo.columns
                            rowSpacing: section.geo.rowSpacing
                            columnSpacing: section.geo.columnSpacing
                            Repeater {
                                id: cells
                                model: section.modelData.list
                                delegate: CatalogTile {
                                    objectName: "favorite_" + model.key
                                    width: section.geo.cellWidth
                                    height: section.geo.cellHeight
                                    onTapped: root.screen.openItem(section.sectionKey, index)
                                    onRestingChanged: root.screen.onTileResting(section.sectionKey, index, resting)
                                    onActiveFocusChanged: if (activeFocus) root.cellFocused(section.sectionKey, index)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    MessageBar {
        text: root.screen ? root.screen.messageText : ""
    }
}

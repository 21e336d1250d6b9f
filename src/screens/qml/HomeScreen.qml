// The home screen: header with the logo and the provider selector, the
// add-provider card when nothing is saved, the warning card, the four section
// tiles with their counts and, with an active provider, the place of the
// continue-watching row. The logic lives in HomeScreenModel.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Shell.Session
import Vindrel.Screens

FocusScope {
    id: page
    objectName: "homeScreen"
    focus: true
    // The provider session gives the inputs and runs the provider flows; the
    // screen context gives the catalog, the navigator and the player.
    property ProviderSessionState session
    property ScreenContext services

    readonly property real contentWidth: home.contentWidth(width - 48)
    // The layout follows the page's own width; the margins come out of the content.
    readonly property bool wide: home.isWideLayout(width)

    HomeScreenModel {
        id: home
        objectName: "homeModel"
        session: page.session
        services: page.services
        // Pages pushed over this one have no closing transition: the one over
        // it has come to rest once no page covers it. While one still does (a
        // section screen replaced by another), a reload after a return waits
        // for it, at most the model's limit.
        routeTransitionRunning: page.services && page.services.navigator
                                ? page.services.navigator.coveringIndex >= 0 : false
    }
    Component.onCompleted: home.start()

    // The entry (its row key) whose card holds the focus, or last held it
    // before a page covered this one; empty when the focus is elsewhere here.
    property string focusedCardKey: ""
    // The row was rebuilt under the focused card: its entry takes the focus
    // again once this page holds the focus.
    property bool cardFocusPending: false
    // focusedCardKey as it was when the rebuild began: the new cards may
    // take the focus on their own while they are made.
    property string keyBeforeReset: ""

    // A removed card leaves the focus on the row itself: the row's first card,
    // else the first tile, takes it.
    Connections {
        target: page.Window.window
        function onActiveFocusItemChanged() {
            const focused = page.Window.activeFocusItem
            if (focused === continueList) {
                Qt.callLater(page.refocusAfterRemoval)
                return
            }
            if (!focused || !page.holds(focused))
                return
            if (!page.holds(focused, continueList))
                page.focusedCardKey = ""
        }
    }
    function holds(item, container) {
        const top = container || page
        for (let p = item; p; p = p.parent)
            if (p === top)
                return true
        return false
    }
    function refocusAfterRemoval() {
        if (page.Window.activeFocusItem !== continueList)
            return
        page.focusRow()
    }
    // A reload that reorders the row (the film just watched comes first)
    // rebuilds every card: the focus follows the entry, not the position.
    Connections {
        target: home.continueWatching
        function onModelAboutToBeReset() { page.keyBeforeReset = page.focusedCardKey }
        function onModelReset() {
            if (page.keyBeforeReset.length === 0)
                return
            page.focusedCardKey = page.keyBeforeReset
            page.cardFocusPending = true
            Qt.callLater(page.refocusCard)
        }
    }
    onActiveFocusChanged: if (activeFocus && cardFocusPending) Qt.callLater(page.refocusCard)
    function refocusCard() {
        if (!page.cardFocusPending || !page.activeFocus)
            return
        page.cardFocusPending = false
        page.focusedCardKey = page.keyBeforeReset
        page.focusRow()
    }
    // The card of the entry that held the focus, else the first card, else the first tile.
    function focusRow() {
        const kept = page.focusedCardKey.length > 0
                     ? home.continueWatching.find("key", page.focusedCardKey) : -1
        const index = kept >= 0 ? kept : 0
        if (index < home.continueWatching.count) {
            continueList.currentIndex = index
            continueList.positionViewAtIndex(index, ListView.Contain)
            const card = continueList.itemAtIndex(index)
            if (card) {
                card.poster.forceActiveFocus()
                return
            }
        }
        if (tiles.itemAt(0))
            tiles.itemAt(0).forceActiveFocus()
    }

    Canvas {
        anchors.fill: parent
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            const g = ctx.createLinearGradient(0, 0, width, height)
            g.addColorStop(0, Theme.homeGradientStart)
            g.addColorStop(0.55, Theme.homeGradientMiddle)
            g.addColorStop(1, Theme.homeGradientEnd)
            ctx.fillStyle = g
            ctx.fillRect(0, 0, width, height)
        }
    }

    // The content keeps to the window's safe area, which on the desktops this
    // runs on is the whole window: Qt 6.4 reports no safe margins (the
    // SafeArea attached type comes with Qt 6.9).
    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            x: (flick.width - width) / 2
            y: 24
            width: page.contentWidth
            spacing: 20

            // Header.
            Item {
                id: header
                width: parent.width
                height: page.wide ? 56 : logoNarrow.height + (home.hasProviders ? 12 + selector.height : 0)

                Image {
                    id: logoWide
                    visible: page.wide
                    anchors.verticalCenter: parent.verticalCenter
                    height: 40
                    fillMode: Image.PreserveAspectFit
                    source: "qrc:/Vindrel/Screens/assets/app_logo_horizontal.png"
                    sourceSize.height: 80
                    smooth: true
                    mipmap: true
                    Accessible.name: "Vindrel Player"
                }
                Image {
                    id: logoNarrow
                    visible: !page.wide
                    height: 38
                    fillMode: Image.PreserveAspectFit
                    source: "qrc:/Vindrel/Screens/assets/app_logo_horizontal.png"
                    sourceSize.height: 76
                    smooth: true
                    mipmap: true
                    Accessible.name: "Vindrel Player"
                }

                // Compact pill (wide) or full-width button (narrow); it opens the menu.
                Item {
                    id: selector
                    visible: home.hasProviders
                    // The compact pill fits the name (within 220 to 360); its natural
                    // width comes from the texts and icons, never from its own width.
                    width: page.wide ? Math.min(360, Math.max(220, 20 + 34 + arrow.width + 2 * pill.spacing
                                                                        + selectorName.implicitWidth))
                                     : parent.width
                    height: page.wide ? 52 : 64
                    x: page.wide ? parent.width - width - settingsButton.width - 12 : 0
                    y: page.wide ? (parent.height - height) / 2 : logoNarrow.height + 12

                    // The button takes the focus; the tile around it shows it.
                    FocusableTile {
                        id: selectorTile
                        objectName: "providerSelectorTile"
                        anchors.fill: parent
                        radius: 26

                        Item {
                            id: selectorButton
                            objectName: "providerSelectorButton"
                            anchors.fill: parent
                            activeFocusOnTab: true
                            ToolTip.visible: selectorTile.hovered
                            ToolTip.text: Tr.t("Proveedor IPTV")
                            function activate() {
                                const p = selector.mapToItem(page, 0, 0)
                                home.openProviderMenu(p.x, p.y, selector.width, selector.height)
                            }
                            TapHandler {
                                onTapped: {
                                    selectorButton.forceActiveFocus(Qt.MouseFocusReason)
                                    selectorButton.activate()
                                }
                            }
    
                            Rectangle {
                                anchors.fill: parent
                                radius: 26
                                color: Theme.card
                                border.width: 1
                                border.color: Theme.hairline
                            }
                            Row {
                                id: pill
                                anchors.verticalCenter: parent.verticalCenter
                                x: 10
                                width: parent.width - 20
                                spacing: 10
                                Rectangle {
                                    width: page.wide ? 34 : 44
                                    height: width
                                    radius: width / 2
                                    color: Theme.accentTint
                                    Icon {
                                        anchors.centerIn: parent
                                        width: parent.width * 0.58
                                        height: width
                                        name: ProviderKinds.icon(home.selectorKind)
                                        color: Theme.filledButton
                                    }
                                }
                                Column {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: pill.width - (page.wide ? 34 : 44) - arrow.width - 2 * pill.spacing
                                    Label {
                                        visible: !page.wide
                                        text: Tr.t("Proveedor")
                                        font.pixelSize: 12
                                        color: Theme.onSurfaceDim
                                    }
                                    Label {
                                        id: selectorName
                                        objectName: "providerSelectorText"
                                        width: parent.width
                                        text: home.selectorText
                                        textFormat: Text.PlainText
                                        font.bold: true
                                        elide: Text.ElideRight
                                        maximumLineCount: 1
                                    }
                                }
                                Icon {
                                    id: arrow
                                    objectName: "providerSelectorArrow"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 22
                                    height: 22
                                    name: "arrowDown"
                                }
                            }
                        }
                    }
                }

                // The settings page.
                FocusFrame {
                    id: settingsButton
                    objectName: "settingsButton"
                    width: 48
                    height: 48
                    radius: 24
                    x: parent.width - width
                    y: page.wide ? (parent.height - height) / 2 : (logoNarrow.height - height) / 2
                    scaleOnFocus: false
                    activeFocusOnTab: true
                    Accessible.name: Tr.t("Ajustes")
                    ToolTip.visible: hovered
                    ToolTip.text: Tr.t("Ajustes")
                    onActivated: page.services.openSettings()
                    Icon {
                        anchors.centerIn: parent
                        width: 26
                        height: 26
                        name: "settings"
                    }
                }
            }

            // Invitation to add a provider (only with none saved).
            Frame {
                id: addProviderCard
                objectName: "addProviderCard"
                visible: !home.hasProviders
                // A frame is a focus scope of its own.
                focus: !home.hasProviders
                width: parent.width
                padding: 24
                Column {
                    width: parent.width
                    spacing: 12
                    Label {
                        text: Tr.t("Añade un proveedor IPTV")
                        font.pixelSize: 22
                        font.bold: true
                    }
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceDim
                        text: Tr.t("Conecta los datos Xtream Codes o la lista M3U de tu proveedor.")
                    }
                    Button {
                        id: addButton
                        objectName: "addProviderButton"
                        text: Tr.t("Añadir proveedor")
                        focus: !home.hasProviders
                        activeFocusOnTab: true
                        onClicked: home.requestAddProvider()
                        contentItem: Row {
                            spacing: 10
                            Icon {
                                objectName: "addProviderButtonIcon"
                                anchors.verticalCenter: parent.verticalCenter
                                width: 22
                                height: 22
                                name: "addLink"
                                color: Theme.filledButtonText
                            }
                            Label {
                                anchors.verticalCenter: parent.verticalCenter
                                text: addButton.text
                                font: addButton.font
                                color: Theme.filledButtonText
                            }
                        }
                    }
                }
            }

            // The root state's failure text.
            Rectangle {
                id: warningCard
                objectName: "warningCard"
                visible: home.warningText !== null && home.warningText !== undefined
                width: parent.width
                height: warningRow.implicitHeight + 32
                radius: 16
                color: Theme.errorTint
                border.width: 1
                border.color: Theme.errorTintBorder
                Row {
                    id: warningRow
                    x: 16
                    y: 16
                    width: parent.width - 32
                    spacing: 12
                    Icon {
                        width: 22
                        height: 22
                        name: "warning"
                        color: Theme.warning
                    }
                    Label {
                        objectName: "warningText"
                        width: warningRow.width - 34
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: Theme.formErrorText
                        text: home.warningText || ""
                    }
                }
            }

            // Section area: nothing while loading; the tiles otherwise.
            Item {
                id: sectionArea
                objectName: "sectionArea"
                visible: home.dashboardLoaded
                width: parent.width
                readonly property real tileHeight: page.wide ? home.wideTileHeight : home.narrowTileHeight
                readonly property real tilesHeight: page.wide ? tileHeight : 2 * tileHeight + 12
                // Without an active provider the tiles sit in the free height
                // of the viewport: 1 part above and 2 below (wide), 18 px above (narrow).
                // The cards above take their measured height.
                readonly property real cardsHeight: (addProviderCard.visible ? addProviderCard.height + column.spacing : 0)
                                                    + (warningCard.visible ? warningCard.height + column.spacing : 0)
                readonly property real freeHeight: Math.max(0, flick.height - 24 - header.height - column.spacing
                                                            - cardsHeight - tilesHeight - 24)
                readonly property real topGap: home.providerActive ? 0 : (page.wide ? freeHeight / 3 : 18)
                height: !visible ? 0 : home.providerActive ? tilesHeight + 20 + continueRow.height
                                                            : topGap + tilesHeight + (page.wide ? freeHeight * 2 / 3 : 0)

                Grid {
                    id: tileGrid
                    y: sectionArea.topGap
                    width: parent.width
                    columns: page.wide ? 4 : 2
                    columnSpacing: page.wide ? 16 : 12
                    rowSpacing: 12
                    readonly property real tileWidth: (width - (columns - 1) * columnSpacing) / columns

                    Repeater {
                        id: tiles
                        model: home.sections
                        delegate: FocusFrame {
                            id: tile
                            required property int index
                            required property string title
                            required property string subtitle
                            required property string icon
                            required property string accent
                            objectName: "sectionTile" + index
                            width: tileGrid.tileWidth
                            height: sectionArea.tileHeight
                            radius: 18
                            scaleOnFocus: true
                            activeFocusOnTab: true
                            focus: index === 0 && home.hasProviders
                            Accessible.name: title
                            onActivated: home.openSection(index)
                            HomeSectionTile {
                                anchors.fill: parent
                                title: tile.title
                                subtitle: tile.subtitle
                                icon: tile.icon
                                accent: tile.accent
                            }
                        }
                    }
                }

                // The continue-watching row's place (with an active provider).
                Column {
                    id: continueRow
                    objectName: "continueWatchingRow"
                    visible: home.providerActive
                    y: tileGrid.y + sectionArea.tilesHeight + 20
                    width: parent.width
                    height: visible ? implicitHeight : 0
                    spacing: 12
                    Label {
                        text: Tr.t("Seguir viendo")
                        font.pixelSize: 20
                        font.bold: true
                    }
                    Item {
                        objectName: "continueWatchingEmpty"
                        visible: home.continueWatching.count === 0
                        width: parent.width
                        height: visible ? (page.wide ? 150 : 140) * 1.5 + 58 : 0
                        Column {
                            anchors.centerIn: parent
                            width: Math.min(parent.width, 520)
                            spacing: 6
                            Label {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                font.bold: true
                                wrapMode: Text.Wrap
                                text: Tr.t("Aquí aparecerá lo que dejes a medias")
                            }
                            Label {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                color: Theme.onSurfaceDim
                                text: Tr.t("Las películas y series que empieces se guardan aquí para seguir justo donde lo dejaste.")
                            }
                        }
                    }
                    ListView {
                        id: continueList
                        objectName: "continueWatchingList"
                        visible: home.continueWatching.count > 0
                        readonly property real cardWidth: page.wide ? 150 : 140
                        width: parent.width
                        // Room above and below for the focused card's growth.
                        height: visible ? cardWidth * 1.5 + 58 : 0
                        orientation: ListView.Horizontal
                        spacing: 14
                        clip: false
                        // The arrows belong to the D-pad navigation, which moves
                        // between the posters and makes the card current; the
                        // list's own keys would focus the next card's bare root.
                        keyNavigationEnabled: false
                        boundsBehavior: Flickable.StopAtBounds
                        model: home.continueWatching
                        delegate: ContinueWatchingCard {
                            // Roles come through "model": the card's own properties carry their names.
                            required property var model
                            required property int index
                            cardIndex: index
                            onActiveFocusChanged: if (activeFocus) page.focusedCardKey = model.key
                            cardWidth: continueList.cardWidth
                            itemName: model.name
                            image: model.image
                            remainingText: model.remainingText
                            progress: model.progress
                            showProgress: model.showProgress
                            episodeLabel: model.episodeLabel
                            isNextEpisode: model.isNextEpisode
                            onTapped: home.openContinueWatching(cardIndex)
                            onRemoveRequested: home.removeContinueWatching(cardIndex)
                        }
                    }
                }
            }
        }
    }

    MessageBar {
        text: home.messageText
    }
}

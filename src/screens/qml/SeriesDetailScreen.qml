// The series detail screen: header (poster, name, description, favorite
// button), then the loading panel, the error with "Reintentar", or the season
// cards with the open seasons' episodes. The logic lives in SeriesDetailModel.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Screens

FocusScope {
    id: root
    objectName: "seriesDetailScreen"
    focus: true
    property var navigator
    property int routeId
    property PageHandle page
    property SeriesDetailModel screen
    property bool dpadScope: true

    Component.onCompleted: {
        favoriteButton.forceActiveFocus()
        Qt.callLater(() => { if (root.screen) root.screen.start() })
    }

    // The poster of the tile it was opened from flies back there as the page goes.
    Connections {
        target: root.navigator
        ignoreUnknownSignals: true
        function onRouteRemoving(id) {
            if (id === root.routeId && root.screen)
                PosterFlights.goBack(root.screen.posterTag, seriesPoster, root.screen.image)
        }
    }

    // The body takes the focus when it changes: the first season once the
    // seasons show, "Reintentar" on a failure.
    Connections {
        target: root.screen
        function onBodyChanged() { Qt.callLater(root.focusBody) }
        // Back from the player: the episode it left the series on.
        function onFocusRowRequested(row) {
            const item = seasonRepeater.itemAt(row)
            if (item && root.activeFocus)
                item.focusTile()
        }
    }
    // The page lays itself out again when it shows after a page that covered
    // it: the focused row comes into view once the content has its height.
    function keepFocusInView() {
        const focused = root.Window.activeFocusItem
        if (!focused || !root.activeFocus)
            return
        for (let p = root.parent; p; p = p.parent) {
            if (typeof p.scrollIntoView === "function") {
                p.scrollIntoView(focused)
                return
            }
        }
    }
    function focusBody() {
        if (!root.screen)
            return
        if (root.screen.body === "seasons") {
            const first = seasonRepeater.itemAt(0)
            if (first)
                first.focusTile()
        } else if (root.screen.body === "error") {
            retryButton.forceActiveFocus()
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
        title: root.screen ? root.screen.name : ""
        onBackRequested: if (root.page) root.page.close(null)
    }

    FocusPageBody {
        anchors.fill: parent
        anchors.topMargin: bar.height

        Flickable {
            id: flick
            anchors.fill: parent
            contentWidth: width
            contentHeight: content.implicitHeight + 48
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            onContentHeightChanged: root.keepFocusInView()

            Column {
                id: content
                x: (flick.width - width) / 2
                y: 24
                width: Math.min(1000, flick.width - 48)
                spacing: 20

                // Header.
                Rectangle {
                    objectName: "seriesHeader"
                    width: parent.width
                    height: headerColumn.implicitHeight + 36
                    radius: 20
                    color: Theme.card
                    border.color: Theme.cardOutline
                    Column {
                        id: headerColumn
                        x: 18
                        y: 18
                        width: parent.width - 36
                        spacing: 16
                        Row {
                            width: parent.width
                            spacing: 18
                            Rectangle {
                                id: seriesPoster
                                objectName: "seriesPoster"
                                width: 108
                                height: 108 * 1.48
                                radius: 14
                                color: Theme.surface
                                clip: true
                                // The poster of the tile flies in; it shows here once landed.
                                Component.onCompleted: if (root.screen)
                                    PosterFlights.arrive(root.screen.posterTag, seriesPoster, root.screen.image)
                                CatalogImage {
                                    anchors.fill: parent
                                    opacity: root.screen && PosterFlights.flyingTag === root.screen.posterTag ? 0 : 1
                                    address: root.screen ? root.screen.image : ""
                                    decodeWidth: 480
                                    filmPlaceholder: true
                                }
                                RatingBadge {
                                    visible: text.length > 0
                                    x: 6
                                    anchors.bottom: parent.bottom
                                    anchors.bottomMargin: 6
                                    text: root.screen ? root.screen.ratingText : ""
                                }
                            }
                            Column {
                                width: parent.width - 108 - 18
                                height: 108 * 1.48
                                spacing: 8
                                Label {
                                    id: nameLabel
                                    objectName: "seriesName"
                                    width: parent.width
                                    text: root.screen ? root.screen.name : ""
                                    textFormat: Text.PlainText
                                    font.pixelSize: 24
                                    font.weight: Font.ExtraBold
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                                // The description scrolls by remote: while it is longer
                                // than its place it takes the focus, and Up and Down
                                // scroll it until its ends, where they move on.
                                FocusFrame {
                                    id: descriptionArea
                                    objectName: "seriesDescriptionArea"
                                    width: parent.width
                                    height: parent.height - nameLabel.height - 8
                                    radius: 10
                                    scaleOnFocus: false
                                    activateOnTap: false
                                    readonly property bool scrollable:
                                        descriptionFlick.contentHeight > descriptionFlick.height + 1
                                    activeFocusOnTab: scrollable
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: descriptionLabel.text
                                    // A step of about three lines.
                                    readonly property real step: Math.max(20, descriptionFlick.height * 0.6)
                                    function scrollBy(delta) {
                                        const top = descriptionFlick.originY
                                        const bottom = top + Math.max(0, descriptionFlick.contentHeight - descriptionFlick.height)
                                        const next = Math.max(top, Math.min(bottom, descriptionFlick.contentY + delta))
                                        if (Math.abs(next - descriptionFlick.contentY) < 0.5)
                                            return false
                                        descriptionFlick.contentY = next
                                        return true
                                    }
                                    Keys.onUpPressed: (event) => { event.accepted = scrollBy(-step) }
                                    Keys.onDownPressed: (event) => { event.accepted = scrollBy(step) }

                                    Flickable {
                                        id: descriptionFlick
                                        objectName: "seriesDescriptionScroll"
                                        anchors.fill: parent
                                        anchors.margins: 4
                                        contentWidth: width
                                        contentHeight: descriptionLabel.implicitHeight
                                        clip: true
                                        boundsBehavior: Flickable.StopAtBounds
                                        Label {
                                            id: descriptionLabel
                                            objectName: "seriesDescription"
                                            width: parent.width
                                            text: root.screen ? root.screen.description : ""
                                            textFormat: Text.PlainText
                                            wrapMode: Text.Wrap
                                            color: Theme.onSurfaceDim
                                        }
                                    }
                                }
                            }
                        }
                        IconButton {
                            id: favoriteButton
                            objectName: "seriesFavoriteButton"
                            activeFocusOnTab: true
                            flat: true
                            iconName: root.screen && root.screen.isFavorite ? "starFilled" : "star"
                            text: root.screen && root.screen.isFavorite ? Tr.t("Quitar de favoritos")
                                                                        : Tr.t("Añadir a favoritos")
                            onClicked: if (root.screen) root.screen.toggleFavorite()
                        }
                    }
                }

                // Body, cross-faded whenever loading changes.
                Item {
                    id: body
                    width: parent.width
                    height: Math.max(loadingPanel.visible ? loadingPanel.implicitHeight : 0,
                                     errorPanel.visible ? errorPanel.implicitHeight : 0,
                                     emptyLabel.visible ? emptyLabel.implicitHeight + 40 : 0,
                                     seasonList.visible ? seasonList.implicitHeight : 0)
                    readonly property string state: root.screen ? root.screen.body : "loading"

                    SeriesLoadingPanel {
                        id: loadingPanel
                        objectName: "seriesLoadingPanel"
                        width: parent.width
                        visible: opacity > 0
                        opacity: body.state === "loading" ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                        hintVisible: root.screen ? root.screen.hintVisible : false
                    }
                    Column {
                        id: errorPanel
                        objectName: "seriesErrorPanel"
                        width: parent.width
                        visible: body.state === "error"
                        // Fades in like the other bodies; shown at once, so that
                        // "Reintentar" can take the focus.
                        opacity: visible ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                        spacing: 14
                        Label {
                            objectName: "seriesErrorText"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: root.screen ? root.screen.errorText : ""
                            textFormat: Text.PlainText
                            color: Theme.onSurfaceDim
                        }
                        IconButton {
                            id: retryButton
                            objectName: "seriesRetryButton"
                            iconName: "refresh"
                            anchors.horizontalCenter: parent.horizontalCenter
                            activeFocusOnTab: true
                            text: Tr.t("Reintentar")
                            onClicked: if (root.screen) root.screen.retry()
                        }
                    }
                    Label {
                        id: emptyLabel
                        objectName: "seriesEmptyText"
                        width: parent.width
                        y: 20
                        visible: body.state === "empty"
                        opacity: visible ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                        horizontalAlignment: Text.AlignHCenter
                        text: Tr.t("No hay episodios disponibles.")
                        color: Theme.onSurfaceDim
                    }
                    Column {
                        id: seasonList
                        objectName: "seasonList"
                        width: parent.width
                        visible: opacity > 0
                        opacity: body.state === "seasons" ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                        spacing: 8
                        Label {
                            text: Tr.t("Temporadas")
                            font.pixelSize: 20
                            font.bold: true
                            bottomPadding: 4
                        }
                        Repeater {
                            id: seasonRepeater
                            model: root.screen ? root.screen.rows : null
                            delegate: SeriesRowView {
                                width: seasonList.width
                                onSelected: {
                                    if (kind === "season")
                                        root.screen.toggleSeason(season)
                                    else if (kind === "episode")
                                        root.screen.playEpisode(index)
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

// One catalog entry in a grid: a poster (movies, series) or a channel row
// (live) with its logo, what plays now and the favorite mark. It is the
// delegate of every grid of tiles and reads its tile row (tile_rows.h) from
// the grid's model. Selecting it runs tapped; resting tells when the focus or
// the pointer is on it, and the screen's model decides what a rest that lasts
// does.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Screens

FocusFrame {
    id: tile
    // The roles come through "model": the tile's own properties carry their names.
    required property var model
    required property int index
    readonly property string itemName: model.name
    readonly property string image: model.image
    readonly property string ratingText: model.ratingText
    readonly property string programLine: model.programLine
    readonly property bool isFavorite: model.isFavorite
    readonly property bool rowLayout: model.itemType === "live"
    readonly property bool loaded: model.loaded
    // A series poster's tag: it flies to the series page it opens.
    readonly property string posterTag: model.posterTag
    signal tapped()

    readonly property bool resting: activeFocus || hovered
    focused: resting
    radius: 18
    idleBorderColor: Theme.faintLine
    scaleOnFocus: !rowLayout
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: itemName
    onActivated: {
        if (!loaded)
            return
        if (posterTag.length > 0)
            PosterFlights.depart(posterTag, poster)
        tapped()
    }

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Theme.card
        clip: true

        // Poster.
        Item {
            anchors.fill: parent
            visible: !tile.rowLayout && tile.loaded
            CatalogImage {
                id: poster
                objectName: "tilePoster"
                readonly property string posterTag: tile.posterTag
                // Left out while its picture flies to or from the series page.
                opacity: tile.posterTag.length > 0 && PosterFlights.flyingTag === tile.posterTag ? 0 : 1
                anchors.fill: parent
                address: tile.image
                decodeWidth: 480
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                height: title.implicitHeight + 12
                radius: 10
                color: Theme.posterShade
                Label {
                    id: title
                    objectName: "tileTitle"
                    anchors.centerIn: parent
                    width: parent.width - 12
                    text: tile.itemName
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    color: "white"
                    font.bold: true
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            RatingBadge {
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 8
                visible: tile.ratingText.length > 0
                text: tile.ratingText
            }
        }

        // Channel row.
        Row {
            anchors.fill: parent
            anchors.margins: 8
            spacing: 12
            visible: tile.rowLayout && tile.loaded
            Rectangle {
                width: 96
                height: parent.height
                radius: 12
                color: Theme.subtleFill
                CatalogImage {
                    anchors.fill: parent
                    anchors.margins: 6
                    address: tile.image
                    decodeWidth: 192
                    contain: true
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 96 - 12 - (star.visible ? star.width + 12 : 0)
                spacing: 4
                // Every line of the row starts at its left edge, whatever
                // the direction of its text.
                Label {
                    objectName: "tileTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: tile.itemName
                    textFormat: Text.PlainText
                    font.bold: true
                    font.pixelSize: 16
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Row {
                    visible: tile.programLine.length > 0
                    width: parent.width
                    spacing: 6
                    Icon {
                        width: 14
                        height: 14
                        y: 2
                        name: "clock"
                        color: Theme.primary
                    }
                    Label {
                        objectName: "tileProgramme"
                        width: parent.width - 20
                        horizontalAlignment: Text.AlignLeft
                        text: tile.programLine
                        textFormat: Text.PlainText
                        color: Theme.primary
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                }
                Label {
                    objectName: "tileNoProgramme"
                    visible: tile.programLine.length === 0
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: Tr.t("No hay programación disponible")
                    color: Theme.onSurfaceDim
                    font.pixelSize: 13
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            FavoriteStar {
                id: star
                anchors.verticalCenter: parent.verticalCenter
                visible: tile.isFavorite
                size: 23
            }
        }
    }
}

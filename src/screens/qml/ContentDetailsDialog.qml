// One movie's details over the screen that opened it: poster, title, facts,
// description, "Reproducir" (closes with "play") and the favorite button.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Screens

FocusScope {
    id: root
    objectName: "contentDetailsDialog"
    focus: true
    property var navigator
    property int routeId
    property PageHandle page
    property ContentDetailsDialogModel dialog
    property bool dpadScope: true

    function finish(result) { if (root.page) root.page.close(result) }

    Rectangle {
        anchors.fill: parent
        color: Theme.dialogScrim
        MouseArea {
            anchors.fill: parent
            onClicked: root.finish(null)
        }
    }

    // The card: what scrolls (poster, title, facts, description) above the
    // two buttons, which stay in view; the close button in its own corner,
    // never over the text. A text longer than its place is read by remote:
    // Up from "Reproducir" focuses it, and Up and Down scroll it a part of
    // its height at a time, so every line shows, until its ends, where they
    // move on.
    Rectangle {
        id: card
        objectName: "detailsCard"
        anchors.centerIn: parent
        width: Math.min(760, root.width - 48)
        height: Math.min(18 + content.implicitHeight + 24 + 12 + footer.height + 24, root.height * 0.86)
        radius: 24
        color: Theme.surface
        border.color: Theme.cardOutline
        MouseArea { anchors.fill: parent } // taps inside stay inside

        FocusFrame {
            id: reader
            objectName: "detailsReader"
            // Its top lies below the close button's: Up at its top goes there.
            x: 12
            y: 18
            width: closeButton.x - 12 - x
            height: footer.y - 12 - y
            radius: 16
            scaleOnFocus: false
            activateOnTap: false
            readonly property bool scrollable: flick.contentHeight > flick.height + 1
            activeFocusOnTab: scrollable
            Accessible.role: Accessible.StaticText
            Accessible.name: descriptionLabel.text
            // Six tenths of the view: each step keeps some lines of the last in sight.
            readonly property real step: Math.max(20, flick.height * 0.6)
            function scrollBy(delta) {
                const top = flick.originY
                const bottom = top + Math.max(0, flick.contentHeight - flick.height)
                const next = Math.max(top, Math.min(bottom, flick.contentY + delta))
                if (Math.abs(next - flick.contentY) < 0.5)
                    return false
                flick.contentY = next
                return true
            }
            Keys.onUpPressed: (event) => { event.accepted = scrollBy(-step) }
            Keys.onDownPressed: (event) => { event.accepted = scrollBy(step) }

            Flickable {
                id: flick
                objectName: "detailsScroll"
                anchors.fill: parent
                anchors.margins: 12
                contentWidth: width
                contentHeight: content.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Column {
                    id: content
                    width: flick.width
                    spacing: 16
                    readonly property real posterWidth: root.dialog ? root.dialog.posterWidth(width) : 116

                    Row {
                        width: parent.width
                        spacing: 18
                        Rectangle {
                            objectName: "detailsPoster"
                            width: content.posterWidth
                            height: root.dialog ? root.dialog.posterHeight(content.width) : 172
                            radius: 14
                            color: Theme.card
                            clip: true
                            CatalogImage {
                                anchors.fill: parent
                                address: root.dialog ? root.dialog.posterUrl : ""
                                decodeWidth: 480
                                filmPlaceholder: true
                            }
                            RatingBadge {
                                x: 8
                                y: 8
                                visible: root.dialog && root.dialog.ratingText.length > 0
                                text: root.dialog ? root.dialog.ratingText : ""
                            }
                        }
                        Column {
                            objectName: "detailsHeading"
                            width: parent.width - content.posterWidth - 18
                            spacing: 12
                            Label {
                                objectName: "detailsTitle"
                                width: parent.width
                                text: root.dialog ? root.dialog.name : ""
                                textFormat: Text.PlainText
                                font.pixelSize: 26
                                font.weight: Font.ExtraBold
                                wrapMode: Text.Wrap
                                maximumLineCount: 4
                                elide: Text.ElideRight
                            }
                            // A line without facts is left out, spacing and all.
                            Flow {
                                objectName: "detailsFactsFirstLine"
                                width: parent.width
                                spacing: 8
                                visible: yearChip.text.length > 0 || durationChip.text.length > 0
                                FactChip { id: yearChip; icon: "calendar"; text: root.dialog ? root.dialog.year : "" }
                                FactChip { id: durationChip; icon: "clock"; text: root.dialog ? root.dialog.duration : "" }
                            }
                            Flow {
                                objectName: "detailsFactsSecondLine"
                                width: parent.width
                                spacing: 8
                                visible: categoryChip.text.length > 0 || genreChip.text.length > 0
                                FactChip { id: categoryChip; icon: "folder"; text: root.dialog ? root.dialog.category : "" }
                                FactChip { id: genreChip; icon: "film"; text: root.dialog ? root.dialog.genre : "" }
                            }
                        }
                    }
                    ProgressBar {
                        width: parent.width
                        visible: root.dialog && !root.dialog.loaded
                        indeterminate: true
                    }
                    Label {
                        text: Tr.t("Descripción")
                        font.pixelSize: 18
                        font.bold: true
                    }
                    Label {
                        id: descriptionLabel
                        objectName: "detailsDescription"
                        width: parent.width
                        text: root.dialog ? root.dialog.description : ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignJustify
                        color: Theme.onSurfaceDim
                    }
                }
            }
        }

        Column {
            id: footer
            x: 24
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 24
            width: parent.width - 48
            spacing: 12
            IconButton {
                id: playButton
                objectName: "playButton"
                width: parent.width
                text: Tr.t("Reproducir")
                iconName: "play"
                focus: true
                activeFocusOnTab: true
                onClicked: root.finish("play")
            }
            IconButton {
                objectName: "favoriteButton"
                width: parent.width
                flat: true
                iconName: root.dialog && root.dialog.isFavorite ? "starFilled" : "star"
                activeFocusOnTab: true
                text: root.dialog && root.dialog.isFavorite ? Tr.t("Quitar de favoritos")
                                                            : Tr.t("Añadir a favoritos")
                onClicked: if (root.dialog) root.dialog.toggleFavorite()
            }
        }

        FocusFrame {
            id: closeButton
            objectName: "closeDetailsButton"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 14
            width: 40
            height: 40
            radius: 20
            scaleOnFocus: false
            activeFocusOnTab: true
            ToolTip.visible: hovered
            ToolTip.text: Tr.t("Cerrar")
            onActivated: root.finish(null)
            Icon {
                anchors.centerIn: parent
                width: 18
                height: 18
                name: "close"
            }
        }
    }
    Component.onCompleted: playButton.forceActiveFocus()

    MessageBar {
        text: root.dialog ? root.dialog.messageText : ""
    }
}

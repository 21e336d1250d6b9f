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

    // The focused control stays in view when the content moves under it (the
    // details come in after the focus has settled): the navigation root
    // scrolls it back.
    function keepFocusInView() {
        const focused = root.Window.activeFocusItem
        if (!focused || focused === closeButton)
            return
        for (let p = root.parent; p; p = p.parent) {
            if (typeof p.scrollIntoView === "function") {
                p.scrollIntoView(focused)
                return
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.dialogScrim
        MouseArea {
            anchors.fill: parent
            onClicked: root.finish(null)
        }
    }

    Rectangle {
        id: card
        objectName: "detailsCard"
        anchors.centerIn: parent
        width: Math.min(760, root.width - 48)
        height: Math.min(content.implicitHeight + 48, root.height * 0.86)
        radius: 24
        color: Theme.surface
        border.color: Theme.cardOutline
        MouseArea { anchors.fill: parent } // taps inside stay inside

        Flickable {
            id: flick
            anchors.fill: parent
            anchors.margins: 24
            contentWidth: width
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            onHeightChanged: root.keepFocusInView()

            Column {
                id: content
                width: flick.width
                spacing: 16
                onImplicitHeightChanged: root.keepFocusInView()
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
                        width: parent.width - content.posterWidth - 18 - 48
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
                    objectName: "detailsDescription"
                    width: parent.width
                    text: root.dialog ? root.dialog.description : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignJustify
                    color: Theme.onSurfaceDim
                }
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
            // Up from the first control reaches this button: the top of the
            // dialog (poster, title, facts) comes back into view with it.
            onActiveFocusChanged: if (activeFocus) flick.contentY = flick.originY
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

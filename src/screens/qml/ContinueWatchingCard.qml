// A continue-watching card: the focusable poster with its episode chip and
// progress bar, the remove button over its top right corner (reached only by
// "up" from the card), the name and the remaining time.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

// A focus scope: whatever gives the card the focus (its list making it the
// current item) hands it on to the poster, never to the bare card.
FocusScope {
    id: card
    property int cardIndex
    property string itemName
    property string image
    property string remainingText
    property real progress
    property bool showProgress
    property string episodeLabel
    property bool isNextEpisode
    property real cardWidth: 150
    readonly property alias poster: poster
    signal tapped()
    signal removeRequested()

    width: cardWidth
    height: cardWidth * 1.5 + 58

    FocusFrame {
        id: poster
        objectName: "continueCard_" + card.cardIndex
        width: card.cardWidth
        height: card.cardWidth * 1.5
        radius: 16
        scaleOnFocus: true
        activeFocusOnTab: true
        focus: true
        Accessible.role: Accessible.Button
        Accessible.name: "Ver " + card.itemName
        onActivated: card.tapped()
        Keys.onUpPressed: (event) => {
            event.accepted = true
            removeButton.forceActiveFocus()
        }

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Theme.card
            clip: true
            CatalogImage {
                anchors.fill: parent
                address: card.image
                decodeWidth: 320
                filmPlaceholder: true
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: parent.height * 0.45
                gradient: Gradient {
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 1; color: Theme.posterShade }
                }
            }
            Rectangle {
                objectName: "episodeChip"
                visible: card.episodeLabel.length > 0
                x: 8
                anchors.bottom: parent.bottom
                anchors.bottomMargin: card.showProgress ? 14 : 8
                width: chipText.implicitWidth + 14
                height: 24
                radius: 8
                color: card.isNextEpisode ? Theme.filledButton : Theme.badgeShade
                Label {
                    id: chipText
                    anchors.centerIn: parent
                    text: card.episodeLabel
                    font.pixelSize: 13
                    font.weight: Font.Black
                    color: card.isNextEpisode ? Theme.filledButtonText : Theme.onSurface
                }
            }
            ProgressBar {
                objectName: "continueProgress"
                visible: card.showProgress
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 4
                from: 0
                to: 1
                value: card.progress
            }
        }
    }

    FocusFrame {
        id: removeButton
        objectName: "continueRemove_" + card.cardIndex
        x: card.cardWidth - width - 6
        y: 6
        width: 30
        height: 30
        radius: 28
        scaleOnFocus: true
        // Out of traversal: reached only by "up" from its card.
        activeFocusOnTab: false
        Accessible.role: Accessible.Button
        Accessible.name: "Quitar " + card.itemName
        ToolTip.visible: hovered
        ToolTip.text: Tr.t("Quitar de Seguir viendo")
        onActivated: card.removeRequested()
        Keys.onDownPressed: (event) => {
            event.accepted = true
            poster.forceActiveFocus()
        }
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: Theme.inputErrorBorder
            Icon {
                anchors.centerIn: parent
                width: 16
                height: 16
                name: "close"
                color: "white"
            }
        }
    }

    Column {
        y: card.cardWidth * 1.5 + 8
        width: card.cardWidth
        spacing: 2
        Label {
            objectName: "continueName_" + card.cardIndex
            width: parent.width
            text: card.itemName
            textFormat: Text.PlainText
            font.bold: true
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Label {
            objectName: "continueRemaining_" + card.cardIndex
            width: parent.width
            text: card.remainingText
            color: Theme.onSurfaceDim
            font.pixelSize: 13
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}

// The controls bar along the stage's bottom edge: position, duration and the
// slider for films and episodes, then the row of buttons.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Playback

Item {
    id: bar
    objectName: "playerControls"
    property PlayerScreen screen
    readonly property bool seekable: screen && !screen.isLive && screen.isInitialized

    function control(name) {
        switch (name) {
        case "slider": return slider
        case "playPause": return playPause
        case "nextEpisode": return nextEpisode
        case "favorite": return favorite
        case "tracks": return tracks
        case "aspect": return aspect
        case "fullScreen": return fullScreen
        }
        return null
    }

    height: column.implicitHeight + 24

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: PlayerTheme.controlsShadeTop }
            GradientStop { position: 1.0; color: PlayerTheme.controlsShade }
        }
    }

    Column {
        id: column
        x: 16
        width: parent.width - 32
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        spacing: 6

        Item {
            width: parent.width
            height: positionLabel.implicitHeight
            visible: bar.seekable
            Label {
                id: positionLabel
                objectName: "playerPosition"
                text: bar.screen ? bar.screen.positionText : ""
                color: PlayerTheme.onVideo
            }
            Label {
                objectName: "playerDuration"
                anchors.right: parent.right
                text: bar.screen ? bar.screen.durationText : ""
                color: PlayerTheme.onVideoDim
            }
        }
        PlayerSlider {
            id: slider
            objectName: "playerSlider"
            width: parent.width
            visible: bar.seekable
            to: bar.screen && bar.screen.durationMs >= 1 ? bar.screen.durationMs : 1
            value: bar.screen && bar.screen.durationMs >= 1 ? bar.screen.shownPositionMs : 0
            valueText: bar.screen ? bar.screen.positionText : ""
            onMoved: v => bar.screen.seekSlider(v)
            Keys.onPressed: event => {
                if (bar.screen.handleSliderKeyEvent(event.key, event.isAutoRepeat ? 1 : 0))
                    event.accepted = true
            }
            Keys.onReleased: event => {
                if (!event.isAutoRepeat && bar.screen.handleSliderKeyEvent(event.key, 2))
                    event.accepted = true
            }
        }
        Flickable {
            id: buttons
            width: parent.width
            height: 52
            contentWidth: row.width
            contentHeight: height
            clip: true
            interactive: contentWidth > width
            flickableDirection: Flickable.HorizontalFlick
            Keys.onPressed: event => {
                if (bar.screen.handleButtonRowKey(event.key))
                    event.accepted = true
            }
            Row {
                id: row
                y: 2
                spacing: 8
                PlayerButton {
                    id: playPause
                    objectName: "playerPlayPause"
                    controlName: "playPause"
                    // A film at its end offers to play again from the start.
                    readonly property bool ended: bar.screen && bar.screen.hasEnded
                    icon: ended ? "refresh"
                                : bar.screen && bar.screen.isPlaying ? "pause" : "play"
                    text: ended ? Tr.t("Volver a ver")
                                : bar.screen && bar.screen.isPlaying ? Tr.t("Pausa")
                                                                     : Tr.t("Reproducir")
                    onActivated: bar.screen.togglePlay()
                }
                PlayerButton {
                    id: nextEpisode
                    objectName: "playerNextEpisode"
                    controlName: "nextEpisode"
                    visible: bar.screen && bar.screen.hasNextEpisode
                    icon: "next"
                    text: Tr.t("Siguiente episodio")
                    onActivated: bar.screen.playNextEpisode()
                }
                PlayerButton {
                    id: favorite
                    objectName: "playerFavorite"
                    controlName: "favorite"
                    icon: bar.screen && bar.screen.isFavorite ? "starFilled" : "starOutline"
                    text: bar.screen && bar.screen.isFavorite ? Tr.t("Quitar de favoritos")
                                                              : Tr.t("Añadir a favoritos")
                    onActivated: bar.screen.toggleFavorite()
                }
                PlayerButton {
                    id: tracks
                    objectName: "playerTracks"
                    controlName: "tracks"
                    visible: bar.screen && bar.screen.hasTracks
                    icon: "tracks"
                    text: Tr.t("Pistas de audio y subtítulos")
                    onActivated: bar.screen.openTrackDialog()
                }
                PlayerButton {
                    id: aspect
                    objectName: "playerAspect"
                    controlName: "aspect"
                    icon: "aspect"
                    text: Tr.t("Cambiar relación de aspecto")
                    onActivated: bar.screen.cycleFitMode()
                }
                PlayerButton {
                    id: fullScreen
                    objectName: "playerFullScreen"
                    controlName: "fullScreen"
                    icon: bar.screen && bar.screen.isFullScreen ? "exitFullScreen" : "fullScreen"
                    text: bar.screen && bar.screen.isFullScreen ? Tr.t("Salir de pantalla completa")
                                                                : Tr.t("Pantalla completa")
                    onActivated: bar.screen.toggleFullScreen()
                }
            }
        }
    }
}

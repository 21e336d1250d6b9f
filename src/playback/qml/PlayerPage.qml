// The player page: the video over the stage, the spinner while a source
// opens, the "Cargando..." badge while it buffers and the error view with
// its retry button. The view-model decides; this file lays out.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell
import Vindrel.Playback

FocusScope {
    id: page

    property PlayerScreen screen
    property var navigator
    property int routeId

    focus: true

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Loader {
        anchors.fill: parent
        // The scene graph this window really runs on decides.
        sourceComponent: VideoOutput.useOpenGl && page.GraphicsInfo.api === GraphicsInfo.OpenGL
                         ? openGlVideo : softwareVideo
    }
    Component {
        id: openGlVideo
        MpvGlVideoItem {
            objectName: "playerVideo"
            source: page.screen ? page.screen.videoSource : null
        }
    }
    Component {
        id: softwareVideo
        MpvVideoItem {
            objectName: "playerVideo"
            source: page.screen ? page.screen.videoSource : null
        }
    }

    BusyIndicator {
        objectName: "playerSpinner"
        anchors.centerIn: parent
        visible: page.screen && page.screen.isLoading && !page.screen.hasError
        running: visible
    }

    Rectangle {
        objectName: "playerBufferingBadge"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 24
        radius: Theme.cardRadius
        color: Theme.surface
        width: badgeText.implicitWidth + 24
        height: badgeText.implicitHeight + 12
        visible: page.screen && page.screen.isBuffering && !page.screen.isLoading && !page.screen.hasError
        Label {
            id: badgeText
            anchors.centerIn: parent
            text: Tr.t("Cargando...")
            color: Theme.onSurface
        }
    }

    Label {
        objectName: "playerMessage"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottomMargin: 32
        visible: page.screen && page.screen.messageText !== ""
        text: page.screen ? page.screen.messageText : ""
        textFormat: Text.PlainText
        color: Theme.onSurface
    }

    Rectangle {
        id: errorView
        objectName: "playerErrorView"
        anchors.fill: parent
        visible: page.screen && page.screen.hasError
        color: Qt.rgba(Theme.background.r, Theme.background.g, Theme.background.b, 0.94)

        Column {
            anchors.centerIn: parent
            width: Math.min(parent.width - 64, 640)
            spacing: 20

            Label {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\u26A0"
                font.pixelSize: 48
                color: Theme.warning
            }
            Label {
                objectName: "playerErrorText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.PlainText
                text: page.screen ? page.screen.errorText : ""
                color: Theme.onSurface
            }
            Button {
                id: retryButton
                objectName: "playerRetryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\u21BB  " + Tr.t("Reintentar")
                focus: errorView.visible
                onClicked: page.screen.retry()
            }
        }
        onVisibleChanged: if (visible) retryButton.forceActiveFocus()
    }

    Keys.onPressed: event => {
        if (!page.screen)
            return
        // Back saves the position before the page closes.
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            page.screen.leave()
            event.accepted = true
            return
        }
        if (page.screen.hasError)
            return
        if (event.key === Qt.Key_Space || event.key === Qt.Key_MediaPlay
                || event.key === Qt.Key_MediaPause || event.key === Qt.Key_MediaTogglePlayPause) {
            page.screen.togglePlay()
            event.accepted = true
        }
    }

    Connections {
        target: page.Window.window
        function onVisibilityChanged(visibility) {
            if (page.screen)
                page.screen.windowVisibilityChanged(visibility)
        }
    }

    Component.onCompleted: Qt.callLater(() => { if (page.screen) page.screen.pageShown() })
}

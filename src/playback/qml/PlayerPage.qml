// The player page: the app bar outside full screen, the stage with the
// video, spinner, badges, toast, error view, subtitle line and controls bar,
// and for a live channel in a window the guide panel beside or below it.
// The view-model decides; this file lays out and forwards keys.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Playback

FocusScope {
    id: page
    objectName: "playerPage"

    property PlayerScreen screen
    property var navigator
    property int routeId

    readonly property bool fullScreen: screen && screen.isFullScreen
    readonly property bool liveLayout: screen && screen.isLive && !screen.isFullScreen

    focus: true

    function phase(event) { return event.isAutoRepeat ? 1 : 0 }

    // The focused control's name for the view-model.
    function focusName(item) {
        if (!item)
            return ""
        if (item === mainFocus || item === page)
            return "main"
        for (let p = item; p && p !== page; p = p.parent)
            if (p.controlName !== undefined && p.controlName.length > 0)
                return p.controlName
        return ""
    }
    function focusControl(name) {
        if (name === "main") {
            mainFocus.forceActiveFocus()
            return
        }
        if (name === "back") {
            if (backButton.visible)
                backButton.forceActiveFocus()
            return
        }
        if (name === "guide") {
            if (guidePanel.visible)
                guidePanel.focusNow()
            return
        }
        const bar = controlsLoader.item
        const item = bar ? bar.control(name) : null
        if (item && item.visible)
            item.forceActiveFocus()
    }

    // The last item that held the focus (none once it is gone): a bar that
    // comes back takes the focus only from the page itself or from nowhere,
    // never from a guide row or the back arrow the user went to.
    property Item lastFocus: null
    readonly property Item focusNow: Window.activeFocusItem
    onFocusNowChanged: if (focusNow) lastFocus = focusNow
    function isInside(item, ancestor) {
        for (let p = item; p; p = p.parent)
            if (p === ancestor)
                return true
        return false
    }
    function focusIsFree() {
        const f = lastFocus
        return !f || f === mainFocus || f === page || !f.visible || !isInside(f, page)
    }

    // From the controls bar, the move towards the guide (Right beyond the
    // last button beside it, Down when it is below) lands on the programme on
    // now rather than on the row nearest the bar.
    function entersGuide(event) {
        const bar = controlsLoader.item
        if (!page.liveLayout || !guidePanel.visible || !bar || !page.focusNow
                || !isInside(page.focusNow, bar))
            return false
        if (geometry.wide ? event.key !== Qt.Key_Right || !bar.control("fullScreen").activeFocus
                          : event.key !== Qt.Key_Down)
            return false
        return guidePanel.focusNow()
    }
    // And back: Left from a guide row beside the video returns to the bar's
    // button it was entered from, which lies lower than most rows.
    function leavesGuide(event) {
        const bar = controlsLoader.item
        if (!page.liveLayout || !geometry.wide || event.key !== Qt.Key_Left || !bar || !bar.visible
                || !page.focusNow || !isInside(page.focusNow, guidePanel))
            return false
        const target = bar.control("fullScreen")
        if (!target || !target.visible)
            return false
        target.forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    Binding {
        target: page.screen
        property: "focusedControl"
        value: page.focusName(page.Window.activeFocusItem)
        when: page.screen !== null
    }
    Connections {
        target: page.screen
        function onFocusRequested(control) { page.focusControl(control) }
    }

    Rectangle {
        anchors.fill: parent
        color: PlayerTheme.stage
    }

    // The page's own focus node: it holds the focus while the controls are
    // hidden, and every key the focused control leaves reaches the page.
    Item {
        id: mainFocus
        objectName: "playerMainFocus"
        focus: true
    }

    Rectangle {
        id: appBar
        objectName: "playerAppBar"
        // Its tooltip goes over the video below.
        z: 1
        visible: !page.fullScreen
        width: parent.width
        height: visible ? 56 : 0
        color: Theme.appBar
        FocusFrame {
            id: backButton
            objectName: "playerBackButton"
            property string controlName: "back"
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 22
            scaleOnFocus: false
            activeFocusOnTab: true
            Accessible.name: Tr.t("Volver")
            onActivated: page.screen.handleBack()
            Icon {
                anchors.centerIn: parent
                width: 22
                height: 22
                name: "back"
                color: backButton.activeFocus ? PlayerTheme.focus : PlayerTheme.onVideo
            }
            Rectangle {
                objectName: "playerBackTooltip"
                visible: backButton.hovered
                anchors.top: parent.bottom
                anchors.topMargin: 6
                x: 0
                width: backTip.implicitWidth + 16
                height: backTip.implicitHeight + 8
                radius: 6
                color: PlayerTheme.badge
                Label {
                    id: backTip
                    anchors.centerIn: parent
                    text: Tr.t("Volver")
                    color: PlayerTheme.onVideo
                    font.pixelSize: 13
                }
            }
        }
        Label {
            objectName: "playerTitle"
            anchors.left: backButton.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: page.screen ? page.screen.title : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: 18
            font.bold: true
        }
    }

    Item {
        id: body
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        LiveLayout {
            id: geometry
            availableWidth: body.width
            availableHeight: body.height
        }

        Item {
            id: stage
            objectName: "playerStage"
            readonly property real fitWidth: Math.min(body.width, body.height * 16 / 9)
            x: page.liveLayout ? geometry.videoRect.x : page.fullScreen ? 0 : (body.width - fitWidth) / 2
            y: page.liveLayout ? geometry.videoRect.y : page.fullScreen ? 0 : (body.height - height) / 2
            width: page.liveLayout ? geometry.videoRect.width : page.fullScreen ? body.width : fitWidth
            height: page.liveLayout ? geometry.videoRect.height : page.fullScreen ? body.height : fitWidth * 9 / 16
            clip: true

            Rectangle {
                anchors.fill: parent
                color: PlayerTheme.stage
            }

            // The picture at its own size, scaled into the stage by the fit mode.
            Item {
                id: picture
                readonly property real vw: page.screen ? page.screen.videoSize.width : 0
                readonly property real vh: page.screen ? page.screen.videoSize.height : 0
                readonly property bool sized: vw > 0 && vh > 0
                readonly property real sx: sized ? stage.width / vw : 1
                readonly property real sy: sized ? stage.height / vh : 1
                readonly property real containScale: Math.min(sx, sy)
                readonly property real coverScale: Math.max(sx, sy)
                readonly property int mode: page.screen ? page.screen.fitMode : 0
                readonly property real xs: !sized ? 1 : mode === 2 ? sx : mode === 1 ? coverScale : containScale
                readonly property real ys: !sized ? 1 : mode === 2 ? sy : mode === 1 ? coverScale : containScale
                width: sized ? vw : stage.width
                height: sized ? vh : stage.height
                x: (stage.width - width * xs) / 2
                y: (stage.height - height * ys) / 2
                transform: Scale { xScale: picture.xs; yScale: picture.ys }
                visible: page.screen && page.screen.videoSource !== null

                Loader {
                    anchors.fill: parent
                    // The scene graph this window really runs on decides.
                    sourceComponent: VideoOutput.useOpenGl && page.GraphicsInfo.api === GraphicsInfo.OpenGL
                                     ? openGlVideo : softwareVideo
                }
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
            // A tap on the picture; one on the controls bar belongs to the bar.
            function onBar(point) {
                const bar = controlsLoader.item
                return bar !== null && bar.contains(bar.mapFromItem(stage, point.position))
            }
            TapHandler {
                objectName: "playerStageTap"
                onTapped: (point, button) => { if (!stage.onBar(point)) page.screen.toggleControls() }
                onDoubleTapped: (point, button) => { if (!stage.onBar(point)) page.screen.toggleFullScreen() }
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
                anchors.margins: 16
                radius: height / 2
                color: PlayerTheme.badge
                width: badgeText.implicitWidth + 24
                height: badgeText.implicitHeight + 12
                visible: page.screen && page.screen.isBuffering && !page.screen.isLoading && !page.screen.hasError
                Label {
                    id: badgeText
                    anchors.centerIn: parent
                    text: Tr.t("Cargando...")
                    color: PlayerTheme.onVideo
                }
            }

            Rectangle {
                objectName: "playerToast"
                anchors.centerIn: parent
                visible: page.screen && page.screen.toastText.length > 0 && !page.screen.hasError
                radius: 12
                color: PlayerTheme.badge
                width: toastLabel.implicitWidth + 32
                height: toastLabel.implicitHeight + 20
                Label {
                    id: toastLabel
                    anchors.centerIn: parent
                    text: page.screen ? page.screen.toastText : ""
                    font.bold: true
                    color: PlayerTheme.onVideo
                }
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

            Text {
                objectName: "playerSubtitle"
                visible: page.screen && page.screen.isInitialized && text.length > 0
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 18
                anchors.rightMargin: 18
                // Above the controls bar while it shows.
                anchors.bottomMargin: controlsLoader.item ? Math.max(76, controlsLoader.item.height + 12) : 76
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: page.screen ? page.screen.subtitleText : ""
                color: PlayerTheme.onVideo
                font.pixelSize: 18
                font.bold: true
                style: Text.Outline
                styleColor: PlayerTheme.subtitleShadow
            }

            Loader {
                id: controlsLoader
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                // Nothing to control without a player behind it.
                active: page.screen && page.screen.controlsVisible && !page.screen.hasError
                        && page.screen.hasPlayer
                sourceComponent: PlayerControlsBar { screen: page.screen }
                onLoaded: if (page.focusIsFree()) item.control("playPause").forceActiveFocus()
            }
        }

        ChannelGuidePanel {
            id: guidePanel
            visible: page.liveLayout
            x: geometry.panelRect.x
            y: geometry.panelRect.y
            width: geometry.panelRect.width
            height: geometry.panelRect.height
            screen: page.screen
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
        z: 5
    }

    // Moving the pointer shows the controls; the cursor hides with them. A
    // handler rather than an area on top: the controls under the pointer
    // still see it (the back arrow's and the buttons' tooltips).
    HoverHandler {
        property point lastPosition: Qt.point(-1, -1)
        cursorShape: page.screen && page.screen.controlsVisible ? Qt.ArrowCursor : Qt.BlankCursor
        // A frame redrawn under a pointer at rest repeats its position: only a move counts.
        onPointChanged: {
            const at = point.position
            if (at.x === lastPosition.x && at.y === lastPosition.y)
                return
            lastPosition = at
            if (page.screen)
                page.screen.pointerMoved()
        }
    }

    Loader {
        anchors.fill: parent
        z: 20
        active: page.screen && page.screen.trackDialogOpen
        focus: active
        sourceComponent: TrackDialog { screen: page.screen; focus: true }
        onLoaded: item.forceActiveFocus()
        onActiveChanged: if (!active) page.focusControl(page.screen && page.screen.controlsVisible ? "playPause" : "main")
    }

    Keys.onPressed: event => {
        if (page.screen && (page.entersGuide(event) || page.leavesGuide(event)))
            event.accepted = true
        else if (page.screen && page.screen.handleKeyEvent(event.key, page.phase(event)))
            event.accepted = true
    }
    Keys.onReleased: event => {
        if (page.screen && !event.isAutoRepeat && page.screen.handleKeyEvent(event.key, 2))
            event.accepted = true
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

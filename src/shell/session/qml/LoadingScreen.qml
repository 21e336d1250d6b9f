// The full-screen splash while the application starts, and the connect
// overlay (with a title and a subtitle) while a provider is prepared.
import QtQuick
import QtQuick.Controls
import VindrelStyle

Item {
    id: screen

    property string message
    // A number (clamped to 0..1) or null for no bar.
    property var progress: null
    property string title: ""
    property string subtitle: ""

    readonly property bool compact: width < 520
    readonly property real logoSize: Math.max(160, Math.min(compact ? 220 : 320, Math.min(width, height) * 0.56))
    readonly property real gap: compact ? 14 : 24
    readonly property bool hasProgress: progress !== null && progress !== undefined

    // The logo's entrance, once per appearance of the screen (from 0, the default).
    property real entrance
    NumberAnimation on entrance {
        from: 0
        to: 1
        duration: 850
        easing.type: Easing.Bezier
        easing.bezierCurve: Theme.easeOutCubicBezier
    }

    // The diagonal gradient as a band along the diagonal with a gradient down its length,
    // rotated into place: opaque colours at its corners, which a software OpenGL (virtual
    // machines, remote desktops, no graphics driver) draws for the price of a flat fill,
    // where a painted picture of the window was blended over it on every frame of the
    // spinner. Equal colours lie across the diagonal from the top-left corner to the
    // bottom-right one; the band is as long as the diagonal and wide enough for the
    // other two corners.
    Item {
        id: background
        objectName: "loadingBackground"
        anchors.fill: parent
        clip: true

        Rectangle {
            readonly property real diagonal: Math.sqrt(background.width * background.width
                                                       + background.height * background.height)
            width: diagonal > 0 ? 2 * background.width * background.height / diagonal : 0
            height: diagonal
            x: (background.width - width) / 2
            y: (background.height - height) / 2
            rotation: -Math.atan2(background.width, background.height) * 180 / Math.PI
            antialiasing: false
            gradient: Gradient {
                GradientStop { position: 0; color: Theme.loadingGradientStart }
                GradientStop { position: 1; color: Theme.loadingGradientEnd }
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.margins: 16
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight)
        interactive: column.implicitHeight > height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: flick.width
            y: Math.max(0, (flick.height - implicitHeight) / 2)
            spacing: screen.gap

            Image {
                id: logo
                objectName: "loadingLogo"
                anchors.horizontalCenter: parent.horizontalCenter
                width: screen.logoSize
                height: screen.logoSize
                sourceSize.width: 512
                sourceSize.height: 512
                source: "qrc:/Vindrel/Shell/Kit/assets/app_logo.png"
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
                opacity: screen.entrance
                scale: 0.9 + 0.1 * screen.entrance
            }

            Label {
                visible: screen.title.length > 0
                width: Math.min(parent.width, 460)
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screen.title
                font.pixelSize: screen.compact ? 20 : 24
                font.bold: true
            }

            BusyIndicator {
                id: spinner
                objectName: "loadingSpinner"
                anchors.horizontalCenter: parent.horizontalCenter
                running: true
            }

            ProgressBar {
                objectName: "loadingProgress"
                visible: screen.hasProgress
                width: 260
                anchors.horizontalCenter: parent.horizontalCenter
                from: 0
                to: 1
                value: screen.hasProgress ? Math.max(0, Math.min(1, Number(screen.progress))) : 0
            }

            // The message cross-fades when its text changes.
            Item {
                id: messageBox
                width: parent.width
                height: Math.max(current.implicitHeight, previous.implicitHeight)

                Component.onCompleted: current.text = screen.message

                Label {
                    id: previous
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceDim
                    opacity: 0
                }
                Label {
                    id: current
                    objectName: "loadingMessage"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    color: Theme.onSurfaceDim
                }
                ParallelAnimation {
                    id: crossFade
                    objectName: "messageCrossFade"
                    NumberAnimation { target: previous; property: "opacity"; from: 1; to: 0; duration: 220 }
                    NumberAnimation { target: current; property: "opacity"; from: 0; to: 1; duration: 220 }
                }
                Connections {
                    target: screen
                    function onMessageChanged() {
                        if (screen.message === current.text)
                            return
                        previous.text = current.text
                        current.text = screen.message
                        crossFade.restart()
                    }
                }
            }

            Label {
                visible: screen.subtitle.length > 0
                width: Math.min(parent.width, 460)
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.onSurfaceDim
                text: screen.subtitle
                font.pixelSize: 14
            }
        }
    }
}

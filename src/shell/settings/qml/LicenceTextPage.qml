// One component's licence text, scrolled by keys like the legal texts.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Shell.Settings

FocusScope {
    id: screen
    objectName: "licenceTextPage"
    property var navigator
    property int routeId
    property string title
    property string text
    property bool dpadScope: true

    LegalTextsModel { id: scrolling }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
    PageBar {
        id: bar
        backName: "pageBackButton"
        titleName: "pageTitle"
        width: parent.width
        title: screen.title
        onBackRequested: if (screen.navigator) screen.navigator.remove(screen.routeId)
    }
    Flickable {
        id: flick
        objectName: "licenceScroll"
        anchors.fill: parent
        anchors.topMargin: bar.height
        contentHeight: licenceLabel.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        focus: true
        activeFocusOnTab: true
        ScrollBar.vertical: ScrollBar {}

        NumberAnimation {
            id: scrollAnimation
            target: flick
            property: "contentY"
            duration: 180
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.easeOutCubicBezier
        }
        Keys.onPressed: (event) => {
            const from = scrollAnimation.running ? scrollAnimation.to : flick.contentY
            // Up at the top passes on: the focus goes up to the back arrow.
            if (event.key === Qt.Key_Up && from <= 0)
                return
            const to = scrolling.scrollTarget(event.key, from, Math.max(0, flick.contentHeight - flick.height))
            if (to < 0)
                return
            event.accepted = true
            scrollAnimation.stop()
            scrollAnimation.from = flick.contentY
            scrollAnimation.to = to
            scrollAnimation.start()
        }

        Label {
            id: licenceLabel
            y: 24
            width: Math.min(flick.width - 32, 820)
            x: (flick.width - width) / 2
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.family: "monospace"
            font.pixelSize: 13
            text: screen.text
        }
    }
}

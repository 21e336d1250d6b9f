// One legal document, read-only: a header card, the English-only notice when
// English is active, a card per section and the footer. The text scrolls by
// keys (arrows 180 px, pages 520 px, Home, End) with a short ease-out.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Shell.Settings

FocusScope {
    id: screen
    objectName: "legalTextsScreen"
    property var navigator
    property int routeId
    property PageHandle page: null
    property string document: "terms"
    property bool dpadScope: true

    LegalTextsModel {
        id: legal
        document: screen.document
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
    PageBar {
        id: bar
        backName: "pageBackButton"
        titleName: "pageTitle"
        width: parent.width
        title: legal.title
        onBackRequested: {
            if (screen.page)
                screen.page.close(null)
            else if (screen.navigator)
                screen.navigator.remove(screen.routeId)
        }
    }

    Flickable {
        id: flick
        objectName: "legalScroll"
        anchors.fill: parent
        anchors.topMargin: bar.height
        contentWidth: width
        contentHeight: body.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        focus: true
        activeFocusOnTab: true
        ScrollBar.vertical: ScrollBar {}

        readonly property real maxOffset: Math.max(0, contentHeight - height)

        NumberAnimation {
            id: scrollAnimation
            target: flick
            property: "contentY"
            duration: 180
            easing.type: Easing.Bezier
            easing.bezierCurve: Theme.easeOutCubicBezier
        }

        Keys.onPressed: (event) => {
            if (flick.height <= 0 || body.implicitHeight <= 0)
                return
            const from = scrollAnimation.running ? scrollAnimation.to : flick.contentY
            // Up at the top passes on: the focus goes up to the back arrow.
            if (event.key === Qt.Key_Up && from <= 0)
                return
            const to = legal.scrollTarget(event.key, from, flick.maxOffset)
            if (to < 0)
                return
            event.accepted = true
            scrollAnimation.stop()
            scrollAnimation.from = flick.contentY
            scrollAnimation.to = to
            scrollAnimation.start()
        }

        Column {
            id: body
            y: 24
            width: Math.min(920, flick.width - (flick.width >= 800 ? 96 : 32))
            x: (flick.width - width) / 2
            spacing: 16

            Frame {
                objectName: "legalHeader"
                width: parent.width
                padding: 24
                Column {
                    width: parent.width
                    spacing: 8
                    Label {
                        text: Tr.t("INFORMACIÓN LEGAL")
                        font.pixelSize: 12
                        font.bold: true
                        font.capitalization: Font.AllUppercase
                        font.letterSpacing: 1.2
                        color: Theme.filledButton
                    }
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        text: legal.title
                        font.pixelSize: 28
                        font.bold: true
                    }
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceDim
                        text: legal.subtitle
                    }
                    Label {
                        width: parent.width
                        wrapMode: Text.Wrap
                        color: Theme.onSurfaceDim
                        font.pixelSize: 12
                        text: Tr.t("Versión vigente desde Octubre de 2026.")
                    }
                }
            }
            Label {
                objectName: "englishNotice"
                visible: Tr.englishActive
                width: parent.width
                wrapMode: Text.Wrap
                color: Theme.onSurfaceDim
                text: "These legal texts are available in Spanish only."
            }
            Repeater {
                model: legal
                delegate: Frame {
                    id: legalSection
                    required property string heading
                    required property var paragraphs
                    required property var bullets
                    objectName: "legalSection"
                    width: body.width
                    padding: 20
                    Column {
                        width: parent.width
                        spacing: 10
                        Label {
                            width: parent.width
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            font.pixelSize: 17
                            font.bold: true
                            text: legalSection.heading
                        }
                        Repeater {
                            model: legalSection.paragraphs
                            delegate: Label {
                                required property string modelData
                                width: parent.width
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                lineHeight: 1.15
                                text: modelData
                            }
                        }
                        Repeater {
                            model: legalSection.bullets
                            delegate: Item {
                                id: bullet
                                required property string modelData
                                width: parent.width
                                height: bulletText.implicitHeight
                                Rectangle {
                                    x: 2
                                    y: bulletText.font.pixelSize * 0.55
                                    width: 7
                                    height: 7
                                    radius: 3.5
                                    color: Theme.filledButton
                                }
                                Label {
                                    id: bulletText
                                    x: 20
                                    width: parent.width - 20
                                    wrapMode: Text.Wrap
                                    textFormat: Text.PlainText
                                    lineHeight: 1.15
                                    text: bullet.modelData
                                }
                            }
                        }
                    }
                }
            }
            Label {
                objectName: "legalFooter"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                color: Theme.onSurfaceDim
                textFormat: Text.PlainText
                text: legal.footer
            }
        }
    }
}

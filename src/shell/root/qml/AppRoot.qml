// The application view: theme background, the D-pad navigation root with the
// key map and the root state's back handler, and the root navigator (its
// first page and the routes over it). It builds again when the language
// changes, so that every text is built in the new language.
import QtQuick
import VindrelStyle
import Vindrel.Platform
import Vindrel.Shell.Kit
import Vindrel.Shell.Root

Item {
    id: app
    required property AppRootState rootState

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    DpadNavigationRoot {
        id: dpad
        objectName: "dpadRoot"
        anchors.fill: parent
        keyMap: KeyMap.bindings
        backHandler: function() { return app.rootState.onBack() }

        Loader {
            id: content
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: castBar.top
            focus: true
            sourceComponent: appContent
            property bool english: Tr.englishActive
            onEnglishChanged: {
                active = false
                active = true
            }
        }

        // The cast bar under the content while media is cast; the content
        // gives up the height the bar takes.
        Loader {
            id: castBar
            objectName: "castBarLoader"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: item && item.visible ? item.implicitHeight : 0
            active: app.rootState.castBarSource.toString().length > 0
            Component.onCompleted: {
                if (active)
                    setSource(app.rootState.castBarSource, {navigator: app.rootState.navigator})
            }
        }
    }

    // The transient message over everything (sent messages, thanks).
    Rectangle {
        objectName: "transientMessage"
        visible: TransientMessage.text.length > 0
        z: 1000
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(messageText.implicitWidth + 40, parent.width - 32)
        height: messageText.implicitHeight + 24
        radius: 12
        color: Theme.surface
        border.width: 1
        border.color: Theme.cardOutline
        Text {
            id: messageText
            objectName: "transientMessageText"
            anchors.centerIn: parent
            width: parent.width - 40
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Theme.onSurface
            text: TransientMessage.text
        }
    }

    Component {
        id: appContent
        FocusScope {
            id: navigatorView
            anchors.fill: parent
            focus: true

            // The focus goes to the top route, or to the first page when none
            // is left, whichever route went away: back to the control that
            // held it there (the one that opened the route above) while that
            // control is still shown, else to the page's own choice.
            function focusTop() {
                const depth = app.rootState.navigator.depth
                const top = depth > 0 ? routes.itemAt(depth - 1) : rootHost
                if (!top)
                    return
                const kept = top.lastFocused
                if (kept && kept.visible && kept.enabled && navigatorView.holds(top, kept))
                    kept.forceActiveFocus()
                else
                    top.forceActiveFocus()
            }
            function holds(level, item) {
                for (let p = item; p; p = p.parent)
                    if (p === level)
                        return true
                return false
            }
            // The level (first page or route) that holds the item, or null.
            function levelOf(item) {
                for (let p = item; p; p = p.parent) {
                    if (p === rootHost)
                        return rootHost
                    if (p.parent && p.parent === navigatorView && p !== rootHost && p.lastFocused !== undefined)
                        return p
                }
                return null
            }
            Connections {
                target: app.rootState.navigator
                function onDepthChanged() { Qt.callLater(navigatorView.focusTop) }
            }
            Connections {
                target: navigatorView.Window.window
                function onActiveFocusItemChanged() {
                    const item = navigatorView.Window.activeFocusItem
                    if (!item || !item.activeFocusOnTab)
                        return
                    const level = navigatorView.levelOf(item)
                    if (level)
                        level.lastFocused = item
                }
            }

            RootHost {
                id: rootHost
                objectName: "rootHost"
                anchors.fill: parent
                rootState: app.rootState
                // The control that last held the focus on this level.
                property Item lastFocused: null
                visible: app.rootState.navigator.coveringIndex < 0
                focus: app.rootState.navigator.depth === 0
            }

            Repeater {
                id: routes
                model: app.rootState.navigator
                delegate: FocusScope {
                    id: route
                    required property int index
                    required property url source
                    required property var routeProperties
                    required property int routeId
                    property bool dpadScope: true
                    property Item lastFocused: null
                    width: navigatorView.width
                    height: navigatorView.height
                    z: index + 1
                    visible: index >= app.rootState.navigator.coveringIndex
                    focus: index === app.rootState.navigator.depth - 1

                    Loader {
                        id: loader
                        anchors.fill: parent
                        focus: true
                        onLoaded: item.focus = true
                        Component.onCompleted: {
                            const props = Object.assign({}, route.routeProperties)
                            props.navigator = app.rootState.navigator
                            props.routeId = route.routeId
                            // A page that replaces another enters without the transition.
                            const still = props.withoutTransition === true
                            delete props.withoutTransition
                            setSource(route.source, props)
                            if (!still)
                                entering.start()
                        }
                    }
                    FadeScaleTransition {
                        id: entering
                        target: loader
                    }
                }
            }
        }
    }
}

// The provider selector's menu: one row per saved provider (the active one
// checked), a divider, "Añadir proveedor" and "Gestionar proveedores". It
// closes with the chosen value; back or a click outside close it without one.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

FocusScope {
    id: menu
    objectName: "providerMenu"
    focus: true
    property var navigator
    property int routeId
    property PageHandle page
    property rect anchorRect
    // The home screen's menu list (roles value, name, icon, selected, divider).
    property var entries

    function choose(value) { if (page) page.close(value) }

    // The entry that holds the focus when the menu opens (the active
    // provider) may lie below the box once the list is laid out: the
    // navigation root scrolls it into view.
    function keepFocusInView() {
        const focused = menu.Window.activeFocusItem
        if (!focused)
            return
        for (let p = menu.parent; p; p = p.parent) {
            if (typeof p.scrollIntoView === "function") {
                p.scrollIntoView(focused)
                return
            }
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: if (menu.page) menu.page.close(null)
    }

    Rectangle {
        id: box
        width: Math.max(300, Math.min(menu.anchorRect.width, 420))
        // Many providers make the list taller than the window: it scrolls
        // inside the box, and the focused entry is scrolled into view.
        height: Math.min(list.implicitHeight + 16, Math.max(0, menu.height - 16))
        x: Math.max(8, Math.min(menu.anchorRect.x + menu.anchorRect.width - width, menu.width - width - 8))
        y: Math.min(menu.anchorRect.y + menu.anchorRect.height + 8, Math.max(8, menu.height - height - 8))
        radius: 16
        color: Theme.menuSurface
        border.width: 1
        border.color: Theme.divider

        Flickable {
            id: scroller
            objectName: "providerMenuList"
            x: 8
            y: 8
            width: parent.width - 16
            height: parent.height - 16
            contentWidth: width
            contentHeight: list.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            onHeightChanged: menu.keepFocusInView()

            Column {
                id: list
                width: scroller.width
                onImplicitHeightChanged: menu.keepFocusInView()
                Repeater {
                    model: menu.entries
                    delegate: Loader {
                        id: row
                        required property int index
                        required property string value
                        required property string name
                        required property string icon
                        required property bool selected
                        required property bool divider
                        width: list.width
                        sourceComponent: divider ? dividerLine : entry
                        focus: selected || (index === 0 && menu.entries.find("selected", true) < 0)
                        Component {
                            id: dividerLine
                            Item {
                                height: 9
                                Rectangle {
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width
                                    height: 1
                                    color: Theme.divider
                                }
                            }
                        }
                        Component {
                            id: entry
                            // The entry takes the focus; its row's frame follows it.
                            Item {
                                id: entryItem
                                objectName: "menuEntry_" + row.value
                                height: 48
                                activeFocusOnTab: true
                                focus: true
                                function activate() { menu.choose(row.value) }
                                TapHandler {
                                    onTapped: {
                                        entryItem.forceActiveFocus(Qt.MouseFocusReason)
                                        entryItem.activate()
                                    }
                                }
                                FocusableTile {
                                    objectName: "menuEntryTile"
                                    anchors.fill: parent
                                    radius: 12
                                    useAncestorFocus: true
                                    Row {
                                        anchors.verticalCenter: parent.verticalCenter
                                        x: 12
                                        width: parent.width - 24
                                        spacing: 12
                                        Icon {
                                            width: 22
                                            height: 22
                                            name: row.icon
                                            color: Theme.onSurfaceDim
                                        }
                                        Label {
                                            width: parent.width - 22 - 24 - 2 * parent.spacing
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: row.name
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                        }
                                        Icon {
                                            width: 22
                                            height: 22
                                            visible: row.selected
                                            name: "check"
                                            color: Theme.filledButton
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}

// The focus highlight around a control: a 3 px white border (and, on cards, a
// slight growth) while the control has the focus in keyboard mode or the
// mouse is over it. Used on its own it is the focusable control itself.
import QtQuick
import VindrelStyle
import Vindrel.Platform

Item {
    id: frame

    property bool focused: activeFocus
    property real radius: 12
    property color idleBorderColor: "transparent"
    property bool scaleOnFocus: true
    property bool activateOnTap: true
    default property alias content: holder.data

    readonly property bool hovered: hover.hovered
    readonly property bool highlighted: (focused && FocusHighlight.keyboardMode) || hovered

    // Select key, Enter, space, or a tap.
    signal activated()
    function activate() { activated() }

    implicitWidth: holder.children.length > 0 ? holder.children[0].implicitWidth : 0
    implicitHeight: holder.children.length > 0 ? holder.children[0].implicitHeight : 0

    scale: highlighted && scaleOnFocus ? Theme.focusScale : 1.0
    Behavior on scale {
        NumberAnimation { duration: Theme.focusAnimationMs; easing.type: Easing.OutCubic }
    }

    Item {
        id: holder
        anchors.fill: parent
    }

    Rectangle {
        id: border
        objectName: "focusBorder"
        anchors.fill: parent
        radius: frame.radius
        color: "transparent"
        border.width: frame.highlighted ? Theme.focusBorderWidth : 1
        border.color: frame.highlighted ? Theme.focusBorder : frame.idleBorderColor
        Behavior on border.width { NumberAnimation { duration: Theme.focusAnimationMs } }
        Behavior on border.color { ColorAnimation { duration: Theme.focusAnimationMs } }
    }

    HoverHandler { id: hover }
    TapHandler {
        enabled: frame.activateOnTap
        onTapped: {
            if (frame.activeFocusOnTab)
                frame.forceActiveFocus(Qt.MouseFocusReason)
            frame.activate()
        }
    }
}

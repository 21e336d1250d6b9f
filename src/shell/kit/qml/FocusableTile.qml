// A list row with the focus frame: the frame follows the focus of anything
// inside (the row's own control), never takes the focus itself, and does not
// grow. With useAncestorFocus it follows the enclosing item's focus instead.
import QtQuick

FocusScope {
    id: tile

    property real radius: 12
    property bool useAncestorFocus: false
    default property alias content: frame.content
    readonly property bool tileFocused: useAncestorFocus ? (parent !== null && parent.activeFocus) : activeFocus
    readonly property bool hovered: frame.hovered
    readonly property bool highlighted: frame.highlighted

    activeFocusOnTab: false
    implicitWidth: frame.implicitWidth
    implicitHeight: frame.implicitHeight

    FocusFrame {
        id: frame
        anchors.fill: parent
        focused: tile.tileFocused
        radius: tile.radius
        idleBorderColor: "transparent"
        scaleOnFocus: false
        activateOnTap: false
    }
}

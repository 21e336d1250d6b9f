// The favorite mark of a channel row.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

Icon {
    id: star
    property real size: 23
    width: size
    height: size
    name: "starFilled"
    color: Theme.warning
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: Tr.t("Favorito")
}

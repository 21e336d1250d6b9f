// An app bar.
import QtQuick
import QtQuick.Templates as T
import VindrelStyle

T.ToolBar {
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    background: Rectangle { implicitHeight: 64; color: Theme.appBar }
}

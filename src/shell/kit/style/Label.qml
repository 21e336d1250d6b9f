import QtQuick
import QtQuick.Templates as T
import VindrelStyle

T.Label {
    color: Theme.onSurface
    linkColor: Theme.primary
    font.pixelSize: 16
    // Texts from outside are never read as markup.
    textFormat: Text.PlainText
}

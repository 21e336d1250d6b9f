// A catalog section opened from the home screen (live, movies, series or
// favorites). The section's own browsing is not here yet: the page shows its
// title and goes back.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell

FocusScope {
    id: root
    objectName: "sectionPage"
    focus: true
    property var navigator
    property int routeId
    property PageHandle page
    property string title
    property string contentType

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
    PageBar {
        id: bar
        width: parent.width
        title: root.title
        focus: true
        onBackRequested: if (root.page) root.page.close(null)
    }
}

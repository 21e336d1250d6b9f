// An image of the catalog through the poster cache, decoded at the given
// width off the UI thread; the placeholder while it loads, when it has no
// address, and for addresses that failed for good (without asking again).
// A grid's tiles show a light image shape; a single poster (a card, the
// series header, the details dialog) shows the film icon instead.
import QtQuick
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Screens

Item {
    id: root
    property string address
    property int decodeWidth: 480
    property bool contain: false
    property bool filmPlaceholder: false
    readonly property bool remembered: FailedImageUrls.revision >= 0 && address.length > 0
                                       && FailedImageUrls.contains(address)
    readonly property bool usable: address.length > 0 && !remembered

    Image {
        id: image
        anchors.fill: parent
        visible: status === Image.Ready
        asynchronous: true
        cache: false
        fillMode: root.contain ? Image.PreserveAspectFit : Image.PreserveAspectCrop
        sourceSize.width: root.decodeWidth
        source: root.usable ? "image://poster/" + root.address : ""
    }
    Icon {
        objectName: "filmPlaceholder"
        anchors.centerIn: parent
        visible: root.filmPlaceholder && image.status !== Image.Ready
        width: Math.min(48, parent.width * 0.4)
        height: width
        name: "film"
        color: Theme.onSurfaceDim
        opacity: 0.6
    }
    // Plain shapes, not a painted icon: a scrolling grid builds many of these.
    Rectangle {
        objectName: "imagePlaceholder"
        anchors.centerIn: parent
        visible: !root.filmPlaceholder && image.status !== Image.Ready
        width: Math.min(40, parent.width * 0.4)
        height: width * 0.8
        radius: 4
        color: "transparent"
        border.width: 2
        border.color: Theme.onSurfaceDim
        opacity: 0.5
        Rectangle {
            x: parent.width * 0.6
            y: parent.height * 0.22
            width: parent.width * 0.16
            height: width
            radius: width / 2
            color: Theme.onSurfaceDim
        }
    }
}

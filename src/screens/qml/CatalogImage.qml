// An image of the catalog through the poster cache, decoded at the given
// width off the UI thread; the placeholder while it loads, when it has no
// address, and for addresses that failed for good (without asking again).
import QtQuick
import VindrelStyle
import Vindrel.Screens

Item {
    id: root
    property string address
    property int decodeWidth: 480
    property bool contain: false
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
    AppIcon {
        objectName: "imagePlaceholder"
        anchors.centerIn: parent
        visible: image.status !== Image.Ready
        width: Math.min(40, parent.width * 0.4)
        height: width
        name: "image"
        color: Theme.onSurfaceDim
        opacity: 0.5
    }
}

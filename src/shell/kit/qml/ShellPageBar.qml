// A shell page's app bar: the back button and the centred title.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

FocusScope {
    id: bar
    property string title
    signal backRequested()

    implicitHeight: 64
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        color: Theme.appBar
    }
    FocusFrame {
        id: back
        objectName: "pageBackButton"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: 22
        scaleOnFocus: false
        activeFocusOnTab: true
        onActivated: bar.backRequested()
        Accessible.name: Tr.t("Volver")
        ShellIcon {
            anchors.centerIn: parent
            width: 22
            height: 22
            name: "back"
        }
    }
    Label {
        objectName: "pageTitle"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * (back.x + back.width + 12))
        text: bar.title
        font.pixelSize: 20
        font.bold: true
        elide: Text.ElideRight
    }
}

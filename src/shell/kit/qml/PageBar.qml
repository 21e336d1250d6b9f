// A page's app bar: the back button ("Volver") and the centred title.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

FocusScope {
    id: bar
    property string title
    signal backRequested()
    function focusBack() { back.forceActiveFocus() }
    // Where Down from the back button goes, when the page names it.
    property Item belowBack: null
    // The names tests and pages find the back button and the title by.
    property string backName: "backButton"
    property string titleName: ""

    implicitHeight: 64
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        color: Theme.appBar
    }

    FocusFrame {
        id: back
        objectName: bar.backName
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: 44
        radius: 22
        scaleOnFocus: false
        activeFocusOnTab: true
        focus: true
        onActivated: bar.backRequested()
        Keys.onDownPressed: (event) => {
            event.accepted = bar.belowBack !== null && bar.belowBack.visible
            if (event.accepted)
                bar.belowBack.forceActiveFocus(Qt.TabFocusReason)
        }
        Accessible.name: Tr.t("Volver")
        ToolTip.visible: hovered
        ToolTip.text: Tr.t("Volver")
        Icon {
            anchors.centerIn: parent
            width: 22
            height: 22
            name: "back"
        }
    }
    Label {
        objectName: bar.titleName
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width - 2 * (back.x + back.width + 12))
        text: bar.title
        textFormat: Text.PlainText
        font.pixelSize: 20
        font.bold: true
        elide: Text.ElideRight
    }
}

// The settings page, opened from the home screen: the settings card and the
// application's version.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Shell.Settings

FocusScope {
    id: settingsPage
    objectName: "settingsPage"
    property var navigator
    property int routeId
    property PageHandle page: null
    property SettingsServices services
    property bool dpadScope: true

    function close() {
        if (settingsPage.page)
            settingsPage.page.close(null)
        else if (navigator)
            navigator.remove(routeId)
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
    PageBar {
        id: bar
        backName: "pageBackButton"
        titleName: "pageTitle"
        width: parent.width
        title: Tr.t("Ajustes")
        onBackRequested: settingsPage.close()
    }
    Flickable {
        id: flick
        anchors.fill: parent
        anchors.topMargin: bar.height
        contentHeight: column.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            y: 24
            width: Math.min(flick.width - 32, 720)
            x: (flick.width - width) / 2
            spacing: 16
            SettingsSection {
                objectName: "settingsSection"
                width: parent.width
                focus: true
                services: settingsPage.services
                compact: settingsPage.width < 600
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                color: Theme.onSurfaceDim
                font.pixelSize: 13
                textFormat: Text.PlainText
                text: "Vindrel Player " + settingsVersion.versionName
                SettingsModel { id: settingsVersion }
            }
        }
    }
}

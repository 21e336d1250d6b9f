// The open-source licences: the application's version and legal note, then
// one row per component built in; a row opens its licence text.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Shell.Settings

FocusScope {
    id: screen
    objectName: "licencesPage"
    property var navigator
    property int routeId
    property PageHandle page: null
    property bool dpadScope: true

    LicencesModel { id: licences }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }
    PageBar {
        id: bar
        backName: "pageBackButton"
        titleName: "pageTitle"
        width: parent.width
        title: Tr.t("Licencias de código abierto")
        onBackRequested: if (screen.page) screen.page.close(null)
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
            width: Math.min(flick.width - 32, 760)
            x: (flick.width - width) / 2
            spacing: 12

            Frame {
                width: parent.width
                padding: 24
                Column {
                    width: parent.width
                    spacing: 8
                    Label {
                        text: "Vindrel Player"
                        font.pixelSize: 24
                        font.bold: true
                    }
                    Label {
                        objectName: "licencesVersion"
                        textFormat: Text.PlainText
                        color: Theme.onSurfaceDim
                        text: licences.versionName
                    }
                    Label {
                        objectName: "licencesNote"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: licences.legalNote
                    }
                }
            }
            Frame {
                width: parent.width
                padding: 8
                focus: true
                Column {
                    width: parent.width
                    Repeater {
                        model: licences
                        delegate: FocusFrame {
                            id: licenceRow
                            required property int index
                            required property string name
                            required property string version
                            required property string licence
                            required property string licenceText
                            objectName: "licence_" + name
                            width: parent.width
                            height: 60
                            radius: 12
                            scaleOnFocus: false
                            activeFocusOnTab: true
                            focus: index === 0
                            Accessible.name: name
                            onActivated: screen.navigator.push("qrc:/Vindrel/Shell/Settings/LicenceTextPage.qml",
                                                               {title: name, text: licenceText})
                            Column {
                                x: 16
                                width: parent.width - 56
                                anchors.verticalCenter: parent.verticalCenter
                                Label {
                                    text: licenceRow.version.length > 0
                                          ? licenceRow.name + "  " + licenceRow.version : licenceRow.name
                                    textFormat: Text.PlainText
                                    font.bold: true
                                }
                                Label {
                                    text: licenceRow.licence
                                    textFormat: Text.PlainText
                                    color: Theme.onSurfaceDim
                                    font.pixelSize: 13
                                }
                            }
                            Icon {
                                anchors.right: parent.right
                                anchors.rightMargin: 16
                                anchors.verticalCenter: parent.verticalCenter
                                width: 20
                                height: 20
                                name: "chevron"
                                color: Theme.onSurfaceDim
                            }
                        }
                    }
                }
            }
        }
    }
}

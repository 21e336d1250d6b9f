// The connect overlay: a full-screen loading screen over whatever started a
// provider change, following the progress of the catalog being prepared. The
// back key cannot close it; the flow removes it when it ends.
import QtQuick
import Vindrel.Shell.Session

FocusScope {
    id: overlay
    objectName: "connectOverlay"
    property var navigator
    property int routeId
    property CatalogProgressNotifier notifier
    // The title it opened with; the notifier's follows what loads meanwhile.
    property string title
    property string subtitle
    property bool dpadScope: true

    opacity: 0
    Component.onCompleted: fadeIn.start()
    NumberAnimation {
        id: fadeIn
        target: overlay
        property: "opacity"
        from: 0
        to: 1
        duration: 200
    }

    // Takes the focus so that nothing below reacts to keys.
    focus: true
    Keys.onPressed: (event) => { event.accepted = event.key !== Qt.Key_Escape && event.key !== Qt.Key_Back }

    LoadingScreen {
        objectName: "connectLoadingScreen"
        anchors.fill: parent
        title: overlay.notifier ? overlay.notifier.title : overlay.title
        subtitle: overlay.subtitle
        message: overlay.notifier ? overlay.notifier.message : ""
        progress: overlay.notifier ? overlay.notifier.fraction : null
    }
}

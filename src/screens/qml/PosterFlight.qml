// The poster on its way between a tile and the series page's header (made by
// PosterFlights above every page). It starts on the rectangle it left and
// follows its destination as that moves (the page still growing into place,
// a list settling), so that it lands exactly on it.
import QtQuick
import VindrelStyle
import Vindrel.Screens

Item {
    id: flight
    objectName: "posterFlight"
    // In the scene, as the flight began.
    property rect fromRect
    property Item target: null
    property string address
    property real progress: 0
    readonly property bool flying: travel.running
    visible: flying
    enabled: false

    function start(from, to, image) {
        travel.stop()
        fromRect = from
        target = to
        address = image
        progress = 0
        place()
        travel.start()
    }
    function place() {
        if (!target) {
            if (travel.running) {
                travel.stop()
                PosterFlights.landed()
            }
            return
        }
        const to = target.mapToItem(null, 0, 0, target.width, target.height)
        const p = progress
        x = fromRect.x + (to.x - fromRect.x) * p
        y = fromRect.y + (to.y - fromRect.y) * p
        width = fromRect.width + (to.width - fromRect.width) * p
        height = fromRect.height + (to.height - fromRect.height) * p
    }
    onProgressChanged: place()

    NumberAnimation {
        id: travel
        target: flight
        property: "progress"
        from: 0
        to: 1
        duration: Theme.transitionMs
        easing.type: Easing.Bezier
        easing.bezierCurve: Theme.easeOutCubicBezier
        onFinished: {
            flight.place()
            PosterFlights.landed()
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.card
        clip: true
        CatalogImage {
            anchors.fill: parent
            address: flight.address
            decodeWidth: 480
            filmPlaceholder: true
        }
    }
}

// The page transition: the entering page fades in while it scales from 0.97
// to full size about its centre, along the ease-out cubic curve.
import QtQuick
import VindrelStyle

ParallelAnimation {
    id: transition
    property Item target

    NumberAnimation {
        target: transition.target
        property: "opacity"
        from: 0
        to: 1
        duration: Theme.transitionMs
        easing.type: Easing.Bezier
        easing.bezierCurve: Theme.easeOutCubicBezier
    }
    NumberAnimation {
        target: transition.target
        property: "scale"
        from: Theme.transitionStartScale
        to: 1
        duration: Theme.transitionMs
        easing.type: Easing.Bezier
        easing.bezierCurve: Theme.easeOutCubicBezier
    }
}

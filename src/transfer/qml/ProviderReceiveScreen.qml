// Receiving a provider from another device: the pairing code while waiting,
// the provider once it arrived, or the failure with "Reintentar". The logic
// lives in ProviderReceiveScreenModel.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Screens
import Vindrel.Transfer

FocusScope {
    id: root
    objectName: "providerReceiveScreen"
    focus: true
    property var navigator
    property int routeId
    property PageHandle page
    property bool dpadScope: true

    ProviderReceiveScreenModel {
        id: receiveState
        objectName: "providerReceiveModel"
        page: root.page
        onSaveFocusRequested: if (received.item) received.item.saveButton.forceActiveFocus()
    }
    Component.onCompleted: receiveState.start()

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    PageBar {
        id: bar
        width: parent.width
        title: Tr.t("Recibir de otro dispositivo")
        onBackRequested: receiveState.cancel()
    }

    Item {
        id: body
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: 24
        anchors.bottomMargin: 24
        width: Math.min(1080, root.width - 48)

        // The shown content enters fading in while growing from 0.94; the
        // content it replaces fades out.
        component Entrance: Item {
            id: holder
            property bool shown
            property string key
            visible: shown || leave.running
            anchors.fill: parent
            function play() {
                if (!shown)
                    return
                leave.stop()
                enter.restart()
            }
            onShownChanged: shown ? play() : leave.restart()
            onKeyChanged: play()
            ParallelAnimation {
                id: enter
                NumberAnimation { target: holder; property: "opacity"; from: 0; to: 1; duration: 320; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] }
                NumberAnimation { target: holder; property: "scale"; from: 0.94; to: 1; duration: 320; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] }
            }
            NumberAnimation {
                id: leave
                target: holder; property: "opacity"; to: 0; duration: 320
                easing.type: Easing.BezierSpline; easing.bezierCurve: [0.55, 0.055, 0.675, 0.19, 1, 1]
            }
        }

        Entrance {
            shown: receiveState.contentKey === "received"
            Loader {
                id: received
                anchors.centerIn: parent
                width: parent.width
                active: parent.shown
                sourceComponent: ReceivedProviderPanel {
                    providerName: receiveState.receivedName
                    kind: receiveState.receivedKind
                    onCancelRequested: receiveState.cancel()
                    onSaveRequested: receiveState.save()
                }
            }
        }
        Entrance {
            shown: receiveState.contentKey === "failed"
            Loader {
                id: failedLoader
                anchors.centerIn: parent
                width: parent.width
                active: parent.shown
                sourceComponent: ReceiveFailedPanel {
                    onRetryRequested: receiveState.retry()
                }
                onLoaded: item.retryButton.forceActiveFocus()
            }
        }
        Entrance {
            shown: receiveState.contentKey === "starting"
            BusyIndicator {
                objectName: "receiveStarting"
                anchors.centerIn: parent
                running: parent.shown
            }
        }
        Entrance {
            shown: receiveState.pairingLink !== "" && !receiveState.hasReceived && !receiveState.failed
            key: receiveState.pairingLink
            PairingQrPanel {
                anchors.fill: parent
                windowWidth: root.width
                link: receiveState.pairingLink
            }
        }
    }
}

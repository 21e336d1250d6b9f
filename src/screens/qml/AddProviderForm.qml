// The add-provider form: a label, the kind switch (Xtream Codes or M3U) and
// the fields of the chosen kind; "Conectar y cargar contenido" submits. The
// logic lives in AddProviderFormModel.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Screens

FocusScope {
    id: root
    objectName: "addProviderForm"
    focus: true
    property var navigator
    property int routeId
    property PageHandle page
    property ProviderManagerModel manager

    // Measured on the page's own width; the margins come out of the content.
    readonly property bool wide: form.isWideLayout(flick.width)

    AddProviderFormModel {
        id: form
        objectName: "addProviderFormModel"
        manager: root.manager
        page: root.page
    }

    // One focus handle per field and one for the submit button.
    FocusHandle { id: labelFocus; label: "labelFocus" }
    FocusHandle { id: serverFocus; label: "serverFocus" }
    FocusHandle { id: userFocus; label: "userFocus" }
    FocusHandle { id: passwordFocus; label: "passwordFocus" }
    FocusHandle { id: playlistFocus; label: "playlistFocus" }
    FocusHandle { id: guideFocus; label: "guideFocus" }
    FocusHandle { id: submitFocus; label: "submitFocus"; target: submitButton }

    function focusField(name) {
        const handles = {label: labelFocus, server: serverFocus, user: userFocus, password: passwordFocus,
                         playlist: playlistFocus, guide: guideFocus, submit: submitFocus}
        if (handles[name])
            handles[name].requestFocus()
    }
    // The on-screen keyboard's action key of a field: next, or done on the
    // last field of the kind, whose action key moves to the submit button.
    function actionKey(name) { return form.focusAfter(name) === "submit" ? Qt.EnterKeyDone : Qt.EnterKeyNext }
    // The submit button is disabled while a submission runs; when it ends
    // with a failure the focus comes back to it.
    property bool submitHeldFocus: false
    readonly property bool busy: form.busy
    onBusyChanged: if (!busy && submitHeldFocus) submitFocus.requestFocus()

    // After the first frame the label field holds the focus.
    Component.onCompleted: Qt.callLater(() => labelFocus.requestFocus())

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    PageBar {
        id: bar
        width: parent.width
        title: Tr.t("Añadir proveedor IPTV")
        belowBack: labelField
        onBackRequested: if (root.page) root.page.close(null)
    }

    // Within the window's safe area: the whole window on the desktops this
    // runs on, since Qt 6.4 reports no safe margins (SafeArea comes with Qt 6.9).
    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        // A drag on the form puts the on-screen keyboard away.
        onDragStarted: Qt.inputMethod.hide()

        Column {
            id: content
            width: Math.min(form.contentMaxWidth(root.wide), flick.width - 48)
            x: (flick.width - width) / 2
            y: 24
            spacing: 18

            Icon {
                objectName: "formLiveIcon"
                visible: !root.wide
                anchors.horizontalCenter: parent.horizontalCenter
                width: 56
                height: 56
                name: "live"
                color: Theme.filledButton
            }
            Label {
                objectName: "formTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 26
                font.bold: true
                text: Tr.t("Conecta tu proveedor IPTV")
            }
            Label {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: Theme.onSurfaceDim
                text: Tr.t("Introduce los datos de acceso que te dio tu proveedor. Son distintos de tu cuenta Vindrel.")
            }

            // Wide: label, switch and note on the left (4 parts), the kind's
            // fields on the right (6 parts). Narrow: one column.
            Item {
                id: body
                width: parent.width
                readonly property real leftWidth: root.wide ? (width - 33) * 0.4 : width
                readonly property real rightWidth: root.wide ? (width - 33) * 0.6 : width
                height: root.wide ? Math.max(leftColumn.implicitHeight, kindFields.implicitHeight)
                                  : leftColumn.implicitHeight + 18 + kindFields.implicitHeight + 18 + narrowNote.implicitHeight

                Column {
                    id: leftColumn
                    width: body.leftWidth
                    spacing: 18

                    FormField {
                        id: labelField
                        objectName: "labelField"
                        width: parent.width
                        focus: true
                        focusHandle: labelFocus
                        label: Tr.t("Etiqueta")
                        hint: Tr.t("Ej.: Casa o Deportes")
                        note: Tr.t("Nombre corto para reconocer este proveedor.")
                        icon: "label"
                        errorText: form.labelError
                        onTextChanged: form.label = text
                        enterKeyType: root.actionKey("label")
                        onAccepted: root.focusField(form.focusAfter("label"))
                    }

                    // Kind switch: exactly one segment is selected.
                    Row {
                        id: kindSwitch
                        width: parent.width
                        height: 48
                        Repeater {
                            id: kindRepeater
                            model: ProviderKinds.choices
                            delegate: FocusFrame {
                                id: segment
                                required property int index
                                required property bool xtream
                                required property string label
                                required property string iconName
                                objectName: xtream ? "kindXtream" : "kindM3u"
                                width: kindSwitch.width / 2
                                height: kindSwitch.height
                                radius: 24
                                scaleOnFocus: false
                                activeFocusOnTab: true
                                readonly property bool selected: form.isXtream === xtream
                                onActivated: form.isXtream = xtream
                                // In two columns the kind's fields lie on the right: Right from
                                // the switch's last segment goes to the first of them, not to
                                // whichever field lies level with the switch.
                                Keys.onRightPressed: (event) => {
                                    event.accepted = root.wide && segment.index === kindRepeater.count - 1
                                    if (event.accepted)
                                        root.focusField(form.focusAfter("label"))
                                }
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 24
                                    color: segment.selected ? Theme.segmentSelected : Theme.segment
                                    border.width: 1
                                    border.color: Theme.segmentSide
                                }
                                Row {
                                    anchors.centerIn: parent
                                    spacing: 8
                                    Icon {
                                        width: 20
                                        height: 20
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: segment.iconName
                                        color: segment.selected ? Theme.segmentSelectedText : Theme.segmentText
                                    }
                                    Label {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: segment.label
                                        font.bold: true
                                        color: segment.selected ? Theme.segmentSelectedText : Theme.segmentText
                                    }
                                }
                            }
                        }
                    }

                    ProviderPrivacyNote {
                        visible: root.wide
                        width: parent.width
                    }
                }

                Rectangle {
                    visible: root.wide
                    x: body.leftWidth + 16
                    width: 1
                    height: body.height
                    color: Theme.divider
                }

                Item {
                    id: kindFields
                    x: root.wide ? body.leftWidth + 33 : 0
                    y: root.wide ? 0 : leftColumn.implicitHeight + 18
                    width: body.rightWidth
                    implicitHeight: form.isXtream ? xtreamColumn.implicitHeight : m3uColumn.implicitHeight
                    height: implicitHeight

                    Column {
                        id: xtreamColumn
                        visible: form.isXtream
                        width: parent.width
                        spacing: 18
                        FormField {
                            id: serverField
                            objectName: "serverField"
                            focusHandle: serverFocus
                            width: parent.width
                            label: Tr.t("URL del servidor")
                            hint: Tr.t("http://servidor:puerto")
                            icon: "globe"
                            inputHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                            errorText: form.serverError
                            onTextChanged: form.server = text
                            enterKeyType: root.actionKey("server")
                        onAccepted: root.focusField(form.focusAfter("server"))
                        }
                        FormField {
                            id: userField
                            objectName: "userField"
                            focusHandle: userFocus
                            width: parent.width
                            label: Tr.t("Usuario")
                            icon: "person"
                            inputHints: Qt.ImhNoAutoUppercase
                            errorText: form.userError
                            onTextChanged: form.user = text
                            enterKeyType: root.actionKey("user")
                        onAccepted: root.focusField(form.focusAfter("user"))
                        }
                        FormField {
                            id: passwordField
                            objectName: "passwordField"
                            focusHandle: passwordFocus
                            width: parent.width
                            label: Tr.t("Contraseña")
                            icon: "lock"
                            password: true
                            obscured: form.obscurePassword
                            inputHints: Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                            errorText: form.passwordError
                            onTextChanged: form.password = text
                            onToggleObscured: form.obscurePassword = !form.obscurePassword
                            enterKeyType: root.actionKey("password")
                        onAccepted: root.focusField(form.focusAfter("password"))
                        }
                    }
                    Column {
                        id: m3uColumn
                        visible: !form.isXtream
                        width: parent.width
                        spacing: 18
                        FormField {
                            id: playlistField
                            objectName: "playlistField"
                            focusHandle: playlistFocus
                            width: parent.width
                            label: Tr.t("URL de la lista M3U")
                            hint: Tr.t("https://servidor/playlist.m3u")
                            icon: "link"
                            inputHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                            errorText: form.playlistError
                            onTextChanged: form.playlist = text
                            enterKeyType: root.actionKey("playlist")
                        onAccepted: root.focusField(form.focusAfter("playlist"))
                        }
                        FormField {
                            id: guideField
                            objectName: "guideField"
                            focusHandle: guideFocus
                            width: parent.width
                            label: Tr.t("URL XMLTV (opcional)")
                            icon: "clock"
                            inputHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                            onTextChanged: form.guide = text
                            enterKeyType: root.actionKey("guide")
                        onAccepted: root.focusField(form.focusAfter("guide"))
                        }
                    }
                }

                ProviderPrivacyNote {
                    id: narrowNote
                    visible: !root.wide
                    y: kindFields.y + kindFields.height + 18
                    width: parent.width
                }
            }

            Label {
                objectName: "formErrorText"
                visible: form.errorText.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Theme.formErrorText
                text: form.errorText
            }

            Button {
                id: submitButton
                objectName: "submitButton"
                width: parent.width
                height: Math.max(52, implicitHeight)
                activeFocusOnTab: true
                enabled: !form.busy
                onClicked: {
                    root.submitHeldFocus = activeFocus
                    form.submit()
                }
                contentItem: Item {
                    implicitHeight: 28
                    Row {
                        anchors.centerIn: parent
                        spacing: 10
                        Label {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Tr.t("Conectar y cargar contenido")
                            font.bold: true
                            color: Theme.filledButtonText
                        }
                        Item {
                            width: 22
                            height: 22
                            anchors.verticalCenter: parent.verticalCenter
                            Icon {
                                anchors.fill: parent
                                visible: !form.busy
                                name: "arrowForward"
                                color: Theme.filledButtonText
                            }
                            BusyIndicator {
                                anchors.fill: parent
                                visible: form.busy
                                running: visible
                            }
                        }
                    }
                }
            }
        }
    }
}

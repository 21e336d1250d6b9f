// The note that provider details stay on this device.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit

Rectangle {
    id: note
    implicitHeight: row.implicitHeight + 28
    radius: 14
    color: "transparent"
    border.width: 1
    border.color: Theme.divider

    Row {
        id: row
        x: 16
        y: 14
        width: parent.width - 32
        spacing: 12
        Icon {
            id: lock
            width: 20
            height: 20
            name: "lock"
            color: Theme.onSurfaceDim
        }
        Label {
            width: row.width - lock.width - row.spacing
            wrapMode: Text.Wrap
            color: Theme.onSurfaceDim
            font.pixelSize: 14
            text: Tr.t("No guardamos ninguno de los datos de tus proveedores en nuestros servidores.")
        }
    }
}

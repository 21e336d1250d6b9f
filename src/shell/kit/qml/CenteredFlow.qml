// Lays its visible children out in rows that wrap when they do not fit,
// each row centred. Children call relayout() when their size or visibility
// changes.
import QtQuick

Item {
    id: flow
    property real spacing: 12
    property real contentHeight: 0
    implicitHeight: contentHeight

    function relayout() {
        const rows = []
        let row = [], rowWidth = 0
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (!child.visible)
                continue
            const w = Math.min(child.implicitWidth, width)
            if (row.length > 0 && rowWidth + spacing + w > width) {
                rows.push({items: row, width: rowWidth})
                row = []
                rowWidth = 0
            }
            rowWidth += (row.length > 0 ? spacing : 0) + w
            row.push(child)
        }
        if (row.length > 0)
            rows.push({items: row, width: rowWidth})
        let y = 0
        for (const r of rows) {
            let x = (width - r.width) / 2
            let h = 0
            for (const child of r.items) {
                child.width = Math.min(child.implicitWidth, width)
                child.x = x
                child.y = y
                x += child.width + spacing
                h = Math.max(h, child.height)
            }
            y += h + spacing
        }
        contentHeight = rows.length > 0 ? y - spacing : 0
    }
    onWidthChanged: relayout()
    onChildrenChanged: Qt.callLater(relayout)
    Component.onCompleted: relayout()
}

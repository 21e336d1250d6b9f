// The line icons of the transfer screens, on a 24 x 24 grid.
import QtQuick

Canvas {
    id: icon
    property string name
    property color color: "white"
    property real lineWidth: 2

    implicitWidth: 24
    implicitHeight: 24
    antialiasing: true

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    function line(ctx, pts) {
        ctx.beginPath()
        ctx.moveTo(pts[0], pts[1])
        for (let i = 2; i < pts.length; i += 2)
            ctx.lineTo(pts[i], pts[i + 1])
        ctx.stroke()
    }
    function arc(ctx, x, y, r, from, to) {
        ctx.beginPath()
        ctx.arc(x, y, r, from, to)
        ctx.stroke()
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.scale(width / 24, height / 24)
        ctx.strokeStyle = icon.color
        ctx.fillStyle = icon.color
        ctx.lineWidth = icon.lineWidth
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        const up = -Math.PI / 2
        switch (icon.name) {
        case "wifi":
        case "wifiOff":
            arc(ctx, 12, 20, 15, up - 0.75, up + 0.75)
            arc(ctx, 12, 20, 10, up - 0.75, up + 0.75)
            arc(ctx, 12, 20, 5, up - 0.75, up + 0.75)
            ctx.beginPath(); ctx.arc(12, 19, 1.3, 0, Math.PI * 2); ctx.fill()
            if (icon.name === "wifiOff") line(ctx, [4, 4, 20, 20])
            break
        case "help":
            arc(ctx, 12, 12, 9, 0, Math.PI * 2)
            arc(ctx, 12, 9.5, 2.6, Math.PI, Math.PI * 2.4)
            line(ctx, [12, 12.2, 12, 13.6])
            ctx.beginPath(); ctx.arc(12, 17, 1.1, 0, Math.PI * 2); ctx.fill()
            break
        case "verified":
            line(ctx, [12, 3, 19, 6, 19, 11, 18.5, 14, 16, 17.5, 12, 21, 8, 17.5, 5.5, 14, 5, 11, 5, 6, 12, 3])
            line(ctx, [8.5, 12, 11, 14.5, 15.5, 9.5])
            break
        case "devices":
            line(ctx, [3, 16, 3, 6, 16, 6])
            line(ctx, [1.5, 18, 14, 18])
            ctx.strokeRect(17, 9, 5.5, 10)
            break
        case "send":
            line(ctx, [3, 20, 21, 12, 3, 4, 5.5, 12, 3, 20])
            line(ctx, [5.5, 12, 13, 12])
            break
        }
    }
}

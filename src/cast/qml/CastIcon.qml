// The line icons of the cast bar and the picker, drawn on a 24 x 24 grid and
// scaled to the item's size.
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
    // A screen with the corner waves of a cast.
    function screen(ctx, connected) {
        line(ctx, [3, 8, 3, 5, 21, 5, 21, 19, 14, 19])
        arc(ctx, 3, 19, 3, -Math.PI / 2, 0)
        arc(ctx, 3, 19, 7, -Math.PI / 2, 0)
        arc(ctx, 3, 19, 11, -Math.PI / 2, 0)
        if (connected) {
            ctx.fillRect(7, 8, 11, 8)
        }
    }
    function waves(ctx, crossed) {
        arc(ctx, 12, 19, 4, -Math.PI * 0.8, -Math.PI * 0.2)
        arc(ctx, 12, 19, 9, -Math.PI * 0.8, -Math.PI * 0.2)
        arc(ctx, 12, 19, 14, -Math.PI * 0.8, -Math.PI * 0.2)
        ctx.beginPath()
        ctx.arc(12, 19, 1.5, 0, Math.PI * 2)
        ctx.fill()
        if (crossed)
            line(ctx, [4, 4, 20, 20])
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
        switch (icon.name) {
        case "cast": screen(ctx, false); break
        case "castConnected": screen(ctx, true); break
        case "play":
            ctx.beginPath(); ctx.moveTo(7, 4); ctx.lineTo(19, 12); ctx.lineTo(7, 20)
            ctx.closePath(); ctx.fill(); break
        case "pause": ctx.fillRect(6, 5, 4, 14); ctx.fillRect(14, 5, 4, 14); break
        case "stop": ctx.fillRect(6, 6, 12, 12); break
        case "close": line(ctx, [6, 6, 18, 18]); line(ctx, [18, 6, 6, 18]); break
        case "chevron": line(ctx, [9, 5, 16, 12, 9, 19]); break
        case "wifiSearch": waves(ctx, false); break
        case "wifiOff": waves(ctx, true); break
        }
    }
}

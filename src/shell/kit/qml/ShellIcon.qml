// A small line icon of the shell's pages, drawn on a 24 x 24 grid and scaled
// to the item's size.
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
    function circle(ctx, x, y, r, fill) {
        ctx.beginPath()
        ctx.arc(x, y, r, 0, Math.PI * 2)
        if (fill) ctx.fill(); else ctx.stroke()
    }
    function star(ctx, fill) {
        ctx.beginPath()
        for (let i = 0; i < 10; ++i) {
            const r = i % 2 === 0 ? 9.5 : 4.2
            const a = -Math.PI / 2 + i * Math.PI / 5
            const x = 12 + r * Math.cos(a), y = 12.8 + r * Math.sin(a)
            if (i === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y)
        }
        ctx.closePath()
        if (fill) ctx.fill(); else ctx.stroke()
    }

    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        const s = Math.min(width, height) / 24
        ctx.translate((width - 24 * s) / 2, (height - 24 * s) / 2)
        ctx.scale(s, s)
        ctx.strokeStyle = icon.color
        ctx.fillStyle = icon.color
        ctx.lineWidth = icon.lineWidth
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        switch (icon.name) {
        case "systemUpdate":
            ctx.beginPath(); ctx.arc(12, 12, 8, -Math.PI * 0.1, Math.PI * 1.6); ctx.stroke()
            line(ctx, [20, 4, 20, 9, 15, 9])
            line(ctx, [12, 8, 12, 13, 15, 15])
            break
        case "update":
            ctx.beginPath(); ctx.arc(12, 12, 7.5, -Math.PI * 0.35, Math.PI * 1.45); ctx.stroke()
            line(ctx, [15.5, 3.5, 16.6, 5.4, 14.5, 6.9])
            break
        case "newRelease":
            star(ctx, false)
            break
        case "language":
            circle(ctx, 12, 12, 9, false)
            line(ctx, [3, 12, 21, 12])
            ctx.beginPath(); ctx.ellipse(8, 3, 8, 18); ctx.stroke()
            break
        case "support":
            ctx.beginPath(); ctx.arc(12, 12, 7.5, Math.PI, 0); ctx.stroke()
            line(ctx, [4.5, 12, 4.5, 16]); line(ctx, [19.5, 12, 19.5, 16])
            line(ctx, [19.5, 16, 19.5, 18, 14, 20])
            circle(ctx, 13, 20, 1.2, true)
            break
        case "review":
            line(ctx, [4, 4, 20, 4, 20, 16, 9, 16, 4, 20, 4, 4])
            line(ctx, [8, 10, 16, 10])
            break
        case "privacy":
            line(ctx, [12, 3, 19, 6, 19, 12])
            line(ctx, [12, 3, 5, 6, 5, 12])
            ctx.beginPath(); ctx.moveTo(5, 12); ctx.quadraticCurveTo(6, 18, 12, 21); ctx.quadraticCurveTo(18, 18, 19, 12); ctx.stroke()
            line(ctx, [9, 12, 11, 14, 15, 10])
            break
        case "gavel":
            line(ctx, [8, 5, 14, 11]); line(ctx, [11, 2, 17, 8])
            line(ctx, [9.5, 3.5, 15.5, 9.5])
            line(ctx, [12.5, 9.5, 5, 17])
            line(ctx, [4, 21, 14, 21])
            break
        case "code":
            line(ctx, [8, 7, 3, 12, 8, 17]); line(ctx, [16, 7, 21, 12, 16, 17]); line(ctx, [14, 5, 10, 19])
            break
        case "settings":
            circle(ctx, 12, 12, 3.2, false)
            for (let i = 0; i < 8; ++i) {
                const a = i * Math.PI / 4
                line(ctx, [12 + 6 * Math.cos(a), 12 + 6 * Math.sin(a), 12 + 9 * Math.cos(a), 12 + 9 * Math.sin(a)])
            }
            circle(ctx, 12, 12, 6, false)
            break
        case "chevron":
            line(ctx, [9, 6, 15, 12, 9, 18])
            break
        case "back":
            line(ctx, [11, 5, 4, 12, 11, 19]); line(ctx, [4, 12, 20, 12])
            break
        case "radioOn":
            circle(ctx, 12, 12, 8.5, false)
            circle(ctx, 12, 12, 4.5, true)
            break
        case "radioOff":
            circle(ctx, 12, 12, 8.5, false)
            break
        case "star":
            star(ctx, true)
            break
        case "starOutline":
            star(ctx, false)
            break
        case "send":
            line(ctx, [3, 11, 21, 3, 14, 21, 11, 13, 3, 11]); line(ctx, [11, 13, 21, 3])
            break
        case "note":
            line(ctx, [5, 3, 15, 3, 19, 7, 19, 21, 5, 21, 5, 3]); line(ctx, [8, 11, 16, 11]); line(ctx, [8, 15, 16, 15])
            break
        }
    }
}

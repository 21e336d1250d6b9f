// The player's line icons, drawn on a 24 x 24 grid and scaled to the item.
import QtQuick

Canvas {
    id: icon
    property string name
    property color color: "white"

    implicitWidth: 24
    implicitHeight: 24
    antialiasing: true
    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    function poly(ctx, pts, fill) {
        ctx.beginPath()
        ctx.moveTo(pts[0], pts[1])
        for (let i = 2; i < pts.length; i += 2)
            ctx.lineTo(pts[i], pts[i + 1])
        if (fill) { ctx.closePath(); ctx.fill() } else ctx.stroke()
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
        ctx.lineWidth = 2
        ctx.lineCap = "round"
        ctx.lineJoin = "round"
        switch (icon.name) {
        case "play": poly(ctx, [7, 4, 20, 12, 7, 20], true); break
        case "pause": ctx.fillRect(6, 4, 4, 16); ctx.fillRect(14, 4, 4, 16); break
        case "next": poly(ctx, [5, 5, 15, 12, 5, 19], true); ctx.fillRect(16, 5, 3, 14); break
        case "starOutline": star(ctx, false); break
        case "star": star(ctx, true); break
        case "tracks":
            ctx.strokeRect(3, 5, 18, 14)
            poly(ctx, [6, 11, 10, 11]); poly(ctx, [12, 11, 18, 11])
            poly(ctx, [6, 15, 14, 15]); poly(ctx, [16, 15, 18, 15])
            break
        case "aspect":
            ctx.strokeRect(3, 5, 18, 14)
            poly(ctx, [7, 12, 7, 9, 10, 9]); poly(ctx, [17, 12, 17, 15, 14, 15])
            break
        case "fullScreen":
            poly(ctx, [4, 9, 4, 4, 9, 4]); poly(ctx, [15, 4, 20, 4, 20, 9])
            poly(ctx, [20, 15, 20, 20, 15, 20]); poly(ctx, [9, 20, 4, 20, 4, 15])
            break
        case "exitFullScreen":
            poly(ctx, [4, 9, 9, 9, 9, 4]); poly(ctx, [15, 4, 15, 9, 20, 9])
            poly(ctx, [20, 15, 15, 15, 15, 20]); poly(ctx, [9, 20, 9, 15, 4, 15])
            break
        case "back": poly(ctx, [11, 5, 4, 12, 11, 19]); poly(ctx, [4, 12, 20, 12]); break
        case "schedule":
            ctx.beginPath(); ctx.arc(12, 12, 9, 0, Math.PI * 2); ctx.stroke()
            poly(ctx, [12, 7, 12, 12, 16, 14])
            break
        case "audio":
            poly(ctx, [4, 9, 8, 9, 13, 5, 13, 19, 8, 15, 4, 15], true)
            ctx.beginPath(); ctx.arc(13, 12, 5, -Math.PI / 3, Math.PI / 3); ctx.stroke()
            break
        case "caption":
            ctx.strokeRect(3, 5, 18, 14)
            poly(ctx, [10, 10, 7, 10, 7, 14, 10, 14]); poly(ctx, [17, 10, 14, 10, 14, 14, 17, 14])
            break
        case "radioOn":
            ctx.beginPath(); ctx.arc(12, 12, 8.5, 0, Math.PI * 2); ctx.stroke()
            ctx.beginPath(); ctx.arc(12, 12, 4.5, 0, Math.PI * 2); ctx.fill()
            break
        case "radioOff":
            ctx.beginPath(); ctx.arc(12, 12, 8.5, 0, Math.PI * 2); ctx.stroke()
            break
        }
    }
}

// A small line icon drawn on a 24 x 24 grid, scaled to the item's size.
import QtQuick
import VindrelStyle

Canvas {
    id: icon
    property string name
    property color color: Theme.icon
    property real lineWidth: 2

    implicitWidth: 24
    implicitHeight: 24
    antialiasing: true

    onNameChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    function roundRect(ctx, x, y, w, h, r) {
        ctx.beginPath()
        ctx.moveTo(x + r, y)
        ctx.arcTo(x + w, y, x + w, y + h, r)
        ctx.arcTo(x + w, y + h, x, y + h, r)
        ctx.arcTo(x, y + h, x, y, r)
        ctx.arcTo(x, y, x + w, y, r)
        ctx.closePath()
    }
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
        case "live":
            roundRect(ctx, 3, 7, 18, 13, 2); ctx.stroke()
            line(ctx, [8, 3, 12, 7, 16, 3])
            circle(ctx, 12, 13.5, 2.2, true)
            break
        case "film":
            roundRect(ctx, 4, 3, 16, 18, 2); ctx.stroke()
            line(ctx, [8, 3, 8, 21]); line(ctx, [16, 3, 16, 21])
            line(ctx, [4, 8, 8, 8]); line(ctx, [4, 12, 8, 12]); line(ctx, [4, 16, 8, 16])
            line(ctx, [16, 8, 20, 8]); line(ctx, [16, 12, 20, 12]); line(ctx, [16, 16, 20, 16])
            break
        case "tv":
            roundRect(ctx, 2.5, 4, 19, 13, 2); ctx.stroke()
            line(ctx, [8, 21, 16, 21]); line(ctx, [12, 17, 12, 21])
            break
        case "star": {
            ctx.beginPath()
            for (let i = 0; i < 10; ++i) {
                const r = i % 2 === 0 ? 9.5 : 4.2
                const a = -Math.PI / 2 + i * Math.PI / 5
                const x = 12 + r * Math.cos(a), y = 12.8 + r * Math.sin(a)
                if (i === 0) ctx.moveTo(x, y); else ctx.lineTo(x, y)
            }
            ctx.closePath(); ctx.stroke()
            break
        }
        case "server":
            roundRect(ctx, 3, 4, 18, 7, 2); ctx.stroke()
            roundRect(ctx, 3, 13, 18, 7, 2); ctx.stroke()
            circle(ctx, 7, 7.5, 1.1, true); circle(ctx, 7, 16.5, 1.1, true)
            line(ctx, [11, 7.5, 17, 7.5]); line(ctx, [11, 16.5, 17, 16.5])
            break
        case "link":
        case "addLink":
            roundRect(ctx, 2, 8, 11, 8, 4); ctx.stroke()
            roundRect(ctx, 11, 8, 11, 8, 4); ctx.stroke()
            if (icon.name === "addLink") {
                ctx.clearRect(15, 14, 9, 10)
                line(ctx, [19, 15, 19, 23]); line(ctx, [15, 19, 23, 19])
            }
            break
        case "settings": {
            circle(ctx, 12, 12, 3, false)
            for (let i = 0; i < 8; ++i) {
                const a = i * Math.PI / 4
                line(ctx, [12 + 6 * Math.cos(a), 12 + 6 * Math.sin(a), 12 + 9 * Math.cos(a), 12 + 9 * Math.sin(a)])
            }
            circle(ctx, 12, 12, 6.2, false)
            break
        }
        case "check":
            line(ctx, [4.5, 12.5, 9.5, 17.5, 19.5, 6.5])
            break
        case "checkCircle":
            circle(ctx, 12, 12, 9, false)
            line(ctx, [7.5, 12.5, 10.5, 15.5, 16.5, 9])
            break
        case "arrowDown":
            line(ctx, [7, 10, 12, 15, 17, 10])
            break
        case "arrowForward":
            line(ctx, [4, 12, 20, 12]); line(ctx, [13, 5, 20, 12, 13, 19])
            break
        case "back":
            line(ctx, [20, 12, 4, 12]); line(ctx, [11, 5, 4, 12, 11, 19])
            break
        case "keyboard":
            roundRect(ctx, 2, 6, 20, 12, 2); ctx.stroke()
            for (let r = 0; r < 2; ++r)
                for (let c = 0; c < 5; ++c)
                    circle(ctx, 5.5 + c * 3.25, 9.5 + r * 3, 0.8, true)
            line(ctx, [8, 15.3, 16, 15.3])
            break
        case "qr":
            roundRect(ctx, 3, 3, 7, 7, 1); ctx.stroke()
            roundRect(ctx, 14, 3, 7, 7, 1); ctx.stroke()
            roundRect(ctx, 3, 14, 7, 7, 1); ctx.stroke()
            ctx.fillRect(14, 14, 3, 3); ctx.fillRect(18, 18, 3, 3); ctx.fillRect(18, 14, 3, 2)
            break
        case "lock":
            roundRect(ctx, 5, 10.5, 14, 10.5, 2); ctx.stroke()
            ctx.beginPath(); ctx.arc(12, 10.5, 4.5, Math.PI, 0); ctx.stroke()
            circle(ctx, 12, 15.5, 1.3, true)
            break
        case "globe":
            circle(ctx, 12, 12, 9, false)
            line(ctx, [3, 12, 21, 12])
            ctx.beginPath(); ctx.ellipse(8, 3, 8, 18); ctx.stroke()
            break
        case "person":
            circle(ctx, 12, 8, 4, false)
            ctx.beginPath(); ctx.arc(12, 21, 7.5, Math.PI, 0); ctx.stroke()
            break
        case "clock":
            circle(ctx, 12, 12, 9, false)
            line(ctx, [12, 7, 12, 12, 15.5, 14])
            break
        case "label":
            ctx.beginPath()
            ctx.moveTo(3, 6); ctx.lineTo(15, 6); ctx.lineTo(21, 12); ctx.lineTo(15, 18); ctx.lineTo(3, 18)
            ctx.closePath(); ctx.stroke()
            circle(ctx, 7.5, 12, 1.3, true)
            break
        case "delete":
            line(ctx, [4, 6.5, 20, 6.5]); line(ctx, [9, 6.5, 9.5, 3.5, 14.5, 3.5, 15, 6.5])
            line(ctx, [6, 6.5, 7, 20.5, 17, 20.5, 18, 6.5])
            line(ctx, [10, 10, 10, 17]); line(ctx, [14, 10, 14, 17])
            break
        case "warning":
            ctx.beginPath(); ctx.moveTo(12, 3); ctx.lineTo(22, 20.5); ctx.lineTo(2, 20.5); ctx.closePath(); ctx.stroke()
            line(ctx, [12, 9.5, 12, 14]); circle(ctx, 12, 17.3, 1.1, true)
            break
        case "eye":
        case "eyeOff":
            ctx.beginPath(); ctx.moveTo(2, 12); ctx.quadraticCurveTo(12, 2, 22, 12); ctx.quadraticCurveTo(12, 22, 2, 12); ctx.stroke()
            circle(ctx, 12, 12, 3, false)
            if (icon.name === "eyeOff") line(ctx, [4, 4, 20, 20])
            break
        case "playlistAdd":
            line(ctx, [3, 6, 15, 6]); line(ctx, [3, 11, 15, 11]); line(ctx, [3, 16, 10, 16])
            line(ctx, [18, 12, 18, 21]); line(ctx, [13.5, 16.5, 22.5, 16.5])
            break
        case "close":
            line(ctx, [6, 6, 18, 18]); line(ctx, [18, 6, 6, 18])
            break
        case "apps":
            for (let gx = 0; gx < 3; ++gx)
                for (let gy = 0; gy < 3; ++gy)
                    circle(ctx, 5 + gx * 7, 5 + gy * 7, 1.8, true)
            break
        case "folder":
            ctx.beginPath(); ctx.moveTo(3, 6); ctx.lineTo(9, 6); ctx.lineTo(11, 8.5); ctx.lineTo(21, 8.5)
            ctx.lineTo(21, 19); ctx.lineTo(3, 19); ctx.closePath(); ctx.stroke()
            break
        case "chevron":
            line(ctx, [9, 5, 16, 12, 9, 19])
            break
        case "home":
            line(ctx, [3, 11, 12, 3.5, 21, 11]); line(ctx, [5.5, 9.5, 5.5, 20, 18.5, 20, 18.5, 9.5])
            line(ctx, [10, 20, 10, 14, 14, 14, 14, 20])
            break
        case "search":
            circle(ctx, 10.5, 10.5, 6.5, false); line(ctx, [15.5, 15.5, 21, 21])
            break
        case "refresh":
            ctx.beginPath(); ctx.arc(12, 12, 8, -Math.PI * 0.35, Math.PI * 1.45); ctx.stroke()
            line(ctx, [15, 3, 18.5, 5.7, 15, 8.5])
            break
        case "image":
            roundRect(ctx, 3, 4.5, 18, 15, 2.5); ctx.stroke()
            line(ctx, [3.5, 17.5, 9, 12, 13, 16, 16, 13, 20.5, 17.5])
            circle(ctx, 15.5, 9, 1.6, false)
            break
        case "play":
            ctx.beginPath(); ctx.moveTo(7, 4.5); ctx.lineTo(19.5, 12); ctx.lineTo(7, 19.5); ctx.closePath(); ctx.fill()
            break
        case "calendar":
            roundRect(ctx, 3.5, 5, 17, 15.5, 2.5); ctx.stroke()
            line(ctx, [3.5, 10, 20.5, 10]); line(ctx, [8, 3, 8, 7]); line(ctx, [16, 3, 16, 7])
            break
        case "starFilled": {
            ctx.beginPath()
            for (let i = 0; i < 10; ++i) {
                const r = i % 2 === 0 ? 9.5 : 4
                const a = -Math.PI / 2 + i * Math.PI / 5
                const px = 12 + r * Math.cos(a), py = 12.5 + r * Math.sin(a)
                if (i === 0) ctx.moveTo(px, py); else ctx.lineTo(px, py)
            }
            ctx.closePath(); ctx.fill()
            break
        }
        }
    }
}

// The application's line icons, drawn on a 24 x 24 grid and scaled to the
// item's size. One name per picture; a few pictures answer to two names.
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
    function filled(ctx, pts) {
        ctx.beginPath()
        ctx.moveTo(pts[0], pts[1])
        for (let i = 2; i < pts.length; i += 2)
            ctx.lineTo(pts[i], pts[i + 1])
        ctx.closePath()
        ctx.fill()
    }
    function circle(ctx, x, y, r, fill) {
        ctx.beginPath()
        ctx.arc(x, y, r, 0, Math.PI * 2)
        if (fill) ctx.fill(); else ctx.stroke()
    }
    function arc(ctx, x, y, r, from, to) {
        ctx.beginPath()
        ctx.arc(x, y, r, from, to)
        ctx.stroke()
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
    // A screen with the corner waves of a cast.
    function castScreen(ctx, connected) {
        line(ctx, [3, 8, 3, 5, 21, 5, 21, 19, 14, 19])
        arc(ctx, 3, 19, 3, -Math.PI / 2, 0)
        arc(ctx, 3, 19, 7, -Math.PI / 2, 0)
        arc(ctx, 3, 19, 11, -Math.PI / 2, 0)
        if (connected)
            ctx.fillRect(7, 8, 11, 8)
    }
    // The waves of a search for screens nearby.
    function searchWaves(ctx, crossed) {
        arc(ctx, 12, 19, 4, -Math.PI * 0.8, -Math.PI * 0.2)
        arc(ctx, 12, 19, 9, -Math.PI * 0.8, -Math.PI * 0.2)
        arc(ctx, 12, 19, 14, -Math.PI * 0.8, -Math.PI * 0.2)
        circle(ctx, 12, 19, 1.5, true)
        if (crossed)
            line(ctx, [4, 4, 20, 20])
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
        const up = -Math.PI / 2
        switch (icon.name) {
        // Catalog and providers.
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
        case "star":
        case "starOutline":
        case "newRelease":
            star(ctx, false)
            break
        case "starFilled":
            star(ctx, true)
            break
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
        case "language":
            circle(ctx, 12, 12, 9, false)
            line(ctx, [3, 12, 21, 12])
            ctx.beginPath(); ctx.ellipse(8, 3, 8, 18); ctx.stroke()
            break
        case "person":
            circle(ctx, 12, 8, 4, false)
            ctx.beginPath(); ctx.arc(12, 21, 7.5, Math.PI, 0); ctx.stroke()
            break
        case "clock":
        case "schedule":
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
        case "apps":
            for (let gx = 0; gx < 3; ++gx)
                for (let gy = 0; gy < 3; ++gy)
                    circle(ctx, 5 + gx * 7, 5 + gy * 7, 1.8, true)
            break
        case "folder":
            ctx.beginPath(); ctx.moveTo(3, 6); ctx.lineTo(9, 6); ctx.lineTo(11, 8.5); ctx.lineTo(21, 8.5)
            ctx.lineTo(21, 19); ctx.lineTo(3, 19); ctx.closePath(); ctx.stroke()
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
        case "calendar":
            roundRect(ctx, 3.5, 5, 17, 15.5, 2.5); ctx.stroke()
            line(ctx, [3.5, 10, 20.5, 10]); line(ctx, [8, 3, 8, 7]); line(ctx, [16, 3, 16, 7])
            break
        // Navigation and choices.
        case "back":
            line(ctx, [20, 12, 4, 12]); line(ctx, [11, 5, 4, 12, 11, 19])
            break
        case "chevron":
            line(ctx, [9, 5, 16, 12, 9, 19])
            break
        case "arrowDown":
            line(ctx, [7, 10, 12, 15, 17, 10])
            break
        case "arrowForward":
            line(ctx, [4, 12, 20, 12]); line(ctx, [13, 5, 20, 12, 13, 19])
            break
        case "close":
            line(ctx, [6, 6, 18, 18]); line(ctx, [18, 6, 6, 18])
            break
        case "check":
            line(ctx, [4.5, 12.5, 9.5, 17.5, 19.5, 6.5])
            break
        case "checkCircle":
            circle(ctx, 12, 12, 9, false)
            line(ctx, [7.5, 12.5, 10.5, 15.5, 16.5, 9])
            break
        case "radioOn":
            circle(ctx, 12, 12, 8.5, false)
            circle(ctx, 12, 12, 4.5, true)
            break
        case "radioOff":
            circle(ctx, 12, 12, 8.5, false)
            break
        case "settings":
            circle(ctx, 12, 12, 3, false)
            for (let i = 0; i < 8; ++i) {
                const a = i * Math.PI / 4
                line(ctx, [12 + 6 * Math.cos(a), 12 + 6 * Math.sin(a), 12 + 9 * Math.cos(a), 12 + 9 * Math.sin(a)])
            }
            circle(ctx, 12, 12, 6.2, false)
            break
        // Settings, support and updates.
        case "systemUpdate":
            ctx.beginPath(); ctx.arc(12, 12, 8, -Math.PI * 0.1, Math.PI * 1.6); ctx.stroke()
            line(ctx, [20, 4, 20, 9, 15, 9])
            line(ctx, [12, 8, 12, 13, 15, 15])
            break
        case "update":
            ctx.beginPath(); ctx.arc(12, 12, 7.5, -Math.PI * 0.35, Math.PI * 1.45); ctx.stroke()
            line(ctx, [15.5, 3.5, 16.6, 5.4, 14.5, 6.9])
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
        case "sendMessage":
            line(ctx, [3, 11, 21, 3, 14, 21, 11, 13, 3, 11]); line(ctx, [11, 13, 21, 3])
            break
        case "note":
            line(ctx, [5, 3, 15, 3, 19, 7, 19, 21, 5, 21, 5, 3]); line(ctx, [8, 11, 16, 11]); line(ctx, [8, 15, 16, 15])
            break
        // The player.
        case "play":
            filled(ctx, [7, 4, 20, 12, 7, 20])
            break
        case "pause":
            ctx.fillRect(6, 4, 4, 16); ctx.fillRect(14, 4, 4, 16)
            break
        case "next":
            filled(ctx, [5, 5, 15, 12, 5, 19]); ctx.fillRect(16, 5, 3, 14)
            break
        case "stop":
            ctx.fillRect(6, 6, 12, 12)
            break
        case "tracks":
            ctx.strokeRect(3, 5, 18, 14)
            line(ctx, [6, 11, 10, 11]); line(ctx, [12, 11, 18, 11])
            line(ctx, [6, 15, 14, 15]); line(ctx, [16, 15, 18, 15])
            break
        case "aspect":
            ctx.strokeRect(3, 5, 18, 14)
            line(ctx, [7, 12, 7, 9, 10, 9]); line(ctx, [17, 12, 17, 15, 14, 15])
            break
        case "fullScreen":
            line(ctx, [4, 9, 4, 4, 9, 4]); line(ctx, [15, 4, 20, 4, 20, 9])
            line(ctx, [20, 15, 20, 20, 15, 20]); line(ctx, [9, 20, 4, 20, 4, 15])
            break
        case "exitFullScreen":
            line(ctx, [4, 9, 9, 9, 9, 4]); line(ctx, [15, 4, 15, 9, 20, 9])
            line(ctx, [20, 15, 15, 15, 15, 20]); line(ctx, [9, 20, 9, 15, 4, 15])
            break
        case "audio":
            filled(ctx, [4, 9, 8, 9, 13, 5, 13, 19, 8, 15, 4, 15])
            arc(ctx, 13, 12, 5, -Math.PI / 3, Math.PI / 3)
            break
        case "caption":
            ctx.strokeRect(3, 5, 18, 14)
            line(ctx, [10, 10, 7, 10, 7, 14, 10, 14]); line(ctx, [17, 10, 14, 10, 14, 14, 17, 14])
            break
        // Sending to a screen.
        case "cast":
            castScreen(ctx, false)
            break
        case "castConnected":
            castScreen(ctx, true)
            break
        case "wifiSearch":
            searchWaves(ctx, false)
            break
        case "wifiSearchOff":
            searchWaves(ctx, true)
            break
        // Provider transfer.
        case "wifi":
        case "wifiOff":
            arc(ctx, 12, 20, 15, up - 0.75, up + 0.75)
            arc(ctx, 12, 20, 10, up - 0.75, up + 0.75)
            arc(ctx, 12, 20, 5, up - 0.75, up + 0.75)
            circle(ctx, 12, 19, 1.3, true)
            if (icon.name === "wifiOff") line(ctx, [4, 4, 20, 20])
            break
        case "help":
            arc(ctx, 12, 12, 9, 0, Math.PI * 2)
            arc(ctx, 12, 9.5, 2.6, Math.PI, Math.PI * 2.4)
            line(ctx, [12, 12.2, 12, 13.6])
            circle(ctx, 12, 17, 1.1, true)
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

#pragma once
// The logo's mark: a V of two teal-to-blue strokes meeting over a play mark,
// on a rounded dark tile, drawn in a 512 x 512 box at the painter's origin.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

inline void drawLogoMark(QPainter& p) {
    // The tile.
    QPainterPath tile;
    tile.addRoundedRect(QRectF(24, 24, 464, 464), 112, 112);
    QLinearGradient tileFill(24, 24, 488, 488);
    tileFill.setColorAt(0, QColor(0x13, 0x24, 0x44));
    tileFill.setColorAt(1, QColor(0x07, 0x0D, 0x1C));
    p.fillPath(tile, tileFill);
    QRadialGradient glow(QPointF(256, 200), 260);
    glow.setColorAt(0, QColor(0x43, 0xA5, 0xFF, 70));
    glow.setColorAt(1, QColor(0x43, 0xA5, 0xFF, 0));
    p.fillPath(tile, glow);
    p.setPen(QPen(QColor(255, 255, 255, 40), 4));
    p.drawPath(tile);

    // The V: two thick strokes that meet at the bottom.
    QLinearGradient stroke(120, 120, 392, 400);
    stroke.setColorAt(0, QColor(0x70, 0xD5, 0xC7));
    stroke.setColorAt(1, QColor(0x43, 0xA5, 0xFF));
    QPainterPath v;
    v.moveTo(118, 132);
    v.lineTo(196, 132);
    v.lineTo(256, 300);
    v.lineTo(316, 132);
    v.lineTo(394, 132);
    v.lineTo(292, 392);
    v.quadTo(256, 420, 220, 392);
    v.closeSubpath();
    p.fillPath(v, stroke);

    // The play mark between the arms.
    QPainterPath play;
    play.moveTo(226, 152);
    play.lineTo(226, 230);
    play.lineTo(284, 191);
    play.closeSubpath();
    p.fillPath(play, QColor(255, 255, 255, 235));
}

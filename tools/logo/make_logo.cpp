// Draws the application logo: a V of two teal-to-blue strokes meeting over a
// play mark, on a rounded dark tile. Usage: make_logo OUT.png [SIZE]
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_logo OUT.png [SIZE]\n");
        return 2;
    }
    const int size = argc > 2 ? std::atoi(argv[2]) : 512;
    const qreal s = size / 512.0;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(s, s);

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
    p.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

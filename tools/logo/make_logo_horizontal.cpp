// Draws the horizontal logo of the home screen's header: the mark on the left
// and the word mark "Vindrel Player" beside it, on a transparent background.
// Usage: make_logo_horizontal OUT.png [HEIGHT]
#include "logo_mark.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_logo_horizontal OUT.png [HEIGHT]\n");
        return 2;
    }
    const int height = argc > 2 ? std::atoi(argv[2]) : 160;
    const qreal s = height / 160.0;

    // Laid out at height 160: the mark fills the height, the words follow it.
    QFont word(QStringLiteral("DejaVu Sans"));
    word.setPixelSize(92);
    word.setBold(true);
    word.setLetterSpacing(QFont::PercentageSpacing, 97);
    QFont second = word;
    second.setBold(false);
    const QString first = QStringLiteral("Vindrel");
    const QString last = QStringLiteral(" Player");
    const qreal firstWidth = QFontMetricsF(word).horizontalAdvance(first);
    const qreal lastWidth = QFontMetricsF(second).horizontalAdvance(last);
    const qreal markSize = 160;
    const qreal gap = 34;
    const qreal width = markSize + gap + firstWidth + lastWidth + 8;

    QImage image(int(std::ceil(width * s)), height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(s, s);

    p.save();
    p.scale(markSize / 512.0, markSize / 512.0);
    drawLogoMark(p);
    p.restore();

    // The words sit on the mark's optical centre line.
    const qreal baseline = 80 + QFontMetricsF(word).capHeight() / 2;
    p.setFont(word);
    p.setPen(QColor(0xF4, 0xF7, 0xFC));
    p.drawText(QPointF(markSize + gap, baseline), first);
    QLinearGradient teal(markSize + gap + firstWidth, 0, width, 0);
    teal.setColorAt(0, QColor(0x70, 0xD5, 0xC7));
    teal.setColorAt(1, QColor(0x43, 0xA5, 0xFF));
    p.setFont(second);
    p.setPen(QPen(QBrush(teal), 1));
    p.drawText(QPointF(markSize + gap + firstWidth, baseline), last);
    p.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

#pragma once
// Whether a focus frame is really drawn, read from a grab of the window
// (QQuickWindow::grabWindow): the frame's border colour at the middle of each
// of its four sides, just inside its outer edge. A frame outside the window,
// under a clip or under another item shows other colours there.
#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

namespace vindrel::test {

// "" when the border of `frame` (a Rectangle whose border draws the focus
// frame) shows in `picture` in `colour` on all four sides; else what is off.
inline QString frameProblemInGrab(const QImage& picture, const QQuickItem* frame,
                                  const QColor& colour = Qt::white, int tolerance = 40) {
    if (!frame || !frame->window())
        return QStringLiteral("no frame");
    const qreal ratio = frame->window()->devicePixelRatio();
    const QRectF r = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
    const qreal inset = 1.5;
    const QList<std::pair<QString, QPointF>> sides = {
        {QStringLiteral("top"), {r.center().x(), r.top() + inset}},
        {QStringLiteral("bottom"), {r.center().x(), r.bottom() - inset}},
        {QStringLiteral("left"), {r.left() + inset, r.center().y()}},
        {QStringLiteral("right"), {r.right() - inset, r.center().y()}},
    };
    QStringList off;
    for (const auto& [side, point] : sides) {
        const QPoint pixel = (point * ratio).toPoint();
        if (!picture.rect().contains(pixel)) {
            off << side + QStringLiteral(" outside the window");
            continue;
        }
        const QColor c = picture.pixelColor(pixel);
        if (qAbs(c.red() - colour.red()) > tolerance ||
            qAbs(c.green() - colour.green()) > tolerance ||
            qAbs(c.blue() - colour.blue()) > tolerance)
            off << QStringLiteral("%1 %2").arg(side, c.name());
    }
    return off.join(QStringLiteral(", "));
}

} // namespace vindrel::test

/*
 * Keeps a text and its module count, and encodes the text again at each paint to fit the item's
 * current size.
 */
#include "transfer/qr_code_item.h"

#include "transfer/qr_code.h"

#include <QPainter>

namespace vindrel::transfer {

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
}

void QrCodeItem::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    const std::optional<QrMatrix> matrix = encodeQr(text_);
    // Set before textChanged, which also notifies moduleCount, so handlers read the new count.
    moduleCount_ = matrix ? matrix->size : 0;
    emit textChanged();
    update();
}

void QrCodeItem::paint(QPainter* painter) {
    const int side = int(std::min(width(), height()));
    const QImage image = qrImage(text_, side);
    // Centres the square: an item of 300 by 200 gives side 200 and origin (50, 0).
    const QPointF origin((width() - side) / 2, (height() - side) / 2);
    if (image.isNull()) {
        painter->fillRect(QRectF(origin, QSizeF(side, side)), Qt::white);
        return;
    }
    painter->drawImage(origin, image);
}

} // namespace vindrel::transfer

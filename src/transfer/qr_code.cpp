/*
 * Encodes text with libqrencode into a matrix of dark and light modules and paints that matrix as
 * an image. qrImage runs encodeQr itself, so a failed encoding becomes a null image.
 */
#include "transfer/qr_code.h"

#include <QPainter>
#include <memory>
#include <qrencode.h>

namespace vindrel::transfer {

std::optional<QrMatrix> encodeQr(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library choose the smallest version that holds the text.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_L), &QRcode_free);
    if (!code)
        return std::nullopt;
    QrMatrix matrix;
    matrix.size = code->width;
    matrix.dark.resize(size_t(code->width) * size_t(code->width));
    // Only the lowest bit of a libqrencode module byte says dark; the others describe its role in
    // the symbol.
    for (size_t i = 0; i < matrix.dark.size(); ++i)
        matrix.dark[i] = code->data[i] & 0x01;
    return matrix;
}

QImage qrImage(const QString& text, int side) {
    const std::optional<QrMatrix> matrix = encodeQr(text);
    if (!matrix || side <= 0)
        return {};
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const int modules = matrix->size + 2 * kQrQuietModules;
    // The unit may be fractional. 25 modules plus 2 * 4 of margin make 33, so a side of 330 gives
    // a unit of 10 and module (0, 0) starts at pixel (40, 40).
    const qreal unit = qreal(side) / modules;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < matrix->size; ++y)
        for (int x = 0; x < matrix->size; ++x)
            if (matrix->at(x, y))
                painter.drawRect(
                    QRectF((x + kQrQuietModules) * unit, (y + kQrQuietModules) * unit, unit, unit));
    return image;
}

} // namespace vindrel::transfer

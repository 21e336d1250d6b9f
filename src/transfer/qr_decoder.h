#pragma once
// Reads the QR codes in one picture (a camera frame or a still image).
#include <QImage>
#include <QStringList>

namespace vindrel::transfer {

// The texts of the QR codes found, in the order the decoder reports them.
QStringList decodeQrCodes(const QImage& image);

} // namespace vindrel::transfer

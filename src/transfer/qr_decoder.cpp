/*
 * Converts a picture to 8-bit grey and has ZXing search it for QR codes; a null image gives an
 * empty list.
 */
#include "transfer/qr_decoder.h"

#include <ZXing/ReadBarcode.h>

namespace vindrel::transfer {

QStringList decodeQrCodes(const QImage& image) {
    if (image.isNull())
        return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into gray, which must outlive it. QImage pads rows to 4 bytes, so the
    // stride is passed: width 101 takes 104 bytes.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    QStringList texts;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints))
        if (result.isValid())
            texts << QString::fromStdString(result.text());
    return texts;
}

} // namespace vindrel::transfer

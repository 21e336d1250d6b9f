#pragma once
// QR codes of pairing links: error correction level L in the smallest version
// that holds the text, drawn as black square modules on white with a quiet
// margin.
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

namespace vindrel::transfer {

// The quiet margin around the code, in modules.
inline constexpr int kQrQuietModules = 4;

struct QrMatrix {
    int size = 0;           // modules per side
    std::vector<bool> dark; // row by row
    bool at(int x, int y) const { return dark[size_t(y) * size_t(size) + size_t(x)]; }
};

// None when the text does not fit in a QR code.
std::optional<QrMatrix> encodeQr(const QString& text);

// The code as a square image of side pixels, margin included; a null image
// when the text does not fit.
QImage qrImage(const QString& text, int side);

} // namespace vindrel::transfer

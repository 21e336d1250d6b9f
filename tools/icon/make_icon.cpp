// Makes the Windows program's icon file from the logo: seven square images
// (16 to 256 pixels), 32-bit with alpha; the 256 one PNG-compressed as Windows
// expects, the others as device-independent bitmaps.
// Usage: make_icon IN.png OUT.ico
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <cstdio>

namespace {

const int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

void putWord(QByteArray& out, quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
void putLong(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

QByteArray bitmapImage(const QImage& image) {
    const int n = image.width();
    QByteArray out;
    // BITMAPINFOHEADER; the height counts the colour rows and the mask rows.
    putLong(out, 40);
    putLong(out, quint32(n));
    putLong(out, quint32(2 * n));
    putWord(out, 1);
    putWord(out, 32);
    putLong(out, 0);
    putLong(out, 0);
    putLong(out, 0);
    putLong(out, 0);
    putLong(out, 0);
    putLong(out, 0);
    // Bottom-up BGRA rows (Format_ARGB32 is BGRA in memory on little-endian).
    for (int y = n - 1; y >= 0; --y)
        out.append(reinterpret_cast<const char*>(image.constScanLine(y)), n * 4);
    // The AND mask, all transparent-by-alpha: zero bits, rows padded to 32 bits.
    const int maskRow = ((n + 31) / 32) * 4;
    out.append(QByteArray(maskRow * n, '\0'));
    return out;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon IN.png OUT.ico\n");
        return 2;
    }
    const QImage logo(QString::fromLocal8Bit(argv[1]));
    if (logo.isNull()) {
        std::fprintf(stderr, "make_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    QList<QByteArray> images;
    for (int size : kSizes) {
        const QImage scaled =
            logo.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32);
        if (size >= 256) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            scaled.save(&buffer, "PNG");
            images << png;
        } else {
            images << bitmapImage(scaled);
        }
    }
    const int count = int(images.size());
    QByteArray out;
    putWord(out, 0);
    putWord(out, 1); // icon
    putWord(out, quint16(count));
    quint32 offset = 6 + 16 * quint32(count);
    for (int i = 0; i < count; ++i) {
        const int size = kSizes[i];
        out.append(char(size >= 256 ? 0 : size)); // 0 means 256
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(0)); // no palette
        out.append(char(0));
        putWord(out, 1);  // planes
        putWord(out, 32); // bits per pixel
        putLong(out, quint32(images[i].size()));
        putLong(out, offset);
        offset += quint32(images[i].size());
    }
    for (const QByteArray& image : images)
        out.append(image);
    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size()) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

#pragma once
// Gzip bodies compressed as they are generated, for tests of bodies that are small on the
// wire and huge inflated.
#include <QByteArray>

#include <functional>
#include <zlib.h>

namespace vindrel::test {

// gzip of head, of every block the generator gives until an empty one, then of tail;
// compressed as it is generated (the inflated text is never held).
inline QByteArray gzipGenerated(const QByteArray& head,
                                const std::function<QByteArray(qint64)>& block,
                                const QByteArray& tail, int level = Z_BEST_SPEED,
                                int memoryLevel = 8) {
    z_stream zs{};
    deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, memoryLevel, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    auto pump = [&](const QByteArray& in, int flush) {
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        zs.avail_in = uInt(in.size());
        do {
            zs.next_out = reinterpret_cast<Bytef*>(buffer.data());
            zs.avail_out = uInt(buffer.size());
            deflate(&zs, flush);
            out.append(buffer.constData(), buffer.size() - qsizetype(zs.avail_out));
        } while (zs.avail_out == 0);
    };
    pump(head, Z_NO_FLUSH);
    for (qint64 i = 0;; ++i) {
        const QByteArray piece = block(i);
        if (piece.isEmpty())
            break;
        pump(piece, Z_NO_FLUSH);
    }
    pump(tail, Z_FINISH);
    deflateEnd(&zs);
    return out;
}

} // namespace vindrel::test

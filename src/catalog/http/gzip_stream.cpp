#include "catalog/http/gzip_stream.h"

#include "common/errors.h"

#include <zlib.h>

namespace vindrel::catalog {

namespace {
constexpr qsizetype kOutChunk = 256 * 1024;
bool hasGzipMagic(QByteArrayView bytes) {
    return bytes.size() >= 2 && quint8(bytes[0]) == 0x1f && quint8(bytes[1]) == 0x8b;
}
} // namespace

struct GzipAutoInflater::Stream {
    z_stream z{};
    bool initialised = false;
    ~Stream() {
        if (initialised)
            inflateEnd(&z);
    }
};

GzipAutoInflater::GzipAutoInflater(Sink sink) : sink_(std::move(sink)) {}

GzipAutoInflater::~GzipAutoInflater() = default;

void GzipAutoInflater::feed(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    switch (mode_) {
    case Mode::sniffing: {
        head_.append(bytes.data(), bytes.size());
        if (head_.size() < 2)
            return;
        const QByteArray head = std::exchange(head_, QByteArray());
        if (hasGzipMagic(head)) {
            mode_ = Mode::gzip;
            inflateBytes(head);
        } else {
            mode_ = Mode::plain;
            sink_(head);
        }
        return;
    }
    case Mode::plain:
        sink_(bytes);
        return;
    case Mode::gzip:
        inflateBytes(bytes);
        return;
    case Mode::trailer:
        return;
    }
}

void GzipAutoInflater::finish() {
    if (mode_ == Mode::sniffing && !head_.isEmpty()) {
        mode_ = Mode::plain;
        sink_(std::exchange(head_, QByteArray()));
    }
    if (mode_ == Mode::gzip && inMember_)
        throw FormatError(QStringLiteral("The compressed guide ends before its end marker."));
}

void GzipAutoInflater::startMember() {
    if (!stream_) {
        stream_ = std::make_unique<Stream>();
        // 16 + window bits: gzip wrapper only.
        if (inflateInit2(&stream_->z, 16 + MAX_WBITS) != Z_OK)
            throw std::runtime_error("zlib: cannot start inflate");
        stream_->initialised = true;
    } else if (inflateReset(&stream_->z) != Z_OK) {
        throw std::runtime_error("zlib: cannot reset inflate");
    }
    inMember_ = true;
}

void GzipAutoInflater::inflateBytes(QByteArrayView bytes) {
    if (out_.size() != kOutChunk)
        out_.resize(kOutChunk);
    const auto* next = reinterpret_cast<const Bytef*>(bytes.data());
    qsizetype left = bytes.size();
    while (left > 0) {
        if (!inMember_) {
            // Another member must start with the magic bytes; anything else is padding.
            if (quint8(*next) != 0x1f || (left >= 2 && quint8(next[1]) != 0x8b)) {
                mode_ = Mode::trailer;
                return;
            }
            startMember();
        }
        z_stream& z = stream_->z;
        z.next_in = const_cast<Bytef*>(next);
        z.avail_in = uInt(std::min<qsizetype>(left, 1 << 30));
        const uInt given = z.avail_in;
        int rc = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out_.data());
            z.avail_out = uInt(out_.size());
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                throw FormatError(QStringLiteral("The compressed guide is damaged: ") +
                                  QString::fromLatin1(z.msg ? z.msg : "inflate error"));
            const qsizetype produced = out_.size() - qsizetype(z.avail_out);
            if (produced > 0) {
                sink_(QByteArrayView(out_.constData(), produced));
            }
        } while (rc == Z_OK && (z.avail_out == 0 || z.avail_in > 0));
        const qsizetype used = qsizetype(given - z.avail_in);
        next += used;
        left -= used;
        if (rc == Z_STREAM_END)
            inMember_ = false;
        else if (used == 0 && z.avail_in > 0)
            throw FormatError(QStringLiteral("The compressed guide is damaged."));
    }
}

} // namespace vindrel::catalog

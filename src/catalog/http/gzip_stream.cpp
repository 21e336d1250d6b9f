/*
 * Inflates a body while it arrives in pieces of any size: its first two bytes settle whether it is
 * copied through or inflated, and in which wrapper. feed() moves the mode from sniffing to plain
 * or inflating, and from inflating to trailer once the data is over, without ever going back.
 * Output goes into room borrowed from an InflateTarget, either the caller's own or a SinkTarget
 * that hands each filled piece to a callback. finish() has to follow the last feed(): it rejects a
 * stream cut short and releases a lone first byte still held back.
 */
#include "catalog/http/gzip_stream.h"

#include "common/errors.h"

#include <cstring>

#include <isa-l/igzip_lib.h>

namespace vindrel::catalog {

namespace {
constexpr qsizetype kOutChunk = 256 * 1024;
bool hasGzipMagic(QByteArrayView bytes) {
    return bytes.size() >= 2 && quint8(bytes[0]) == 0x1f && quint8(bytes[1]) == 0x8b;
}
// A zlib header: method 8 (deflate) with a window of at most 32 KiB, no preset
// dictionary, and the check bits that make the two bytes a multiple of 31.
bool hasZlibHeader(QByteArrayView bytes) {
    if (bytes.size() < 2)
        return false;
    const unsigned cmf = quint8(bytes[0]);
    const unsigned flg = quint8(bytes[1]);
    // For 0x78 0x9c the low half of the first byte is 8 and the high half 7, bit 0x20 of the
    // second is clear, and 120 * 256 + 156 = 30876 is 31 * 996, so the pair passes.
    return (cmf & 0x0f) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256 + flg) % 31 == 0;
}
} // namespace

struct GzipAutoInflater::Stream {
    inflate_state state{};
};

// A sink's inflater writes into a buffer of its own and hands each piece of it on.
class GzipAutoInflater::SinkTarget final : public InflateTarget {
  public:
    explicit SinkTarget(const Sink& sink) : sink_(sink) {}
    // The whole chunk is offered each time: filled() has handed the last text on before more room
    // is asked for, so nothing in out_ needs keeping.
    std::span<char> space() override {
        if (out_.size() != kOutChunk)
            out_.resize(kOutChunk);
        return {out_.data(), std::size_t(out_.size())};
    }
    // The view points into out_, which the next round overwrites; a sink that keeps the text has
    // to copy it.
    void filled(qsizetype bytes) override { sink_(QByteArrayView(out_.constData(), bytes)); }

  private:
    const Sink& sink_;
    QByteArray out_;
};

// sinkTarget_ keeps a reference to the member sink_, so sink_ has to stay declared before it.
GzipAutoInflater::GzipAutoInflater(Sink sink, Declared declared)
    : sink_(std::move(sink)), sinkTarget_(std::make_unique<SinkTarget>(sink_)),
      target_(sinkTarget_.get()), declared_(declared) {}

GzipAutoInflater::GzipAutoInflater(InflateTarget& target, Declared declared)
    : target_(&target), declared_(declared) {}

GzipAutoInflater::~GzipAutoInflater() = default;

void GzipAutoInflater::feed(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return;
    switch (mode_) {
    case Mode::sniffing: {
        head_.append(bytes.data(), bytes.size());
        if (head_.size() < 2)
            return;
        // The whole head is processed, not just the new bytes, as its first byte may have come in
        // an earlier call.
        const QByteArray head = std::exchange(head_, QByteArray());
        if (hasGzipMagic(head) || declared_ == Declared::deflate) {
            mode_ = Mode::inflating;
            wrapper_ = hasGzipMagic(head)    ? Wrapper::gzip
                       : hasZlibHeader(head) ? Wrapper::zlib
                                             : Wrapper::raw;
            startMember();
            inflateBytes(head);
        } else {
            mode_ = Mode::plain;
            passOn(head);
        }
        return;
    }
    case Mode::plain:
        passOn(bytes);
        return;
    case Mode::inflating:
        inflateBytes(bytes);
        return;
    case Mode::trailer:
        return;
    }
}

void GzipAutoInflater::finish() {
    if (insideMember())
        throw FormatError(QStringLiteral("The compressed guide ends before its end marker."));
    if (mode_ == Mode::sniffing && !head_.isEmpty()) {
        mode_ = Mode::plain;
        passOn(std::exchange(head_, QByteArray()));
    }
}

void GzipAutoInflater::passOn(QByteArrayView bytes) {
    // A sink sees the caller's bytes directly. A target may offer less room than there are bytes:
    // 10 bytes into rooms of 4 go as 4, 4 and 2.
    if (sink_) {
        sink_(bytes);
        return;
    }
    while (!bytes.isEmpty()) {
        const std::span<char> room = target_->space();
        const qsizetype n = std::min(bytes.size(), qsizetype(room.size()));
        std::memcpy(room.data(), bytes.data(), std::size_t(n));
        target_->filled(n);
        bytes = bytes.sliced(n);
    }
}

// One state serves all members of a body. The wrapper is set after the init or reset, because
// initialising clears crc_flag.
void GzipAutoInflater::startMember() {
    if (!stream_) {
        stream_ = std::make_unique<Stream>();
        isal_inflate_init(&stream_->state);
    } else {
        isal_inflate_reset(&stream_->state);
    }
    switch (wrapper_) {
    case Wrapper::gzip:
        stream_->state.crc_flag = ISAL_GZIP;
        break;
    case Wrapper::zlib:
        stream_->state.crc_flag = ISAL_ZLIB;
        break;
    case Wrapper::raw:
        stream_->state.crc_flag = ISAL_DEFLATE;
        break;
    }
    inMember_ = true;
}

void GzipAutoInflater::inflateBytes(QByteArrayView bytes) {
    const auto* next = reinterpret_cast<const uint8_t*>(bytes.data());
    qsizetype left = bytes.size();
    while (left > 0) {
        // A lone 0x1f at the end of a piece is taken for a new member, since its second byte is
        // still to come; if nothing follows, finish() reports the body as cut short.
        if (!inMember_) {
            // After its first member only a gzip body goes on, with another member that
            // starts with the magic bytes; anything else is padding.
            if (wrapper_ != Wrapper::gzip || *next != 0x1f || (left >= 2 && next[1] != 0x8b)) {
                mode_ = Mode::trailer;
                return;
            }
            startMember();
        }
        inflate_state& state = stream_->state;
        state.next_in = const_cast<uint8_t*>(next);
        // The library counts in 32 bits, so a larger piece is given 1 GiB at a time and the outer
        // loop brings the rest.
        state.avail_in = uint32_t(std::min<qsizetype>(left, 1 << 30));
        const uint32_t given = state.avail_in;
        bool ended = false;
        // Repeats while the room is filled to its end, as the state may hold more text even when
        // no input is left.
        for (;;) {
            const std::span<char> room = target_->space();
            state.next_out = reinterpret_cast<uint8_t*>(room.data());
            state.avail_out = uint32_t(std::min<std::size_t>(room.size(), 1U << 30));
            const uint32_t offered = state.avail_out;
            const int rc = isal_inflate(&state);
            // A preset dictionary is never sent with a body: it counts as damage too.
            if (rc != ISAL_DECOMP_OK)
                throw FormatError(QStringLiteral("The compressed guide is damaged."));
            const qsizetype produced = qsizetype(offered - state.avail_out);
            if (produced > 0)
                target_->filled(produced);
            if (state.block_state == ISAL_BLOCK_FINISH) {
                ended = true;
                break;
            }
            // Output left room: every byte given was taken in, and all it held is out.
            if (state.avail_out > 0)
                break;
        }
        // Input past a member's end stays in avail_in: of 100 bytes given with 30 left, 70 were
        // used and the other 30 are tested as the next member.
        const qsizetype used = qsizetype(given - state.avail_in);
        next += used;
        left -= used;
        // A round that neither ends the member nor takes any input would repeat for ever, so it
        // counts as damage.
        if (ended)
            inMember_ = false;
        else if (used == 0)
            throw FormatError(QStringLiteral("The compressed guide is damaged."));
    }
}

} // namespace vindrel::catalog

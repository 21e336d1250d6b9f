#pragma once
// Streaming inflate for response bodies whose compression is known from their first
// bytes (gzip) or from the coding the server declared (deflate).
#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>
#include <span>

namespace vindrel::catalog {

// Passes a body through, inflating it when it starts with the gzip magic bytes. Deciding
// on the bytes themselves (not the URL or a header) inflates a body exactly once, even
// when the HTTP layer already undid a transfer encoding. Concatenated gzip members are
// inflated one after another; bytes after the last member that are not another member
// are ignored.
//
// A body the server declared as `deflate` has no magic of its own: it is inflated as a
// zlib stream when it starts with a zlib header and as raw deflate data otherwise (both
// are sent under that name), and as gzip when it starts with the gzip magic (which no
// deflate stream can). Bytes after its end are ignored.
// Memory the inflater writes the body's text into, so that the text is not copied on its
// way out: space() offers room for the next bytes (at least one byte), and filled(n) says
// that the first n bytes of the room last offered now hold text.
class InflateTarget {
  public:
    virtual std::span<char> space() = 0;
    virtual void filled(qsizetype bytes) = 0;

  protected:
    ~InflateTarget() = default;
};

class GzipAutoInflater {
  public:
    using Sink = std::function<void(QByteArrayView)>;
    // The content coding the server declared for the body.
    enum class Declared { none, deflate };

    explicit GzipAutoInflater(Sink sink, Declared declared = Declared::none);
    // The text is written into the target's room; a plain body is copied there.
    explicit GzipAutoInflater(InflateTarget& target, Declared declared = Declared::none);
    ~GzipAutoInflater();
    GzipAutoInflater(const GzipAutoInflater&) = delete;
    GzipAutoInflater& operator=(const GzipAutoInflater&) = delete;

    void feed(QByteArrayView bytes);
    // Fails with FormatError when a compressed body ends inside its data.
    void finish();

    // The body was found plain: what is fed from now on would only be copied through.
    bool passesThrough() const { return mode_ == Mode::plain; }
    // The body is compressed (gzip, or deflate as declared) and is being inflated.
    bool isGzip() const { return mode_ == Mode::inflating || mode_ == Mode::trailer; }
    // A compressed body whose bytes so far end inside its data (for a declared deflate
    // body, also one too short to tell which form it is).
    bool insideMember() const {
        return (mode_ == Mode::inflating && inMember_) ||
               (mode_ == Mode::sniffing && declared_ == Declared::deflate && !head_.isEmpty());
    }

  private:
    enum class Mode { sniffing, plain, inflating, trailer };
    enum class Wrapper { gzip, zlib, raw };
    void inflateBytes(QByteArrayView bytes);
    void startMember();
    void passOn(QByteArrayView bytes);

    struct Stream;
    class SinkTarget;
    Sink sink_;
    std::unique_ptr<SinkTarget> sinkTarget_;
    InflateTarget* target_;
    Declared declared_;
    Mode mode_ = Mode::sniffing;
    Wrapper wrapper_ = Wrapper::gzip;
    QByteArray head_;
    std::unique_ptr<Stream> stream_;
    bool inMember_ = false;
};

} // namespace vindrel::catalog

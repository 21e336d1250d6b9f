#pragma once
// Streaming gzip inflate for response bodies whose compression is only known from
// their first bytes.
#include <QByteArray>
#include <QByteArrayView>
#include <functional>
#include <memory>

namespace vindrel::catalog {

// Passes a body through, inflating it when it starts with the gzip magic bytes. Deciding
// on the bytes themselves (not the URL or a header) inflates a body exactly once, even
// when the HTTP layer already undid a transfer encoding. Concatenated gzip members are
// inflated one after another; bytes after the last member that are not another member
// are ignored.
class GzipAutoInflater {
  public:
    using Sink = std::function<void(QByteArrayView)>;

    explicit GzipAutoInflater(Sink sink);
    ~GzipAutoInflater();
    GzipAutoInflater(const GzipAutoInflater&) = delete;
    GzipAutoInflater& operator=(const GzipAutoInflater&) = delete;

    void feed(QByteArrayView bytes);
    // Fails with FormatError when a gzip body ends inside a member.
    void finish();

    bool isGzip() const { return mode_ == Mode::gzip || mode_ == Mode::trailer; }
    // A gzip body whose bytes so far end inside a member.
    bool insideMember() const { return mode_ == Mode::gzip && inMember_; }

  private:
    enum class Mode { sniffing, plain, gzip, trailer };
    void inflateBytes(QByteArrayView bytes);
    void startMember();

    struct Stream;
    Sink sink_;
    Mode mode_ = Mode::sniffing;
    QByteArray head_;
    std::unique_ptr<Stream> stream_;
    bool inMember_ = false;
    QByteArray out_;
};

} // namespace vindrel::catalog

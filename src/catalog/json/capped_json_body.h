#pragma once
// A JSON body gathered as it arrives, with the content of every string (member names too)
// cut to a number of bytes. A provider's one name of hundreds of megabytes then never sits
// in memory, neither in the body nor in the reader's copies of it; the cut falls between
// two characters (never inside an escape, a UTF-8 sequence or a surrogate pair), so what is
// kept still reads as the same JSON. Every byte, kept or dropped, is checked as UTF-8.
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace vindrel::catalog {

class CappedJsonBody {
  public:
    explicit CappedJsonBody(qsizetype maxStringBytes);

    void append(QByteArrayView chunk);
    // Bytes kept so far, and bytes received so far.
    qsizetype keptBytes() const { return body_.size(); }
    qint64 receivedBytes() const { return received_; }
    // Whether every byte received is well-formed UTF-8 (call once the body has ended).
    bool isValidUtf8() const;
    QByteArray take() { return std::exchange(body_, QByteArray()); }

  private:
    // Strict UTF-8 over the dropped bytes (the kept ones are checked whole at the end).
    void checkDropped(unsigned char byte);

    const qsizetype maxStringBytes_;
    QByteArray body_;
    qint64 received_ = 0;
    bool inString_ = false;
    bool dropping_ = false;
    qsizetype stringBytes_ = 0;
    // Escape being read: 0 none, 1 after the backslash, 2 to 5 the \u digits still due.
    int escape_ = 0;
    unsigned escapeValue_ = 0;
    // The last escape was the first half of a surrogate pair: its second half follows.
    bool highSurrogate_ = false;
    // Dropped-bytes UTF-8 check: continuation bytes still due, the range of the next one.
    int due_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
    bool droppedValid_ = true;
};

} // namespace vindrel::catalog

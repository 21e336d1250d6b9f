#pragma once
// Failure kinds of provider transfer beside the common ones: StateError for a
// session in the wrong state, TimeoutError for an expired code or a send that
// got no answer in time.
#include "common/errors.h"

#include <QString>

namespace vindrel::transfer {

// Malformed input with a text: a scanned code that is no pairing code, a
// request body or a received provider that is not valid.
class TransferFormatError : public FormatError {
  public:
    explicit TransferFormatError(const QString& text) : FormatError(text), text_(text) {}
    const QString& text() const { return text_; }

  private:
    QString text_;
};

// The two devices cannot reach each other: no LAN address, or the receiver
// refused the provider.
class TransferNetworkError : public std::runtime_error {
  public:
    explicit TransferNetworkError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

  private:
    QString text_;
};

} // namespace vindrel::transfer

#pragma once
// The strict codecs of provider transfer: base64url (RFC 4648 section 5) and
// UTF-8 that refuse anything malformed instead of guessing.
#include <QByteArray>
#include <QString>

namespace vindrel::transfer {

// URL-safe base64; without padding every "=" is left out.
QString encodeBase64Url(const QByteArray& bytes, bool padded);

// Appends "=" until the length is a multiple of 4, then decodes strictly:
// letters outside the URL-safe alphabet, misplaced padding or a dangling
// character fail with FormatError.
QByteArray decodeBase64UrlPadded(const QString& text);

// Fails with FormatError on any invalid sequence (overlong forms, surrogates,
// truncated sequences).
QString decodeStrictUtf8(const QByteArray& bytes);

} // namespace vindrel::transfer

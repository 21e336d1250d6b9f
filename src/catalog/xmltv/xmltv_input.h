#pragma once
// What the XML library is handed of a guide: malformed UTF-8 replaced, and a declaration
// that does not make undeclared entities fatal.
#include <QByteArray>
#include <QByteArrayView>

namespace vindrel::catalog {

// Replaces malformed UTF-8 by U+FFFD chunk by chunk; a sequence cut by the end of a chunk
// is held back for the next one (and replaced at the last).
class Utf8Repair {
  public:
    // The bytes of this chunk to parse; valid until the next call.
    QByteArrayView next(QByteArrayView bytes, bool final);
    // Bytes of a sequence cut by the last chunk's end are waiting for the next chunk.
    bool holdsBytes() const { return !pending_.isEmpty(); }

  private:
    QByteArray pending_;
    QByteArray joined_;
    QByteArray repaired_;
};

// Copies the longest start of `from` that is well-formed UTF-8 and does not end inside a
// sequence into `to` (room for all of `from`), checking it as it copies; returns its length.
// Bytes of `to` past that length may have been written.
qsizetype copyWellFormedUtf8(char* to, QByteArrayView from);

// The head with standalone="yes" in its XML declaration rewritten to "no": a standalone
// document turns every undeclared entity into a fatal error, and undeclared entities must
// stay as text.
QByteArray relaxXmlDeclaration(QByteArray head);

} // namespace vindrel::catalog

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

  private:
    QByteArray pending_;
    QByteArray joined_;
    QByteArray repaired_;
};

// The head with standalone="yes" in its XML declaration rewritten to "no": a standalone
// document turns every undeclared entity into a fatal error, and undeclared entities must
// stay as text.
QByteArray relaxXmlDeclaration(QByteArray head);

} // namespace vindrel::catalog

#pragma once
// The secure random source of provider transfer.
#include <QByteArray>
#include <QString>

namespace vindrel::transfer {

// n bytes from the system's secure random generator; fails with StateError
// when it cannot deliver them.
QByteArray secureRandomBytes(int n);

// 24 random bytes as unpadded base64url: 32 characters.
QString newPairingSessionId();

} // namespace vindrel::transfer

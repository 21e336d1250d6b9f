/*
 * Fills byte arrays from OpenSSL's RAND_bytes, throwing rather than returning uninitialized
 * memory, and builds session ids from them.
 */
#include "transfer/secure_random.h"

#include "common/errors.h"
#include "transfer/transfer_codecs.h"

#include <openssl/rand.h>

namespace vindrel::transfer {

QByteArray secureRandomBytes(int n) {
    QByteArray bytes(n, Qt::Uninitialized);
    if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), n) != 1)
        throw StateError(QStringLiteral("The secure random source failed."));
    return bytes;
}

QString newPairingSessionId() {
    // 24 is a multiple of 3, so 24 / 3 * 4 gives 32 characters and no padding arises.
    return encodeBase64Url(secureRandomBytes(24), false);
}

} // namespace vindrel::transfer

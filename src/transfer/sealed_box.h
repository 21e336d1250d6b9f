#pragma once
// AES-256-GCM sealing of the transfer payload: 32-byte key, 12-byte nonce,
// 16-byte tag, the session id as associated data.
#include <QByteArray>

namespace vindrel::transfer {

inline constexpr int kKeyBytes = 32;
inline constexpr int kNonceBytes = 12;
inline constexpr int kTagBytes = 16;

struct SealedBox {
    QByteArray nonce;
    QByteArray ciphertext;
    QByteArray mac;
};

// Seals with a fresh random nonce. Fails with StateError when the key is not
// 32 bytes or the cipher fails.
SealedBox sealBox(const QByteArray& key, const QByteArray& plaintext,
                  const QByteArray& associatedData);

// The plaintext, or FormatError when the sizes are wrong or the tag does not
// authenticate ciphertext and associated data. Only full-length tags are
// accepted: GCM would verify a shortened one, which an attacker can guess.
QByteArray openBox(const QByteArray& key, const SealedBox& box, const QByteArray& associatedData);

} // namespace vindrel::transfer

/*
 * Seals and opens boxes with AES-256-GCM through OpenSSL's EVP calls. Both directions keep the
 * same order: choose the cipher, set the nonce length, load key and nonce, feed the associated
 * data, process the payload, finish. Sealing reads the tag after finishing, while opening must
 * supply it before. Key and associated data have to match on both sides, or opening fails.
 */
#include "transfer/sealed_box.h"

#include "common/errors.h"
#include "transfer/secure_random.h"

#include <memory>
#include <openssl/evp.h>

namespace vindrel::transfer {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw StateError(QStringLiteral("The cipher could not be created."));
    return ctx;
}

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// data() detaches a shared array, so writing through this pointer leaves other copies unchanged.
unsigned char* bytes(QByteArray& a) {
    return reinterpret_cast<unsigned char*>(a.data());
}

} // namespace

SealedBox sealBox(const QByteArray& key, const QByteArray& plaintext,
                  const QByteArray& associatedData) {
    // OpenSSL takes a bare pointer and reads 32 bytes for this cipher, so a shorter key would be
    // read past its end.
    if (key.size() != kKeyBytes)
        throw StateError(QStringLiteral("The transfer key must be 32 bytes."));
    const auto failed = [] { return StateError(QStringLiteral("Sealing failed.")); };
    SealedBox box;
    box.nonce = secureRandomBytes(kNonceBytes);
    CipherContext ctx = newContext();
    int len = 0;
    // The first init only selects the cipher; the nonce length must be set before the second one
    // reads the nonce.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(box.nonce)) != 1)
        throw failed();
    // A null output buffer marks the input as associated data, which is authenticated but not
    // encrypted.
    if (!associatedData.isEmpty() &&
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(associatedData),
                          int(associatedData.size())) != 1)
        throw failed();
    box.ciphertext.resize(plaintext.size());
    int written = 0;
    if (!plaintext.isEmpty()) {
        if (EVP_EncryptUpdate(ctx.get(), bytes(box.ciphertext), &len, bytes(plaintext),
                              int(plaintext.size())) != 1)
            throw failed();
        written = len;
    }
    if (EVP_EncryptFinal_ex(ctx.get(), bytes(box.ciphertext) + written, &len) != 1)
        throw failed();
    // GCM adds no padding: 100 plaintext bytes give written = 100 and len = 0, so the ciphertext
    // has 100 bytes too.
    box.ciphertext.resize(written + len);
    box.mac.resize(kTagBytes);
    // The tag can be read only once the final call has run.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes(box.mac)) != 1)
        throw failed();
    return box;
}

QByteArray openBox(const QByteArray& key, const SealedBox& box, const QByteArray& associatedData) {
    if (key.size() != kKeyBytes || box.nonce.size() != kNonceBytes || box.mac.size() != kTagBytes)
        throw FormatError(QStringLiteral("sealed box of the wrong size"));
    const auto rejected = [] { return FormatError(QStringLiteral("authentication failed")); };
    CipherContext ctx = newContext();
    int len = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), bytes(box.nonce)) != 1)
        throw rejected();
    if (!associatedData.isEmpty() &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(associatedData),
                          int(associatedData.size())) != 1)
        throw rejected();
    QByteArray plaintext(box.ciphertext.size(), Qt::Uninitialized);
    int written = 0;
    if (!box.ciphertext.isEmpty()) {
        if (EVP_DecryptUpdate(ctx.get(), bytes(plaintext), &len, bytes(box.ciphertext),
                              int(box.ciphertext.size())) != 1)
            throw rejected();
        written = len;
    }
    // The control call takes a non-const pointer, so it gets a copy of the tag.
    QByteArray tag = box.mac;
    // The final call compares the tags. Until it succeeds the plaintext is unauthenticated, and a
    // mismatch throws before any of it is returned.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, bytes(tag)) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), bytes(plaintext) + written, &len) != 1)
        throw rejected();
    plaintext.resize(written + len);
    return plaintext;
}

} // namespace vindrel::transfer

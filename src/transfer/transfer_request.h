#pragma once
// The transfer request: the sealed saved provider as the sender writes it, and
// the receiver's judgement of a body against its session.
#include "catalog/core/provider_config.h"
#include "transfer/sealed_box.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace vindrel::transfer {

// Bodies and declared lengths above this are refused.
inline constexpr qsizetype kMaxRequestBodyBytes = 16384;

// {"session", "nonce", "ciphertext", "mac"} in that order, padded base64url.
QByteArray transferRequestJson(const QString& sessionId, const SealedBox& box);

// The saved-provider JSON sealed for the offer's session.
QByteArray sealedTransferRequest(const QString& sessionId, const QByteArray& secret,
                                 const catalog::SavedProvider& provider);

struct BodyVerdict {
    int status = 400;
    std::optional<catalog::SavedProvider> provider; // set with 202
    // The text of the format failure behind a 400, when it has one: "La
    // solicitud supera el límite.", "Contenido no válido." or "El proveedor
    // recibido no es válido.". Never sent: the answer is the status alone.
    QString failure;
};

// The provider of an opened plaintext, or TransferFormatError with
// "Contenido no válido." (not a JSON object) or "El proveedor recibido no es
// válido." (an id, name or source that is refused).
catalog::SavedProvider decodeReceivedProvider(const QByteArray& plaintext);

// Decodes and authenticates a body read whole: 202 with the provider, 403 for
// a body that is not an object of this session, 400 for anything else that
// is wrong, among it a body over kMaxRequestBodyBytes (a reader stops one
// byte past the limit, so that no more is buffered).
BodyVerdict judgeTransferBody(const QByteArray& body, const QString& sessionId,
                              const QByteArray& secret);

} // namespace vindrel::transfer

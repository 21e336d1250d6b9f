#pragma once
// The receiver's pairing code: its endpoint, session id and secret, written as
// a link on the account portal whose fragment carries the offer as JSON.
#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QUrl>

namespace vindrel::transfer {

// The path every transfer request goes to.
inline constexpr QLatin1StringView kTransferPath{"/source-transfer"};

class PairingOffer {
  public:
    PairingOffer() = default;
    PairingOffer(QUrl endpoint, QString sessionId, QByteArray secret)
        : endpoint_(std::move(endpoint)), sessionId_(std::move(sessionId)),
          secret_(std::move(secret)) {}

    const QUrl& endpoint() const { return endpoint_; }
    const QString& sessionId() const { return sessionId_; }
    const QByteArray& secret() const { return secret_; }

    // Reads a scanned or linked text (a pairing link or the bare payload JSON).
    // Fails with TransferFormatError: "Este QR no es de Vindrel Player." for a
    // text that is no pairing payload, "El QR de emparejamiento no es válido."
    // for an offer whose fields are not usable (both translated).
    static PairingOffer parse(const QString& text);

  private:
    QUrl endpoint_;
    QString sessionId_;
    QByteArray secret_;
};

// The payload JSON {"v", "endpoint", "session", "secret"} in that order.
QByteArray pairingPayloadJson(const QUrl& endpoint, const QString& sessionId,
                              const QByteArray& secret);

// accountPortalBaseUrl + "/emparejar#" + unpadded base64url of the payload.
QString pairingLink(const QUrl& endpoint, const QString& sessionId, const QByteArray& secret);

// The address of the portal's pairing page, before "#".
QString pairingPageAddress();

// The payload JSON of a pairing link, or the text itself when it is none.
// Fails with FormatError when the fragment does not decode.
QString pairingPayloadText(const QString& text);

} // namespace vindrel::transfer

Q_DECLARE_METATYPE(vindrel::transfer::PairingOffer)

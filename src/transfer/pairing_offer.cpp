/*
 * Writes and reads the pairing code. On the way out, pairingLink() encodes the payload JSON as
 * base64url and puts it behind the page address and "#". On the way in, PairingOffer::parse()
 * takes that apart through pairingPayloadText() and checks every field before an offer is built.
 * Its two failures mark how far a text got: notOurCode() until a version one payload is
 * recognised, invalidOffer() from then on.
 */
#include "transfer/pairing_offer.h"

#include "common/build_settings.h"
#include "common/text.h"
#include "common/translation.h"
#include "transfer/transfer_codecs.h"
#include "transfer/transfer_errors.h"
#include "transfer/transfer_network.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace vindrel::transfer {

namespace {

TransferFormatError notOurCode() {
    return TransferFormatError(translate(QStringLiteral("Este QR no es de Vindrel Player.")));
}

TransferFormatError invalidOffer() {
    return TransferFormatError(translate(QStringLiteral("El QR de emparejamiento no es válido.")));
}

// The member as text; none when it is missing, null or of another kind.
std::optional<QString> textMember(const rapidjson::Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsString())
        return std::nullopt;
    return QString::fromUtf8(it->value.GetString(), qsizetype(it->value.GetStringLength()));
}

// Both 1 and 1.0 count as version one; the text "1", the number 2 and a missing member do not.
bool isVersionOne(const rapidjson::Value& object) {
    auto it = object.FindMember("v");
    if (it == object.MemberEnd() || !it->value.IsNumber())
        return false;
    return it->value.IsInt() ? it->value.GetInt() == 1 : it->value.GetDouble() == 1.0;
}

} // namespace

QString pairingPageAddress() {
    return QString(kAccountPortalBaseUrl) + QStringLiteral("/emparejar");
}

// The secret is encoded here on its own, and pairingLink() then encodes the whole JSON again. A
// 32-byte secret becomes 43 characters, since the padding is left out.
QByteArray pairingPayloadJson(const QUrl& endpoint, const QString& sessionId,
                              const QByteArray& secret) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    const auto text = [&w](const char* key, const QString& value) {
        w.Key(key);
        const QByteArray utf8 = value.toUtf8();
        w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
    };
    w.StartObject();
    w.Key("v");
    w.Int(1);
    text("endpoint", endpoint.toString(QUrl::FullyEncoded));
    text("session", sessionId);
    text("secret", encodeBase64Url(secret, false));
    w.EndObject();
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

// Browsers leave the part after "#" out of the page request, so requesting the link's page does
// not carry the secret to the portal.
QString pairingLink(const QUrl& endpoint, const QString& sessionId, const QByteArray& secret) {
    return pairingPageAddress() + u'#' +
           encodeBase64Url(pairingPayloadJson(endpoint, sessionId, secret), false);
}

// A text without the prefix passes through unchanged. That is how bare JSON is accepted, and a
// foreign code then fails in parse() at the JSON step.
QString pairingPayloadText(const QString& text) {
    const QString prefix = pairingPageAddress() + u'#';
    if (!text.startsWith(prefix))
        return text;
    return decodeStrictUtf8(decodeBase64UrlPadded(text.mid(prefix.size())));
}

PairingOffer PairingOffer::parse(const QString& text) {
    rapidjson::Document doc;
    try {
        const QByteArray json = pairingPayloadText(trimText(text)).toUtf8();
        doc.Parse<rapidjson::kParseValidateEncodingFlag>(json.constData(), size_t(json.size()));
    } catch (const FormatError&) {
        throw notOurCode();
    }
    // The order matters: isVersionOne() looks up a member, which rapidjson allows only on an
    // object.
    if (doc.HasParseError() || !doc.IsObject() || !isVersionOne(doc))
        throw notOurCode();

    const std::optional<QString> endpointText = textMember(doc, "endpoint");
    const std::optional<QString> session = textMember(doc, "session");
    const std::optional<QString> secretText = textMember(doc, "secret");
    if (!endpointText || !session || !secretText)
        throw invalidOffer();
    const QUrl endpoint(*endpointText, QUrl::StrictMode);
    // A URL without a port counts as port 80 and passes, while an explicit port 0 is refused. The
    // host check keeps a scanned code from directing the sender to a host that isPrivateIpv4()
    // rejects. A session id of 23 characters fails, one of 24 passes.
    if (!endpoint.isValid() || endpoint.scheme() != u"http" || endpoint.path() != kTransferPath ||
        endpoint.hasQuery() || endpoint.hasFragment() || !endpoint.userInfo().isEmpty() ||
        !TransferNetwork::isPrivateIpv4(endpoint.host()) || endpoint.port(80) <= 0 ||
        session->size() < 24)
        throw invalidOffer();
    QByteArray secret;
    try {
        secret = decodeBase64UrlPadded(*secretText);
    } catch (const FormatError&) {
        throw invalidOffer();
    }
    // The length is that of the decoded bytes, not of the text, so 31 or 33 bytes are refused.
    if (secret.size() != 32)
        throw invalidOffer();
    return PairingOffer(endpoint, *session, secret);
}

} // namespace vindrel::transfer

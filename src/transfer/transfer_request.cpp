/*
 * Builds the sealed request on the sending side and judges it on the receiving side. The receiver
 * checks size, JSON form and session id first, then opens the box, and parses the provider inside
 * it last. Failures travel as exceptions up to judgeTransferBody, which turns them into a status.
 * The two sides must agree on the member names, the padded base64url and the session id bytes
 * bound to the box.
 */
#include "transfer/transfer_request.h"

#include "catalog/service/provider_entry_rules.h"
#include "catalog/service/saved_provider_store.h"
#include "common/errors.h"
#include "common/text.h"
#include "transfer/transfer_codecs.h"
#include "transfer/transfer_errors.h"

#include <QRegularExpression>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace vindrel::transfer {

using catalog::SavedProvider;

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

void writeText(Writer& w, const char* key, const QString& value) {
    w.Key(key);
    const QByteArray utf8 = value.toUtf8();
    // The explicit length keeps a text with an embedded NUL whole; without it the writer would
    // stop there.
    w.String(utf8.constData(), rapidjson::SizeType(utf8.size()));
}

QString textOf(const rapidjson::Value& v) {
    return QString::fromUtf8(v.GetString(), qsizetype(v.GetStringLength()));
}

// Missing or null reads as the empty text; another kind fails.
QString textOrEmpty(const rapidjson::Value& object, const char* key) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || it->value.IsNull())
        return QString();
    if (!it->value.IsString())
        throw DataTypeError(QStringLiteral("member is not a text"));
    return textOf(it->value);
}

rapidjson::Document parseStrict(const QByteArray& utf8) {
    // The reader would step over a byte order mark; JSON on the wire has none.
    if (utf8.startsWith("\xEF\xBB\xBF"))
        throw FormatError(QStringLiteral("invalid JSON"));
    rapidjson::Document doc;
    // The flag makes the reader check the encoding inside strings too. Text after the root value
    // is an error as well, and the parsed strings are copied into the document, so utf8 need not
    // outlive it.
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(utf8.constData(), size_t(utf8.size()));
    if (doc.HasParseError())
        throw FormatError(QStringLiteral("invalid JSON"));
    return doc;
}

TransferFormatError invalidProvider() {
    return TransferFormatError(QStringLiteral("El proveedor recibido no es válido."));
}

// Writes one member out again as a JSON text of its own, since providerConfigFromJson takes text
// and not a parsed value.
QByteArray valueJson(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    value.Accept(w);
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

// Whole-text match: "$" alone would let a final line feed through.
const QRegularExpression& providerIdPattern() {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{8,100}")));
    return pattern;
}

} // namespace

SavedProvider decodeReceivedProvider(const QByteArray& plaintext) {
    rapidjson::Document doc;
    try {
        doc = parseStrict(decodeStrictUtf8(plaintext).toUtf8());
    } catch (const FormatError&) {
        // Bytes that cannot be parsed become a null document, so they meet the same refusal below
        // as valid JSON of another kind, such as [1].
        doc.SetNull();
    }
    if (!doc.IsObject())
        throw TransferFormatError(QStringLiteral("Contenido no válido."));
    const QString id = textOrEmpty(doc, "id");
    // The name is judged and saved in its trimmed form, while the id is taken as it came: a blank
    // beside it fails the pattern.
    const QString name = trimText(textOrEmpty(doc, "name"));
    auto source = doc.FindMember("source");
    if (!providerIdPattern().match(id).hasMatch() || !catalog::isShowableProviderName(name) ||
        source == doc.MemberEnd() || !source->value.IsObject())
        throw invalidProvider();
    catalog::ProviderConfig config = catalog::providerConfigFromJson(valueJson(source->value));
    // The rules of a provider typed into the form: what it would refuse is
    // not saved from another installation either.
    if (!catalog::isAcceptableProviderConfig(config))
        throw invalidProvider();
    return SavedProvider{id, name, std::move(config)};
}

QByteArray transferRequestJson(const QString& sessionId, const SealedBox& box) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    writeText(w, "session", sessionId);
    // The receiver reads these three with decodeBase64UrlPadded, so the padding asked for by true
    // belongs to the format.
    writeText(w, "nonce", encodeBase64Url(box.nonce, true));
    writeText(w, "ciphertext", encodeBase64Url(box.ciphertext, true));
    writeText(w, "mac", encodeBase64Url(box.mac, true));
    w.EndObject();
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

QByteArray sealedTransferRequest(const QString& sessionId, const QByteArray& secret,
                                 const SavedProvider& provider) {
    const QByteArray plaintext = catalog::savedProviderToJson(provider);
    // The session id goes into the seal as well as beside it; judgeTransferBody hands the same
    // UTF-8 bytes to openBox.
    return transferRequestJson(sessionId, sealBox(secret, plaintext, sessionId.toUtf8()));
}

BodyVerdict judgeTransferBody(const QByteArray& body, const QString& sessionId,
                              const QByteArray& secret) {
    try {
        // A body of 16384 bytes passes and one of 16385 fails, before any decoding work is spent
        // on it.
        if (body.size() > kMaxRequestBodyBytes)
            throw TransferFormatError(QStringLiteral("La solicitud supera el límite."));
        const rapidjson::Document doc = parseStrict(decodeStrictUtf8(body).toUtf8());
        // A body that is valid JSON but names no session of ours is refused
        // as such, whatever else it holds.
        if (!doc.IsObject())
            return {403, std::nullopt, {}};
        auto session = doc.FindMember("session");
        if (session == doc.MemberEnd() || !session->value.IsString() ||
            textOf(session->value) != sessionId)
            return {403, std::nullopt, {}};
        SealedBox box;
        box.ciphertext = decodeBase64UrlPadded(textOrEmpty(doc, "ciphertext"));
        box.nonce = decodeBase64UrlPadded(textOrEmpty(doc, "nonce"));
        box.mac = decodeBase64UrlPadded(textOrEmpty(doc, "mac"));
        // Opening comes before decodeReceivedProvider, so the content is not parsed until openBox
        // has returned it.
        const QByteArray plaintext = openBox(secret, box, sessionId.toUtf8());
        // When decodeReceivedProvider throws, no 202 verdict comes into being and a handler below
        // answers 400.
        return {202, decodeReceivedProvider(plaintext), {}};
    } catch (const TransferFormatError& e) {
        // This handler must stand before the general one, which would also match and lose the
        // text.
        return {400, std::nullopt, e.text()};
    } catch (const std::exception&) {
        return {400, std::nullopt, {}};
    }
}

} // namespace vindrel::transfer

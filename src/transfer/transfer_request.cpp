#include "transfer/transfer_request.h"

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
    doc.Parse<rapidjson::kParseValidateEncodingFlag>(utf8.constData(), size_t(utf8.size()));
    if (doc.HasParseError())
        throw FormatError(QStringLiteral("invalid JSON"));
    return doc;
}

TransferFormatError invalidProvider() {
    return TransferFormatError(QStringLiteral("El proveedor recibido no es válido."));
}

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

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Marks that reorder how the text around them is shown.
bool isBidiControl(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// A name is shown as it is: nothing that is not shown, or that changes how
// the rest is shown.
bool isShowableName(const QString& name) {
    for (QChar c : name)
        if (isControl(c.unicode()) || isBidiControl(c.unicode()))
            return false;
    return true;
}

// What is sent to a server beside the URL (user name, password): no line
// breaks or NUL, which would end or split it on its way.
bool isPlainField(const QString& text) {
    for (QChar c : text)
        if (c == u'\0' || c == u'\r' || c == u'\n')
            return false;
    return true;
}

// A provider URL is fetched later: only http or https, or a host (with its
// port) that the reader prefixes with "http://", and no control characters.
bool isProviderUrl(const QString& url) {
    const QString text = trimText(url);
    for (QChar c : text)
        if (isControl(c.unicode()))
            return false;
    static const QRegularExpression scheme(
        QRegularExpression::anchoredPattern(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*):(.*)")),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression port(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+(/.*)?")),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = scheme.match(text);
    if (!match.hasMatch())
        return true;
    const QString name = match.captured(1).toLower();
    return name == u"http" || name == u"https" || port.match(match.captured(2)).hasMatch();
}

bool isSafeConfig(const catalog::ProviderConfig& config) {
    if (const auto* xtream = std::get_if<catalog::XtreamConfig>(&config))
        return isProviderUrl(xtream->serverUrl) && isPlainField(xtream->username) &&
               isPlainField(xtream->password);
    const auto& m3u = std::get<catalog::M3uConfig>(config);
    return isShowableName(m3u.name) && isProviderUrl(m3u.playlistUrl) &&
           (!m3u.epgUrl || isProviderUrl(*m3u.epgUrl));
}

} // namespace

SavedProvider decodeReceivedProvider(const QByteArray& plaintext) {
    rapidjson::Document doc;
    try {
        doc = parseStrict(decodeStrictUtf8(plaintext).toUtf8());
    } catch (const FormatError&) {
        doc.SetNull();
    }
    if (!doc.IsObject())
        throw TransferFormatError(QStringLiteral("Contenido no válido."));
    const QString id = textOrEmpty(doc, "id");
    const QString name = trimText(textOrEmpty(doc, "name"));
    auto source = doc.FindMember("source");
    if (!providerIdPattern().match(id).hasMatch() || name.isEmpty() || name.size() > 80 ||
        !isShowableName(name) || source == doc.MemberEnd() || !source->value.IsObject())
        throw invalidProvider();
    catalog::ProviderConfig config = catalog::providerConfigFromJson(valueJson(source->value));
    if (!isSafeConfig(config))
        throw invalidProvider();
    return SavedProvider{id, name, std::move(config)};
}

QByteArray transferRequestJson(const QString& sessionId, const SealedBox& box) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartObject();
    writeText(w, "session", sessionId);
    writeText(w, "nonce", encodeBase64Url(box.nonce, true));
    writeText(w, "ciphertext", encodeBase64Url(box.ciphertext, true));
    writeText(w, "mac", encodeBase64Url(box.mac, true));
    w.EndObject();
    return QByteArray(buffer.GetString(), qsizetype(buffer.GetSize()));
}

QByteArray sealedTransferRequest(const QString& sessionId, const QByteArray& secret,
                                 const SavedProvider& provider) {
    const QByteArray plaintext = catalog::savedProviderToJson(provider);
    return transferRequestJson(sessionId, sealBox(secret, plaintext, sessionId.toUtf8()));
}

BodyVerdict judgeTransferBody(const QByteArray& body, const QString& sessionId,
                              const QByteArray& secret) {
    try {
        const rapidjson::Document doc = parseStrict(decodeStrictUtf8(body).toUtf8());
        // A body that is valid JSON but names no session of ours is refused
        // as such, whatever else it holds.
        if (!doc.IsObject())
            return {403, std::nullopt};
        auto session = doc.FindMember("session");
        if (session == doc.MemberEnd() || !session->value.IsString() ||
            textOf(session->value) != sessionId)
            return {403, std::nullopt};
        SealedBox box;
        box.ciphertext = decodeBase64UrlPadded(textOrEmpty(doc, "ciphertext"));
        box.nonce = decodeBase64UrlPadded(textOrEmpty(doc, "nonce"));
        box.mac = decodeBase64UrlPadded(textOrEmpty(doc, "mac"));
        const QByteArray plaintext = openBox(secret, box, sessionId.toUtf8());
        return {202, decodeReceivedProvider(plaintext)};
    } catch (const std::exception&) {
        return {400, std::nullopt};
    }
}

} // namespace vindrel::transfer

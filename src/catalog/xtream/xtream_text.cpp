#include "catalog/xtream/xtream_text.h"

#include "common/text.h"

#include <QByteArray>
#include <QStringDecoder>
#include <algorithm>

namespace vindrel::catalog {

QString cappedXtreamText(QString text) {
    // A "\u0000" escape is no character of a name: left in, it cuts the text short
    // wherever it is handed on as a C string.
    if (text.contains(QChar(u'\0')))
        text.remove(QChar(u'\0'));
    if (text.size() <= kMaxXtreamTextChars)
        return text;
    qsizetype cut = kMaxXtreamTextChars;
    if (text[cut - 1].isHighSurrogate())
        --cut;
    text.truncate(cut);
    return text;
}

QString cappedXtreamText(const char* utf8, qsizetype bytes) {
    // A UTF-16 code unit takes at most 3 UTF-8 bytes: this prefix holds the whole cap.
    qsizetype n = std::min<qsizetype>(bytes, 3 * kMaxXtreamTextChars);
    if (n < bytes)
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n; // utf8[n] continues a sequence: leave the whole sequence out
    return cappedXtreamText(QString::fromUtf8(utf8, n));
}

std::optional<QString> nonEmptyText(const std::optional<QString>& value) {
    if (!value)
        return std::nullopt;
    QString t = trimText(*value);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}
std::optional<QString> nonEmptyText(std::optional<qint64> value) {
    return value ? nonEmptyText(std::optional<QString>(numberText(*value))) : std::nullopt;
}
std::optional<QString> nonEmptyText(std::optional<double> value) {
    return value ? nonEmptyText(std::optional<QString>(numberText(*value))) : std::nullopt;
}
std::optional<QString> textOrNull(const std::optional<QString>& value) {
    return value;
}
std::optional<QString> textOrNull(std::optional<qint64> value) {
    return value ? std::optional<QString>(numberText(*value)) : std::nullopt;
}
std::optional<QString> textOrNull(std::optional<double> value) {
    return value ? std::optional<QString>(numberText(*value)) : std::nullopt;
}
std::optional<QString> firstNonEmptyText(const std::optional<QStringList>& list) {
    if (!list || list->isEmpty())
        return std::nullopt;
    return nonEmptyText(std::optional<QString>(list->first()));
}

namespace {

bool isBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// Standard base64 with padding, or none: percent-escapes decoded, URL-safe letters mapped,
// missing padding added; other characters, misplaced padding or an impossible length fail.
std::optional<QByteArray> normalisedBase64(const QString& text, bool* padded) {
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return std::nullopt;
    QByteArray s = QByteArray::fromPercentEncoding(text.toLatin1());
    s.replace('-', '+').replace('_', '/');
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == '=')
        --end;
    const qsizetype padding = s.size() - end;
    *padded = padding > 0;
    if (end == 0 || padding > 2)
        return std::nullopt;
    for (qsizetype i = 0; i < end; ++i)
        if (!isBase64Letter(s[i]))
            return std::nullopt;
    if (end % 4 == 1)
        return std::nullopt;
    QByteArray body = s.left(end);
    const qsizetype need = (4 - end % 4) % 4;
    if (padding > 0 && padding != need)
        return std::nullopt;
    body.append(need, '=');
    return body;
}

// Printable text, mostly letters, digits and blanks: what a title or description reads like.
bool readsAsText(const QString& t) {
    qsizetype words = 0;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (u < 9 || u == 11 || u == 12 || (u > 13 && u < 32) || (u >= 0x7f && u < 0xa0) ||
            u == 0xfffd)
            return false;
        if (c.isLetterOrNumber() || c.isSpace())
            ++words;
    }
    return words > 0 && words * 10 >= t.size() * 6;
}

} // namespace

QString decodeMaybeBase64(const QString& text) {
    bool padded = false;
    const std::optional<QByteArray> base64 = normalisedBase64(text, &padded);
    if (!base64)
        return text;
    // An encoder pads its output; unpadded short words are far more often plain words.
    if (!padded && text.size() < 8)
        return text;
    const QByteArray bytes = QByteArray::fromBase64(*base64);
    if (bytes.isEmpty())
        return text;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    if (utf8.hasError() || decoded.isEmpty() || !readsAsText(decoded))
        return text;
    return decoded;
}

} // namespace vindrel::catalog

#include "transfer/transfer_codecs.h"

#include "common/errors.h"

#include <QStringDecoder>

namespace vindrel::transfer {

namespace {

bool isUrlSafeLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
           u == '_';
}

FormatError invalidBase64() {
    return FormatError(QStringLiteral("invalid base64url text"));
}

} // namespace

QString encodeBase64Url(const QByteArray& bytes, bool padded) {
    QByteArray::Base64Options options = QByteArray::Base64UrlEncoding;
    if (!padded)
        options |= QByteArray::OmitTrailingEquals;
    return QString::fromLatin1(bytes.toBase64(options));
}

QByteArray decodeBase64UrlPadded(const QString& text) {
    QString padded = text;
    while (padded.size() % 4 != 0)
        padded.append(u'=');
    // Up to two "=" and only at the end; everything before them from the alphabet.
    qsizetype letters = padded.size();
    while (letters > 0 && padded.at(letters - 1) == u'=')
        --letters;
    if (padded.size() - letters > 2)
        throw invalidBase64();
    for (qsizetype i = 0; i < letters; ++i)
        if (!isUrlSafeLetter(padded.at(i)))
            throw invalidBase64();
    auto decoded = QByteArray::fromBase64Encoding(
        padded.toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw invalidBase64();
    return decoded.decoded;
}

QString decodeStrictUtf8(const QByteArray& bytes) {
    // A leading byte order mark is kept as U+FEFF, so that it is judged like
    // any other character instead of vanishing.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                     QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FormatError(QStringLiteral("invalid UTF-8"));
    return text;
}

} // namespace vindrel::transfer

#pragma once
// URLs in normalised form and form encoding of query values.
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

namespace vindrel {

// Parses a URL text; none when it does not parse or has no scheme.
std::optional<QUrl> parseUrl(const QString& text);

// Parses a stream URL as players open it: what strict parsing accepts is taken as it is;
// otherwise blanks, "[", "]", "{", "}" and the other characters players pass through (and a
// "%" that starts no escape) are percent-encoded after the host, and the text is parsed again.
// None without a scheme or a host.
std::optional<QUrl> parseLenientUrl(const QString& text);

// Scheme and host lower-cased, default port dropped, dot segments removed.
QUrl normaliseUrl(const QUrl& url);

// application/x-www-form-urlencoded form of one value: space as "+", "+" as "%2B".
QString formEncode(const QString& value);

// "a=1&b=2" with each name and value form-encoded, in the given order.
QString formQuery(const QList<QPair<QString, QString>>& pairs);

// Percent-encodes the UTF-8 bytes of the text that `keep` does not accept (upper-case hex);
// with spaceAsPlus a blank becomes "+".
QString percentEncodeBytes(const QString& text, bool (*keep)(char), bool spaceAsPlus = false);

// A character of a path segment that needs no escape: RFC 3986's pchar without "%"
// (unreserved, sub-delims, ":" and "@").
bool isPlainSegmentChar(char c);

// Percent-encodes one path segment ("/" and "+" included).
QString encodePathSegment(const QString& segment);

} // namespace vindrel

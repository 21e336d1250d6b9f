/*
 * Turns URL text into normalised QUrls, and builds percent-encoded text for queries and path
 * segments. Parsing is strict first: parseLenientUrl tries parseUrl and, when that refuses,
 * escapes the offending characters after the authority and calls parseUrl again, so both routes
 * end in normaliseUrl. Encoding runs through percentEncodeBytes, where a predicate picks the bytes
 * that stay as written. No function keeps state between calls.
 */
#include "common/url.h"

namespace vindrel {

std::optional<QUrl> parseUrl(const QString& text) {
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return normaliseUrl(url);
}

namespace {

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Characters that strict parsing refuses in a path or query but players send as they are.
bool isPassedThrough(char16_t c) {
    switch (c) {
    case ' ':
    case '"':
    case '<':
    case '>':
    case '[':
    case ']':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

// Where the path starts: after "scheme://" and the authority (whose "[" and "]" hold an
// IPv6 address and stay as written).
qsizetype pathStart(const QString& text) {
    const qsizetype slashes = text.indexOf(u"://");
    if (slashes < 0)
        return 0;
    qsizetype i = slashes + 3;
    while (i < text.size() && text[i] != u'/' && text[i] != u'?' && text[i] != u'#')
        ++i;
    return i;
}

QString encodePassedThrough(const QString& text) {
    static const char hex[] = "0123456789ABCDEF";
    const qsizetype from = pathStart(text);
    QString out = text.first(from);
    out.reserve(text.size() + 16);
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        // A "%" before two hex digits is already an escape and must not be escaped twice: "%20"
        // stays, "100%" becomes "100%25". The length test comes first, so the lookahead never
        // indexes past the end.
        const bool strayPercent = c == u'%' && !(i + 2 < text.size() && isHexDigit(text[i + 1]) &&
                                                 isHexDigit(text[i + 2]));
        if (strayPercent || isPassedThrough(c.unicode())) {
            out += u'%';
            // Two hex digits are enough because only ASCII characters get here: "{" is 0x7B and
            // gives "%7B". A code above 0xFF would index past the table.
            out += QLatin1Char(hex[c.unicode() >> 4]);
            out += QLatin1Char(hex[c.unicode() & 15]);
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace

std::optional<QUrl> parseLenientUrl(const QString& text) {
    // Nearly every playlist URL parses as it is: the fix-up runs only for the rest.
    if (auto url = parseUrl(text))
        return url;
    auto url = parseUrl(encodePassedThrough(text));
    // Escaping can make text parse that names no host, as "mailto:a b" does.
    if (!url || url->host().isEmpty())
        return std::nullopt;
    return url;
}

// RFC 3986 section 5.2.4.
static QString removeDotSegments(const QString& path) {
    QStringList out;
    const QStringList segments = path.split(u'/');
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const QString& s = segments[i];
        const bool last = i == segments.size() - 1;
        if (s == u".") {
            // A final dot segment names a directory, so an empty segment keeps the trailing slash:
            // "/a/b/.." gives "/a/".
            if (last)
                out << QString();
        } else if (s == u"..") {
            // The empty first segment of an absolute path stands for its leading slash and is
            // never removed, so "/../a" gives "/a".
            if (out.size() > 1 || (out.size() == 1 && !out.first().isEmpty()))
                out.removeLast();
            if (last)
                out << QString();
        } else {
            out << s;
        }
    }
    QString result = out.join(u'/');
    if (path.startsWith(u'/') && !result.startsWith(u'/'))
        result.prepend(u'/');
    return result;
}

static bool hasUpperAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            return true;
    return false;
}

QUrl normaliseUrl(const QUrl& input) {
    // Each step only touches the URL when it would change it: playlists hand over
    // hundreds of thousands of URLs that are nearly all normal already.
    QUrl url = input;
    // Taken in encoded form, so that an escaped slash ("%2F") does not split a segment.
    const QString path = url.path(QUrl::FullyEncoded);
    // A dot segment follows a slash, or is the whole start of a relative path.
    if (path.contains(u"/.") || path.startsWith(u'.'))
        url.setPath(removeDotSegments(path), QUrl::StrictMode);
    if (const QString scheme = url.scheme(); hasUpperAscii(scheme))
        url.setScheme(scheme.toLower());
    if (const QString host = url.host(); host != host.toLower())
        url.setHost(host.toLower());
    const QString scheme = url.scheme();
    const int port = url.port();
    // Port -1 means none to QUrl. The pairing matters: "https" on port 80 keeps its port.
    if ((scheme == u"http" && port == 80) || (scheme == u"https" && port == 443))
        url.setPort(-1);
    return url;
}

static bool isUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '*';
}

QString percentEncodeBytes(const QString& text, bool (*keep)(char), bool spaceAsPlus) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (char c : utf8) {
        if (keep(c)) {
            out += QLatin1Char(c);
        } else if (c == ' ' && spaceAsPlus) {
            out += u'+';
        } else {
            // Where char is signed, bytes from 0x80 up are negative and would give a negative
            // index; "é" (C3 A9) becomes "%C3%A9".
            const auto b = static_cast<unsigned char>(c);
            out += u'%';
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

static QString percentEncode(const QString& value, bool spaceAsPlus) {
    return percentEncodeBytes(value, isUnreserved, spaceAsPlus);
}

QString formEncode(const QString& value) {
    return percentEncode(value, true);
}

QString encodePathSegment(const QString& segment) {
    return percentEncode(segment, false);
}

QString formQuery(const QList<QPair<QString, QString>>& pairs) {
    QString out;
    for (const auto& [name, value] : pairs) {
        // Even a pair of empty strings adds "=", so only the first pair finds the text empty.
        if (!out.isEmpty())
            out += u'&';
        out += formEncode(name) + u'=' + formEncode(value);
    }
    return out;
}

// Has the signature of percentEncodeBytes' keep; as "%" is refused, text already escaped would be
// escaped again.
bool isPlainSegmentChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
        return true;
    default:
        return false;
    }
}

} // namespace vindrel

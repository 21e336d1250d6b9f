// The attribute and header texts of playlist lines: #EXTINF attributes and title, header
// directives, URL options, guide addresses.
#include "catalog/m3u/m3u_parser.h"

#include "catalog/json/lenient_json.h"
#include "catalog/m3u/m3u_words.h"
#include "common/text.h"

#include <QStringDecoder>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace vindrel::catalog {

namespace {

// The blank class of the attribute grammar.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || isTrimmable(c);
}

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Percent-decodes one "|" option value. A value that is not ASCII, has a malformed
// escape, or whose escapes do not spell UTF-8 is kept as written: one odd option must
// not cost the whole playlist.
QString decodeOptionValue(QStringView value) {
    // Nothing to decode, so the value is returned as it is, non-ASCII characters included.
    if (!value.contains(u'%'))
        return value.toString();
    QByteArray bytes;
    bytes.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        if (c > 0x7F)
            return value.toString();
        if (c != u'%') {
            bytes.append(char(c));
            continue;
        }
        // An escape needs two more characters; "%4" at the end is malformed and keeps the whole
        // value as written.
        if (i + 2 >= value.size())
            return value.toString();
        const int hi = hexValue(value[i + 1].unicode());
        const int lo = hexValue(value[i + 2].unicode());
        if (hi < 0 || lo < 0)
            return value.toString();
        // "%2F" gives 2 * 16 + 15 = 47, a slash. Bytes are gathered first and decoded together
        // because one character may be spread over several escapes.
        bytes.append(char(hi * 16 + lo));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must be QString, not auto: decode() returns a proxy that converts on assignment,
    // and hasError() knows the outcome only after that. In stateless mode a sequence cut off at
    // the end, such as a lone "%C3", counts as an error.
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return value.toString();
    return decoded;
}

QString jsonText(const rapidjson::Value& value) {
    if (value.IsString())
        return QString::fromUtf8(value.GetString(), value.GetStringLength());
    if (value.IsNull())
        return QStringLiteral("null");
    if (value.IsBool())
        return boolText(value.GetBool());
    // The order matters, since IsNumber() holds for integers too: testing it first would send
    // large integers through a double and lose digits.
    if (value.IsInt64())
        return numberText(qint64(value.GetInt64()));
    if (value.IsUint64())
        return QString::number(value.GetUint64());
    if (value.IsNumber())
        return numberText(value.GetDouble());
    // Objects and arrays are the only kinds left and are written back as compact JSON.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return QString::fromUtf8(buffer.GetString(), qsizetype(buffer.GetSize()));
}

// Unknown names and values that are empty after cleaning are dropped without a trace, so an empty
// option adds no header.
void addHeader(M3uHeaders& headers, QStringView name, QStringView value) {
    const auto known = normalizeHeaderName(name);
    if (!known)
        return;
    QString clean = cleanHeaderValue(value);
    if (!clean.isEmpty())
        headers.insert(*known, cappedText(clean));
}

} // namespace

namespace {
constexpr qsizetype kAttributeScanLimit = 8;
} // namespace

// Searches this object's own pairs, not the base. A non-empty index_ must cover all pairs, because
// a miss there is final; an empty one means the list is short enough to scan.
std::optional<qsizetype> M3uAttributes::find(QStringView key) const {
    if (!index_.isEmpty()) {
        const auto it = index_.constFind(key.toString());
        if (it != index_.constEnd())
            return *it;
        return std::nullopt;
    }
    for (qsizetype i = 0; i < pairs_.size(); ++i)
        if (pairs_[i].first == key)
            return i;
    return std::nullopt;
}

// Own pairs hide those of the base, which in turn asks its own base.
std::optional<QString> M3uAttributes::value(QStringView key) const {
    if (const std::optional<qsizetype> at = find(key))
        return pairs_[*at].second;
    if (base_)
        return base_->value(key);
    return std::nullopt;
}

// A known key keeps its place and gets the new value. A key found only in the base is added here
// and hides it; the base itself is not changed.
void M3uAttributes::insert(const QString& key, const QString& value) {
    if (const std::optional<qsizetype> at = find(key)) {
        pairs_[*at].second = value;
        return;
    }
    pairs_.append({key, value});
    if (!index_.isEmpty()) {
        // With the ninth pair the list outgrows the scan limit of 8 and all pairs are indexed at
        // once; from then on each new pair is added singly. The stored positions stay right
        // because pairs are only appended.
        index_.insert(key, pairs_.size() - 1);
    } else if (pairs_.size() > kAttributeScanLimit) {
        index_.reserve(pairs_.size() * 2);
        for (qsizetype i = 0; i < pairs_.size(); ++i)
            index_.insert(pairs_[i].first, i);
    }
}

void M3uAttributes::overwriteWith(const M3uAttributes& other) {
    // With nothing to merge on either side, list and index are copied whole. A base on either side
    // rules this out, since it would be ignored.
    if (pairs_.isEmpty() && !base_ && !other.base_) {
        pairs_ = other.pairs_;
        index_ = other.index_;
        return;
    }
    // The other's base goes first so that its own pairs, inserted afterwards, win as they do in
    // value(). The result is flat: the other's base is not linked.
    if (other.base_)
        overwriteWith(*other.base_);
    for (const auto& [k, v] : other.pairs_)
        insert(k, v);
}

void M3uAttributes::setBase(const M3uAttributes& base) {
    if (base.isEmpty())
        base_.reset();
    else
        base_ = std::make_shared<const M3uAttributes>(base);
}

qsizetype M3uAttributes::size() const {
    // A key held both here and in the base is counted on each level.
    return pairs_.size() + (base_ ? base_->size() : 0);
}

QString cappedText(QStringView text, qsizetype maxChars) {
    if (text.size() <= maxChars)
        return text.toString();
    qsizetype cut = maxChars;
    // Cutting behind a high surrogate would leave half a character, so the cut moves back by one:
    // with a limit of 5 and a pair at positions 4 and 5, four units remain.
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.first(cut).toString();
}

M3uAttributes parseAttributes(QStringView line) {
    // key = "value" anywhere in the line; key is [A-Za-z0-9_-]+.
    M3uAttributes attributes;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = line[i].unicode();
        if (!isAsciiWordChar(c) && c != u'-') {
            ++i;
            continue;
        }
        const qsizetype keyBegin = i;
        while (i < n && (isAsciiWordChar(line[i].unicode()) || line[i] == u'-'))
            ++i;
        const qsizetype keyEnd = i;
        qsizetype j = i;
        while (j < n && isBlank(line[j]))
            ++j;
        // A word without "=" is no key. i still stands right behind the word, so the scan goes on
        // there and can find a key after the blanks.
        if (j >= n || line[j] != u'=')
            continue;
        ++j;
        while (j < n && isBlank(line[j]))
            ++j;
        if (j >= n || line[j] != u'"')
            continue;
        const qsizetype valueBegin = j + 1;
        const qsizetype close = line.indexOf(u'"', valueBegin);
        if (close < 0)
            break; // no quote after this one: no later value can be closed either
        QString key = line.sliced(keyBegin, keyEnd - keyBegin).toString();
        // Keys are stored with ASCII letters in lower case, so lookups such as "tvg-name" must be
        // spelled that way. If a key is repeated, insert lets the last value win.
        for (QChar& c : key)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
        attributes.insert(key, cappedText(line.sliced(valueBegin, close - valueBegin)));
        // Continuing behind the closing quote keeps text inside a value from being taken for
        // another key.
        i = close + 1;
    }
    return attributes;
}

// The title starts after the first comma outside quotes: in group-title="News, Local",Channel 5
// the first comma is skipped and "Channel 5" is returned. Further commas belong to the title. If
// there is no such comma or nothing follows it, the tvg-name attribute is used, then an empty
// string.
QString extinfTitle(QStringView line, const M3uAttributes& attributes) {
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'"') {
            inQuotes = !inQuotes;
        } else if (c == u',' && !inQuotes) {
            QString rest = trimText(line.sliced(i + 1));
            if (!rest.isEmpty())
                return cappedText(rest);
            break;
        }
    }
    if (auto name = attributes.value(u"tvg-name"))
        return trimText(*name);
    return {};
}

M3uHeaders parseDirectiveHeaders(QStringView line) {
    M3uHeaders headers;
    if (line.startsWith(u"#EXTVLCOPT:", Qt::CaseInsensitive)) {
        const QStringView option = line.sliced(11);
        // Splitting at the first "=" lets the value contain more of them. A result of 0 means an
        // empty name, -1 no "=" at all; both give no headers.
        const qsizetype eq = option.indexOf(u'=');
        if (eq <= 0)
            return headers;
        QString name = option.first(eq).toString();
        // Turns "http-user-agent" into "user-agent", the spelling normalizeHeaderName knows.
        const qsizetype http = name.indexOf(u"http-");
        if (http >= 0)
            name.remove(http, 5);
        addHeader(headers, name, option.sliced(eq + 1));
    } else if (line.startsWith(u"#EXTHTTP:", Qt::CaseInsensitive)) {
        const QByteArray json = line.sliced(9).toUtf8();
        // The bounded reader: a value nested too deep is ignored like any undecodable one.
        ParseContext ignored;
        const JsonDocument doc = JsonDocument::parse(json, ignored);
        const rapidjson::Value* root = doc.root();
        if (!root || !root->IsObject())
            return headers;
        for (auto it = root->MemberBegin(); it != root->MemberEnd(); ++it)
            addHeader(headers, jsonText(it->name), jsonText(it->value));
    }
    return headers;
}

// The text is split before it is decoded, so an escaped "%26" ends up as "&" inside a value
// instead of starting a new option. Cleaning comes after decoding, so control characters written
// as escapes, such as "%0D%0A", are removed too.
M3uHeaders parseUrlOptions(QStringView text) {
    M3uHeaders headers;
    for (QStringView part : text.tokenize(u'&')) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq <= 0)
            continue;
        const auto name = normalizeHeaderName(part.first(eq));
        if (!name)
            continue;
        const QString value = cleanHeaderValue(decodeOptionValue(part.sliced(eq + 1)));
        if (!value.isEmpty())
            headers.insert(*name, value);
    }
    return headers;
}

// Only two headers are supported. Their spelling variants map to one key each, so "Referrer" and
// "referer" cannot stand side by side.
std::optional<QString> normalizeHeaderName(QStringView name) {
    const QString n = trimText(name).toLower();
    if (n == u"user-agent" || n == u"useragent")
        return QStringLiteral("user-agent");
    if (n == u"referer" || n == u"referrer")
        return QStringLiteral("referer");
    return std::nullopt;
}

QString cleanHeaderValue(QStringView value) {
    // Looks for control characters first, so the usual value without any is trimmed without
    // building a filtered copy.
    bool clean = true;
    for (QChar c : value)
        if (c.category() == QChar::Other_Control) {
            clean = false;
            break;
        }
    if (clean)
        return trimText(value);
    QString out;
    out.reserve(value.size());
    for (QChar c : value)
        if (c.category() != QChar::Other_Control)
            out.append(c);
    // Trimmed only after the filtering, because removing a control character at the edge can
    // expose blanks behind it.
    return trimText(out);
}

std::optional<QString> firstGuideUrl(const std::optional<QString>& attribute) {
    if (!attribute)
        return std::nullopt;
    // Blank entries are passed over: ",a,b" gives "a". A list of nothing but commas and blanks
    // gives none, like a missing attribute.
    for (QStringView part : QStringView(*attribute).tokenize(u',')) {
        QString url = trimText(part);
        if (!url.isEmpty())
            return url;
    }
    return std::nullopt;
}

} // namespace vindrel::catalog

#include "catalog/m3u/m3u_parser.h"

#include "catalog/json/lenient_json.h"
#include "catalog/m3u/m3u_fast_entry.h"
#include "catalog/m3u/m3u_words.h"
#include "common/errors.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/url.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <climits>
#include <cstring>

namespace vindrel::catalog {

namespace {

bool isAsciiWordChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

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
        if (i + 2 >= value.size())
            return value.toString();
        const int hi = hexValue(value[i + 1].unicode());
        const int lo = hexValue(value[i + 2].unicode());
        if (hi < 0 || lo < 0)
            return value.toString();
        bytes.append(char(hi * 16 + lo));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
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
    if (value.IsInt64())
        return numberText(qint64(value.GetInt64()));
    if (value.IsUint64())
        return QString::number(value.GetUint64());
    if (value.IsNumber())
        return numberText(value.GetDouble());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return QString::fromUtf8(buffer.GetString(), qsizetype(buffer.GetSize()));
}

void addHeader(M3uHeaders& headers, QStringView name, QStringView value) {
    const auto known = normalizeHeaderName(name);
    if (!known)
        return;
    QString clean = cleanHeaderValue(value);
    if (!clean.isEmpty())
        headers.insert(*known, cappedText(clean));
}

std::optional<qint64> integerAttribute(const M3uAttributes& attributes, QStringView key) {
    const auto value = attributes.value(key);
    if (!value)
        return std::nullopt;
    return parseIntegerLiteral(*value);
}

int clampToInt(qint64 value) {
    return value > INT_MAX ? INT_MAX : int(value);
}

std::optional<QString> firstAttribute(const M3uAttributes& attributes,
                                      std::initializer_list<QStringView> keys) {
    for (QStringView key : keys)
        if (auto value = attributes.value(key))
            return value;
    return std::nullopt;
}

// Header value from the pending headers, else from the first attribute that has one.
std::optional<QString> headerValue(const M3uHeaders& headers, const QString& name,
                                   const M3uAttributes& attributes,
                                   std::initializer_list<QStringView> keys) {
    const auto it = headers.constFind(name);
    if (it != headers.constEnd())
        return *it;
    for (QStringView key : keys) {
        if (auto value = attributes.value(key)) {
            QString clean = cleanHeaderValue(*value);
            if (!clean.isEmpty())
                return clean;
        }
    }
    return std::nullopt;
}

} // namespace

namespace {
constexpr qsizetype kAttributeScanLimit = 8;
} // namespace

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

std::optional<QString> M3uAttributes::value(QStringView key) const {
    if (const std::optional<qsizetype> at = find(key))
        return pairs_[*at].second;
    if (base_)
        return base_->value(key);
    return std::nullopt;
}

void M3uAttributes::insert(const QString& key, const QString& value) {
    if (const std::optional<qsizetype> at = find(key)) {
        pairs_[*at].second = value;
        return;
    }
    pairs_.append({key, value});
    if (!index_.isEmpty()) {
        index_.insert(key, pairs_.size() - 1);
    } else if (pairs_.size() > kAttributeScanLimit) {
        index_.reserve(pairs_.size() * 2);
        for (qsizetype i = 0; i < pairs_.size(); ++i)
            index_.insert(pairs_[i].first, i);
    }
}

void M3uAttributes::overwriteWith(const M3uAttributes& other) {
    if (pairs_.isEmpty() && !base_ && !other.base_) {
        pairs_ = other.pairs_;
        index_ = other.index_;
        return;
    }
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
    return pairs_.size() + (base_ ? base_->size() : 0);
}

QString cappedText(QStringView text, qsizetype maxChars) {
    if (text.size() <= maxChars)
        return text.toString();
    qsizetype cut = maxChars;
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
        for (QChar& c : key)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
        attributes.insert(key, cappedText(line.sliced(valueBegin, close - valueBegin)));
        i = close + 1;
    }
    return attributes;
}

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
        const qsizetype eq = option.indexOf(u'=');
        if (eq <= 0)
            return headers;
        QString name = option.first(eq).toString();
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

std::optional<QString> normalizeHeaderName(QStringView name) {
    const QString n = trimText(name).toLower();
    if (n == u"user-agent" || n == u"useragent")
        return QStringLiteral("user-agent");
    if (n == u"referer" || n == u"referrer")
        return QStringLiteral("referer");
    return std::nullopt;
}

QString cleanHeaderValue(QStringView value) {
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
    return trimText(out);
}

std::optional<QString> firstGuideUrl(const std::optional<QString>& attribute) {
    if (!attribute)
        return std::nullopt;
    for (QStringView part : QStringView(*attribute).tokenize(u',')) {
        QString url = trimText(part);
        if (!url.isEmpty())
            return url;
    }
    return std::nullopt;
}

namespace {

// Whether a word of `text` (runs of ASCII letters, digits and "_") equals one of
// `words` (lower-case) ignoring ASCII case. Upper-case letters outside ASCII never
// match a lower-case ASCII word, so ASCII folding is the whole comparison.
template <std::size_t N>
bool hasTokenIgnoringCase(QStringView text, const std::array<std::string_view, N>& words) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && !isAsciiWordChar(text[i].unicode()))
            ++i;
        const qsizetype begin = i;
        while (i < n && isAsciiWordChar(text[i].unicode()))
            ++i;
        const QStringView token = text.sliced(begin, i - begin);
        if (token.isEmpty())
            continue;
        for (std::string_view w : words)
            if (token.size() == qsizetype(w.size()) &&
                token.compare(QLatin1String(w.data(), qsizetype(w.size())), Qt::CaseInsensitive) ==
                    0)
                return true;
    }
    return false;
}

template <std::size_t N>
bool anyHasToken(std::initializer_list<QStringView> texts,
                 const std::array<std::string_view, N>& words) {
    for (QStringView text : texts)
        if (hasTokenIgnoringCase(text, words))
            return true;
    return false;
}

} // namespace

ContentType classifyM3uEntry(const QString& group, const QString& title, const QUrl& url) {
    const QString path = url.path();
    // The group, the title and the path are separate texts: no word spans two of them.
    if (anyHasToken({group, title, path}, kM3uSeriesWords))
        return ContentType::series;
    if (anyHasToken({group, title, path}, kM3uVodWords))
        return ContentType::vod;
    for (std::string_view ending : kM3uVodEndings) {
        const QLatin1String ext(ending.data(), qsizetype(ending.size()));
        for (qsizetype at = path.indexOf(ext, 0, Qt::CaseInsensitive); at >= 0;
             at = path.indexOf(ext, at + 1, Qt::CaseInsensitive)) {
            const qsizetype after = at + ext.size();
            if (after == path.size() || path[after] == u'?')
                return ContentType::vod;
        }
    }
    return ContentType::live;
}

std::optional<int> m3uCatchupDays(const M3uAttributes& attributes) {
    if (auto days = integerAttribute(attributes, u"catchup-days"); days && *days > 0)
        return clampToInt(*days);
    if (auto rec = integerAttribute(attributes, u"tvg-rec"); rec && *rec > 1)
        return clampToInt(*rec);
    if (auto shift = integerAttribute(attributes, u"timeshift"); shift && *shift > 0)
        return clampToInt(*shift);
    if (auto seconds = integerAttribute(attributes, u"catchup-time"); seconds && *seconds > 0)
        return clampToInt((*seconds + 86399) / 86400);
    return std::nullopt;
}

M3uCatchup m3uCatchup(const M3uAttributes& attributes) {
    M3uCatchup out;
    out.mode = firstAttribute(attributes, {u"catchup", u"catchup-type"});
    if (!out.mode) {
        auto flag = integerAttribute(attributes, u"tvg-rec");
        if (!attributes.contains(u"tvg-rec"))
            flag = integerAttribute(attributes, u"timeshift");
        if (flag && *flag >= 1)
            out.mode = QStringLiteral("default");
    }
    out.source = attributes.value(u"catchup-source");
    out.days = m3uCatchupDays(attributes);
    return out;
}

QString m3uCategoryId(QStringView group) {
    quint64 h = 17;
    for (QChar c : group)
        h = (h * 31 + c.unicode()) % (quint64(1) << 31);
    return QStringLiteral("m3u_") + QString::number(h);
}

std::optional<QString> m3uExtension(const QUrl& url) {
    const QString path = url.path().toLower();
    for (std::string_view ext : kM3uExtensionEndings)
        if (path.endsWith(QLatin1String(ext.data(), qsizetype(ext.size()))))
            return QString::fromLatin1(ext.data() + 1, qsizetype(ext.size()) - 1);
    return std::nullopt;
}

quint64 fnv1a64(QByteArrayView bytes) {
    quint64 h = 0xcbf29ce484222325ULL;
    for (char b : bytes) {
        h ^= quint8(b);
        h *= 0x100000001b3ULL;
    }
    return h;
}

QString m3uEntryId(const QString& group, const QString& line) {
    // Hashes the UTF-8 of group + "\n" + line, encoded into one reused buffer.
    thread_local QByteArray bytes;
    thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    bytes.resize(encoder.requiredSpace(group.size() + 1 + line.size()));
    char* end = encoder.appendToBuffer(bytes.data(), group);
    *end++ = '\n';
    end = encoder.appendToBuffer(end, line);
    const quint64 h = fnv1a64(QByteArrayView(bytes.constData(), end - bytes.constData()));
    const bool negative = (h >> 63) != 0;
    // Magnitude of the signed reading, computed in unsigned arithmetic so the minimum fits.
    const quint64 magnitude = negative ? ~h + 1 : h;
    QString id = QStringLiteral("m3u_");
    if (negative)
        id += u'-';
    id += QString::number(magnitude, 16);
    return id;
}

CatalogItem catalogItemFromM3u(const M3uEntry& entry) {
    CatalogItem item;
    item.id = entry.id;
    item.name = entry.title;
    item.content_type = entry.type;
    item.icon = entry.logo;
    item.category_id = m3uCategoryId(entry.group);
    item.extension = m3uExtension(entry.url);
    item.direct_source = entry.url.toString(QUrl::FullyEncoded);
    item.tvg_id = entry.tvg_id;
    item.user_agent = entry.user_agent;
    item.referrer = entry.referrer;
    item.archive_enabled = false;
    item.catchup_mode = entry.catchup_mode;
    item.catchup_source = entry.catchup_source;
    item.catchup_days = entry.catchup_days;
    return item;
}

UserFacingError nothingPlayableError() {
    return UserFacingError(
        translate(QStringLiteral("La lista M3U no contiene contenido reproducible.")));
}

void M3uLineSplitter::feed(QByteArrayView bytes, const LineSink& line) {
    const char* data = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype begin = 0;
    // The next "\n" at or after begin (n: none), searched again only once passed, so
    // that a body of "\r" breaks alone is not searched to its end for every line.
    qsizetype nextNewline = -1;
    for (qsizetype i = 0; i < n; ++i) {
        if (nextNewline < i) {
            const auto* nl =
                static_cast<const char*>(std::memchr(data + i, '\n', std::size_t(n - i)));
            nextNewline = nl ? nl - data : n;
        }
        const auto* cr =
            static_cast<const char*>(std::memchr(data + i, '\r', std::size_t(nextNewline - i)));
        i = cr ? cr - data : nextNewline;
        if (i == n)
            break;
        if (partial_.isEmpty() && !partialTooLong_) {
            if (i - begin <= kMaxLineBytes)
                line(QByteArrayView(data + begin, i - begin));
        } else {
            if (!partialTooLong_ && partial_.size() + (i - begin) <= kMaxLineBytes) {
                partial_.append(data + begin, i - begin);
                line(partial_);
            }
            partial_.clear();
            partialTooLong_ = false;
        }
        begin = i + 1;
    }
    if (begin < n && !partialTooLong_) {
        if (partial_.size() + (n - begin) > kMaxLineBytes) {
            partial_.clear();
            partialTooLong_ = true;
        } else {
            partial_.append(data + begin, n - begin);
        }
    }
}

void M3uLineSplitter::finish(const LineSink& line) {
    if (!partial_.isEmpty() && !partialTooLong_)
        line(partial_);
    partial_.clear();
    partialTooLong_ = false;
}

M3uPlaylistParser::M3uPlaylistParser(EntrySink entrySink, GuideUrlSink guideUrlSink)
    : M3uPlaylistParser(std::move(entrySink), std::move(guideUrlSink), M3uParserState(), 0) {}

M3uPlaylistParser::M3uPlaylistParser(EntrySink entrySink, GuideUrlSink guideUrlSink,
                                     M3uParserState start, qsizetype acceptedBefore)
    : entrySink_(std::move(entrySink)), guideUrlSink_(std::move(guideUrlSink)),
      lineSink_([this](QByteArrayView raw) { lineBytes(raw); }),
      headerAttributes_(std::move(start.headerAttributes)),
      pendingAttributes_(std::move(start.pendingAttributes)),
      pendingTitle_(std::move(start.pendingTitle)),
      pendingHeaders_(std::move(start.pendingHeaders)), acceptedUrlLines_(acceptedBefore) {}

void M3uPlaylistParser::feed(QByteArrayView bytes) {
    // "\r\n" yields an empty line in between, which is skipped like any blank line.
    lines_.feed(bytes, lineSink_);
}

void M3uPlaylistParser::setFastEntrySink(FastEntrySink sink) {
    fastEntrySink_ = std::move(sink);
    fastHeader_ = fastEntrySink_ && M3uFastEntries::headerAllows(headerAttributes_);
}

void M3uPlaylistParser::finishPart() {
    lines_.finish(lineSink_);
    if (holdingExtinf_) {
        holdingExtinf_ = false;
        decodedLine(heldExtinf_);
    }
}

void M3uPlaylistParser::finish() {
    finishPart();
    if (entries_ == 0)
        throw nothingPlayableError();
}

M3uParserState M3uPlaylistParser::state() const {
    return M3uParserState{headerAttributes_, pendingAttributes_, pendingTitle_, pendingHeaders_};
}

void M3uPlaylistParser::lineBytes(QByteArrayView raw) {
    // The splitter already dropped lines over kMaxLineBytes.
    // Cheap skip of blank lines before decoding.
    qsizetype b = 0;
    while (b < raw.size() && (raw[b] == ' ' || raw[b] == '\t'))
        ++b;
    if (b == raw.size())
        return;
    if (fastHeader_) {
        if (holdingExtinf_) {
            holdingExtinf_ = false;
            if (fastEntrySink_(heldExtinf_, raw)) {
                ++acceptedUrlLines_;
                ++entries_;
                return;
            }
            decodedLine(heldExtinf_);
        } else if (raw.startsWith("#EXTINF") && !hasPending()) {
            // Held until the next line shows whether the pair makes a plain entry.
            heldExtinf_.resize(raw.size());
            std::memcpy(heldExtinf_.data(), raw.data(), std::size_t(raw.size()));
            holdingExtinf_ = true;
            return;
        }
    }
    decodedLine(raw);
}

void M3uPlaylistParser::decodedLine(QByteArrayView raw) {
    const QString text = trimText(QString::fromUtf8(raw));
    if (text.isEmpty())
        return;
    line(text);
}

void M3uPlaylistParser::line(const QString& text) {
    if (text.startsWith(u"#EXTM3U", Qt::CaseInsensitive)) {
        headerAttributes_ = parseAttributes(text);
        if (guideUrlSink_) {
            auto url = headerAttributes_.value(u"url-tvg");
            if (!url)
                url = headerAttributes_.value(u"x-tvg-url");
            guideUrlSink_(firstGuideUrl(url));
        }
        fastHeader_ = fastEntrySink_ && M3uFastEntries::headerAllows(headerAttributes_);
        return;
    }
    if (text.startsWith(u"#EXTINF")) {
        pendingAttributes_ = parseAttributes(text);
        pendingAttributes_.setBase(headerAttributes_);
        pendingTitle_ = extinfTitle(text, pendingAttributes_);
        return;
    }
    if (text.startsWith(u'#')) {
        const M3uHeaders headers = parseDirectiveHeaders(text);
        for (auto it = headers.cbegin(); it != headers.cend(); ++it)
            pendingHeaders_.insert(it.key(), it.value());
        return;
    }
    if (!text.startsWith(u"http://") && !text.startsWith(u"https://") &&
        !text.startsWith(u"rtmp://") && !text.startsWith(u"rtsp://"))
        return;
    urlLine(text);
}

void M3uPlaylistParser::urlLine(const QString& text) {
    const qsizetype bar = text.indexOf(u'|');
    QString urlText;
    M3uHeaders optionHeaders;
    if (bar >= 0) {
        urlText = trimText(QStringView(text).first(bar));
        optionHeaders = parseUrlOptions(QStringView(text).sliced(bar + 1));
    } else {
        urlText = text;
    }
    // Options count towards the pending headers even when the URL itself is unusable.
    for (auto it = optionHeaders.cbegin(); it != optionHeaders.cend(); ++it)
        pendingHeaders_.insert(it.key(), it.value());
    const auto url = parseLenientUrl(urlText);
    if (!url)
        return;

    const auto& attributes = pendingAttributes_;
    QString group = trimText(attributes.value(u"group-title").value_or(QString()));
    if (group.isEmpty())
        group = QStringLiteral("General");
    ++acceptedUrlLines_;

    M3uEntry entry;
    entry.group = internGroup(group);
    if (!pendingTitle_.isEmpty()) {
        entry.title = pendingTitle_;
    } else if (QString name = trimText(attributes.value(u"tvg-name").value_or(QString()));
               !name.isEmpty()) {
        entry.title = name;
    } else {
        entry.title = QStringLiteral("Elemento ") + QString::number(acceptedUrlLines_);
        numberedTitles_.emplace_back(entries_, acceptedUrlLines_);
    }
    entry.url = *url;
    entry.type = classifyM3uEntry(entry.group, entry.title, entry.url);
    entry.id = m3uEntryId(entry.group, text);
    entry.logo = attributes.value(u"tvg-logo");
    entry.tvg_id = attributes.value(u"tvg-id");
    entry.user_agent = headerValue(pendingHeaders_, QStringLiteral("user-agent"), attributes,
                                   {u"http-user-agent", u"user-agent"});
    entry.referrer = headerValue(pendingHeaders_, QStringLiteral("referer"), attributes,
                                 {u"http-referrer", u"http-referer"});
    M3uCatchup catchup = m3uCatchup(attributes);
    entry.catchup_mode = std::move(catchup.mode);
    entry.catchup_source = std::move(catchup.source);
    entry.catchup_days = catchup.days;

    pendingHeaders_.clear();
    pendingTitle_.clear();
    pendingAttributes_ = M3uAttributes();
    ++entries_;
    entrySink_(std::move(entry));
}

const QString& M3uPlaylistParser::internGroup(const QString& group) {
    auto it = groups_.find(group);
    if (it == groups_.end())
        it = groups_.insert(group, group);
    return *it;
}

} // namespace vindrel::catalog

#include "catalog/m3u/m3u_fast_entry.h"

#include "catalog/database/catalog_database.h"
#include "catalog/m3u/m3u_words.h"
#include "common/text.h"
#include "common/url.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace vindrel::catalog {

namespace {

using Bytes = QByteArrayView;

// Valid UTF-8 only: the line was checked before any of these run.
int sequenceLength(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

char32_t codePointAt(const char* p, int length) {
    const auto b = [p](int i) { return char32_t(static_cast<unsigned char>(p[i])); };
    switch (length) {
    case 1:
        return b(0);
    case 2:
        return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    case 3:
        return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    default:
        return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
    }
}

// The text rules look at UTF-16 units: a character beyond the BMP is two surrogates,
// neither of them blank.
bool trimmable(char32_t c) {
    if (c < 0x80)
        return c == U' ' || (c >= U'\t' && c <= U'\r'); // isTrimmable's ASCII members
    return c < 0x10000 && isTrimmable(QChar(char16_t(c)));
}

// The blank class of the attribute grammar.
bool attributeBlank(char32_t c) {
    return c == U' ' || c == U'\t' || trimmable(c);
}

// Bytes taken by the blank at p, 0 when the character there is none.
int blankAt(const char* p) {
    const auto lead = static_cast<unsigned char>(*p);
    if (lead < 0x80)
        return attributeBlank(lead) ? 1 : 0;
    const int length = sequenceLength(lead);
    return attributeBlank(codePointAt(p, length)) ? length : 0;
}

// trimText, on valid UTF-8.
Bytes trimmed(Bytes text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end) {
        const int length = sequenceLength(static_cast<unsigned char>(*begin));
        if (!trimmable(codePointAt(begin, length)))
            break;
        begin += length;
    }
    while (end > begin) {
        const char* last = end - 1;
        while (last > begin && (static_cast<unsigned char>(*last) & 0xC0) == 0x80)
            --last;
        if (!trimmable(codePointAt(last, int(end - last))))
            break;
        end = last;
    }
    return Bytes(begin, end - begin);
}

bool isAsciiWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool equalsIgnoringAsciiCase(Bytes text, std::string_view lower) {
    if (std::size_t(text.size()) != lower.size())
        return false;
    for (std::size_t i = 0; i < lower.size(); ++i)
        if (asciiLower(text[qsizetype(i)]) != lower[i])
            return false;
    return true;
}

// The attributes an entry reads; the header may set none of them for this way to apply.
enum Key : int {
    GroupTitle,
    TvgName,
    TvgLogo,
    TvgId,
    Catchup,
    CatchupType,
    CatchupSource,
    CatchupDays,
    TvgRec,
    Timeshift,
    CatchupTime,
    HttpUserAgent,
    UserAgent,
    HttpReferrer,
    HttpReferer,
    KeyCount
};
constexpr std::array<std::string_view, KeyCount> kKeys = {
    "group-title",  "tvg-name",        "tvg-logo",     "tvg-id",        "catchup",
    "catchup-type", "catchup-source",  "catchup-days", "tvg-rec",       "timeshift",
    "catchup-time", "http-user-agent", "user-agent",   "http-referrer", "http-referer"};
constexpr int kFirstCatchupKey = Catchup;
constexpr int kLastCatchupKey = CatchupTime;

int keyOf(Bytes key) {
    for (int k = 0; k < KeyCount; ++k)
        if (equalsIgnoringAsciiCase(key, kKeys[std::size_t(k)]))
            return k;
    return -1;
}

using Values = std::array<std::optional<Bytes>, KeyCount>;

// parseAttributes, keeping the values of the keys above; false when one of them would
// be cut to kMaxEntryTextChars.
bool scanAttributes(Bytes line, Values& values) {
    const char* p = line.data();
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        if (!isAsciiWordByte(p[i]) && p[i] != '-') {
            ++i;
            continue;
        }
        const qsizetype keyBegin = i;
        while (i < n && (isAsciiWordByte(p[i]) || p[i] == '-'))
            ++i;
        const qsizetype keyEnd = i;
        qsizetype j = i;
        for (int b; j < n && (b = blankAt(p + j)) > 0;)
            j += b;
        if (j >= n || p[j] != '=')
            continue;
        ++j;
        for (int b; j < n && (b = blankAt(p + j)) > 0;)
            j += b;
        if (j >= n || p[j] != '"')
            continue;
        const qsizetype valueBegin = j + 1;
        const auto* close =
            static_cast<const char*>(std::memchr(p + valueBegin, '"', std::size_t(n - valueBegin)));
        if (!close)
            break;
        const qsizetype valueEnd = close - p;
        if (const int key = keyOf(Bytes(p + keyBegin, keyEnd - keyBegin)); key >= 0) {
            // Bytes are never fewer than UTF-16 units: within this, nothing is cut.
            if (valueEnd - valueBegin > kMaxEntryTextChars)
                return false;
            values[std::size_t(key)] = Bytes(p + valueBegin, valueEnd - valueBegin);
        }
        i = valueEnd + 1;
    }
    return true;
}

// Where the first comma outside quotes is (each '"' opens or closes them); -1 if none.
qsizetype titleComma(Bytes line) {
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p < end) {
        if (*p == ',')
            return p - line.data();
        if (*p == '"') {
            const auto* close =
                static_cast<const char*>(std::memchr(p + 1, '"', std::size_t(end - p - 1)));
            if (!close)
                return -1;
            p = close;
        }
        ++p;
    }
    return -1;
}

// extinfTitle; none for an entry that gets a numbered title, or one that would be cut.
std::optional<Bytes> titleOf(Bytes line, const Values& values) {
    if (const qsizetype comma = titleComma(line); comma >= 0) {
        const Bytes rest = trimmed(line.sliced(comma + 1));
        if (rest.size() > kMaxEntryTextChars)
            return std::nullopt;
        if (!rest.isEmpty())
            return rest;
    }
    if (const auto& name = values[TvgName]) {
        const Bytes title = trimmed(*name);
        if (!title.isEmpty())
            return title;
    }
    return std::nullopt;
}

bool isAsciiLowerAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// "a.b.c.d", each a decimal 0..255 written without leading zeros.
bool isPlainIpv4(Bytes host) {
    int parts = 0;
    qsizetype i = 0;
    while (i <= host.size()) {
        const qsizetype begin = i;
        int value = 0;
        while (i < host.size() && host[i] >= '0' && host[i] <= '9') {
            value = value * 10 + (host[i] - '0');
            if (value > 255)
                return false;
            ++i;
        }
        const qsizetype digits = i - begin;
        if (digits == 0 || (digits > 1 && host[begin] == '0'))
            return false;
        ++parts;
        if (i == host.size())
            break;
        if (host[i] != '.')
            return false;
        ++i;
    }
    return parts == 4;
}

// Lower-case labels of letters, digits and inner hyphens, the last one starting with a
// letter (so that no IPv4 shorthand is read), none an IDN: a name QUrl keeps as written.
bool isPlainHostName(Bytes host) {
    if (host.isEmpty() || host.size() > 253)
        return false;
    qsizetype begin = 0;
    while (true) {
        qsizetype end = begin;
        while (end < host.size() && host[end] != '.')
            ++end;
        const Bytes label = host.sliced(begin, end - begin);
        if (label.isEmpty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            label.startsWith("xn--"))
            return false;
        for (char c : label)
            if (!isAsciiLowerAlnum(c) && c != '-')
                return false;
        if (end == host.size())
            return label.front() >= 'a' && label.front() <= 'z';
        begin = end + 1;
    }
}

// Characters of a path or query that QUrl keeps as written in its fully encoded form.
bool isKeptUrlByte(char c) {
    return c == '/' || isPlainSegmentChar(c);
}

// A URL line that parseLenientUrl accepts and whose fully encoded form is the line
// itself: its path, or none.
std::optional<Bytes> plainUrlPath(Bytes url) {
    int defaultPort = -1;
    qsizetype at = 0;
    if (url.startsWith("http://")) {
        defaultPort = 80;
        at = 7;
    } else if (url.startsWith("https://")) {
        defaultPort = 443;
        at = 8;
    } else if (url.startsWith("rtmp://") || url.startsWith("rtsp://")) {
        at = 7;
    } else {
        return std::nullopt;
    }
    qsizetype authorityEnd = at;
    while (authorityEnd < url.size() && url[authorityEnd] != '/' && url[authorityEnd] != '?' &&
           url[authorityEnd] != '#')
        ++authorityEnd;
    const Bytes authority = url.sliced(at, authorityEnd - at);
    Bytes host = authority;
    if (const qsizetype colon = authority.indexOf(':'); colon >= 0) {
        host = authority.first(colon);
        const Bytes port = authority.sliced(colon + 1);
        if (port.isEmpty() || port.size() > 5 || port.front() == '0')
            return std::nullopt;
        int value = 0;
        for (char c : port) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value > 65535 || value == defaultPort)
            return std::nullopt;
    }
    if (!isPlainIpv4(host) && !isPlainHostName(host))
        return std::nullopt;
    qsizetype pathEnd = url.size();
    for (qsizetype i = authorityEnd; i < url.size(); ++i) {
        const char c = url[i];
        if (c == '?') {
            if (pathEnd == url.size())
                pathEnd = i;
        } else if (!isKeptUrlByte(c)) {
            return std::nullopt;
        }
    }
    const Bytes path = url.sliced(authorityEnd, pathEnd - authorityEnd);
    // Dot segments would be removed.
    if (path.indexOf("/.") >= 0)
        return std::nullopt;
    return path;
}

// classifyM3uEntry's word test: runs of ASCII letters, digits and "_", compared without
// ASCII case; bytes of other characters are never part of a word.
template <std::size_t N> bool hasWord(Bytes text, const std::array<std::string_view, N>& words) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && !isAsciiWordByte(text[i]))
            ++i;
        const qsizetype begin = i;
        while (i < n && isAsciiWordByte(text[i]))
            ++i;
        const Bytes token = text.sliced(begin, i - begin);
        if (token.isEmpty())
            continue;
        for (std::string_view w : words)
            if (equalsIgnoringAsciiCase(token, w))
                return true;
    }
    return false;
}

bool endsWithIgnoringAsciiCase(Bytes text, std::string_view lowerSuffix) {
    return std::size_t(text.size()) >= lowerSuffix.size() &&
           equalsIgnoringAsciiCase(text.last(qsizetype(lowerSuffix.size())), lowerSuffix);
}

// classifyM3uEntry for a path without "?" (a plain path has none).
ContentType typeOf(bool groupSeries, bool groupVod, Bytes title, Bytes path) {
    if (groupSeries || hasWord(title, kM3uSeriesWords) || hasWord(path, kM3uSeriesWords))
        return ContentType::series;
    if (groupVod || hasWord(title, kM3uVodWords) || hasWord(path, kM3uVodWords))
        return ContentType::vod;
    for (std::string_view ext : kM3uVodEndings)
        if (endsWithIgnoringAsciiCase(path, ext))
            return ContentType::vod;
    return ContentType::live;
}

// m3uExtension for an ASCII path.
std::optional<std::string_view> extensionOf(Bytes path) {
    for (std::string_view ext : kM3uExtensionEndings)
        if (endsWithIgnoringAsciiCase(path, ext))
            return ext.substr(1);
    return std::nullopt;
}

quint64 fnv1aContinue(quint64 h, Bytes bytes) {
    for (char b : bytes) {
        h ^= quint8(b);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// m3uEntryId's text for a finished hash.
std::string_view entryIdText(quint64 h, char (&buffer)[24]) {
    static constexpr char hex[] = "0123456789abcdef";
    const bool negative = (h >> 63) != 0;
    quint64 magnitude = negative ? ~h + 1 : h;
    char digits[16];
    int count = 0;
    do {
        digits[count++] = hex[magnitude & 15];
        magnitude >>= 4;
    } while (magnitude != 0);
    char* out = buffer;
    out = std::copy_n("m3u_", 4, out);
    if (negative)
        *out++ = '-';
    while (count > 0)
        *out++ = digits[--count];
    return std::string_view(buffer, std::size_t(out - buffer));
}

// The text of a piece of a line, as decoding the whole line gives it: a byte-order mark
// at the start of the piece stays.
constexpr auto kPieceDecoding =
    QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

QString decodedPiece(Bytes bytes) {
    return QStringDecoder(QStringDecoder::Utf8, kPieceDecoding).decode(bytes);
}

// normalizeName (toLower, foldAccents, trimText) from UTF-8 to UTF-8, in
// buffers reused from one entry to the next.
void foldName(Bytes name, std::string& out) {
    thread_local QString text;
    thread_local QStringDecoder decoder(QStringDecoder::Utf8, kPieceDecoding);
    thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    text.resize(decoder.requiredSpace(name.size()));
    const QChar* decodedEnd = decoder.appendToBuffer(text.data(), name);
    text.truncate(decodedEnd - text.constData());
    text = std::move(text).toLower();
    foldAccents(text);
    QStringView folded = text;
    while (!folded.isEmpty() && isTrimmable(folded.front()))
        folded = folded.sliced(1);
    while (!folded.isEmpty() && isTrimmable(folded.back()))
        folded.chop(1);
    out.resize(std::size_t(encoder.requiredSpace(folded.size())));
    char* encodedEnd = encoder.appendToBuffer(out.data(), folded);
    out.resize(std::size_t(encodedEnd - out.data()));
}

bool isAscii(Bytes text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string_view view(Bytes bytes) {
    return std::string_view(bytes.data(), std::size_t(bytes.size()));
}

std::string_view view(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

} // namespace

bool M3uFastEntries::headerAllows(const M3uAttributes& header) {
    if (header.isEmpty())
        return true;
    for (std::string_view key : kKeys)
        if (header.contains(QString::fromLatin1(key.data(), qsizetype(key.size()))))
            return false;
    return true;
}

void M3uFastEntries::setRows(StagingRows& rows) {
    // Playlists have hundreds of groups, not thousands; a hostile one must not make
    // this grow for the whole import.
    constexpr qsizetype kMaxKeptGroups = 4096;
    if (groups_.size() > kMaxKeptGroups)
        groups_.clear();
    rows_ = &rows;
    ++round_;
}

M3uFastEntries::Group& M3uFastEntries::group(QByteArrayView bytes) {
    const QByteArray key = QByteArray::fromRawData(bytes.data(), bytes.size());
    if (const auto it = groups_.find(key); it != groups_.end())
        return *it;
    Group g;
    g.name = decodedPiece(bytes);
    g.categoryId = m3uCategoryId(g.name);
    g.categoryIdUtf8 = g.categoryId.toUtf8();
    g.idHash = fnv1aContinue(fnv1a64(bytes), "\n");
    g.seriesWord = hasWord(bytes, kM3uSeriesWords);
    g.vodWord = hasWord(bytes, kM3uVodWords);
    return *groups_.emplace(QByteArray(bytes.data(), bytes.size()), std::move(g));
}

std::optional<M3uFastEntries::Taken> M3uFastEntries::take(QByteArrayView extinfLine,
                                                          QByteArrayView urlLine) {
    // The URL line first: it is the cheaper test, and ASCII throughout.
    qsizetype begin = 0;
    qsizetype end = urlLine.size();
    const auto asciiBlank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (begin < end && asciiBlank(urlLine[begin]))
        ++begin;
    while (end > begin && asciiBlank(urlLine[end - 1]))
        --end;
    const Bytes url = urlLine.sliced(begin, end - begin);
    for (char c : url)
        if (c < 0x21 || c > 0x7E || c == '|')
            return std::nullopt;
    const std::optional<Bytes> path = plainUrlPath(url);
    if (!path)
        return std::nullopt;

    if (!extinfLine.isValidUtf8())
        return std::nullopt;
    const Bytes extinf = trimmed(extinfLine);
    Values values;
    if (!scanAttributes(extinf, values))
        return std::nullopt;
    const std::optional<Bytes> title = titleOf(extinf, values);
    if (!title)
        return std::nullopt;

    Bytes groupBytes = values[GroupTitle] ? trimmed(*values[GroupTitle]) : Bytes();
    if (groupBytes.isEmpty())
        groupBytes = "General";
    Group& g = group(groupBytes);
    const ContentType type = typeOf(g.seriesWord, g.vodWord, *title, *path);

    char idBuffer[24];
    const std::string_view id = entryIdText(fnv1aContinue(g.idHash, url), idBuffer);

    if (isAscii(*title)) {
        // Nothing to fold, and the title is trimmed already.
        nameNorm_.resize(std::size_t(title->size()));
        for (qsizetype i = 0; i < title->size(); ++i)
            nameNorm_[std::size_t(i)] = asciiLower((*title)[i]);
    } else {
        foldName(*title, nameNorm_);
    }

    StagingRows::Utf8Texts texts;
    texts[StagingRows::Id] = id;
    texts[StagingRows::Name] = view(*title);
    texts[StagingRows::NameNorm] = nameNorm_;
    if (values[TvgLogo])
        texts[StagingRows::Icon] = view(*values[TvgLogo]);
    texts[StagingRows::CategoryId] = view(g.categoryIdUtf8);
    texts[StagingRows::Extension] = extensionOf(*path);
    texts[StagingRows::DirectSource] = view(url);
    if (values[TvgId])
        texts[StagingRows::TvgId] = view(*values[TvgId]);

    std::int64_t catchupDays = StagingRows::kNullNumber;
    QByteArray catchupMode;
    QByteArray catchupSource;
    bool anyCatchup = false;
    for (int k = kFirstCatchupKey; k <= kLastCatchupKey; ++k)
        anyCatchup = anyCatchup || values[std::size_t(k)].has_value();
    if (anyCatchup) {
        // Rare enough to go through the parser's own rules.
        M3uAttributes attributes;
        for (int k = kFirstCatchupKey; k <= kLastCatchupKey; ++k)
            if (const auto& value = values[std::size_t(k)])
                attributes.insert(QString::fromLatin1(kKeys[std::size_t(k)].data(),
                                                      qsizetype(kKeys[std::size_t(k)].size())),
                                  decodedPiece(*value));
        const M3uCatchup catchup = m3uCatchup(attributes);
        if (catchup.mode) {
            catchupMode = catchup.mode->toUtf8();
            texts[StagingRows::CatchupMode] = view(catchupMode);
        }
        if (catchup.source) {
            catchupSource = catchup.source->toUtf8();
            texts[StagingRows::CatchupSource] = view(catchupSource);
        }
        if (catchup.days)
            catchupDays = *catchup.days;
    }
    // headerValue's rule (no header line pends here): the first key in order whose
    // cleaned value is not empty.
    const auto headerText = [&values](std::initializer_list<int> keys, QByteArray& kept) {
        for (const int k : keys)
            if (const auto& value = values[std::size_t(k)]) {
                const QString clean = cleanHeaderValue(decodedPiece(*value));
                if (!clean.isEmpty()) {
                    kept = clean.toUtf8();
                    return true;
                }
            }
        return false;
    };
    QByteArray userAgent;
    QByteArray referrer;
    if (headerText({HttpUserAgent, UserAgent}, userAgent))
        texts[StagingRows::UserAgent] = view(userAgent);
    if (headerText({HttpReferrer, HttpReferer}, referrer))
        texts[StagingRows::Referrer] = view(referrer);
    rows_->addItemUtf8(type, texts, catchupDays);
    if (g.takenRound != round_) {
        g.takenRound = round_;
        g.takenTypes = 0;
    }
    const unsigned typeBit = 1u << unsigned(type);
    const bool first = (g.takenTypes & typeBit) == 0;
    g.takenTypes |= typeBit;
    return Taken{type, &g.name, &g.categoryId, first};
}

} // namespace vindrel::catalog

// What a playlist entry is: its kind, catch-up, category, extension, id and catalog entry.
#include "catalog/m3u/m3u_parser.h"

#include "catalog/m3u/m3u_words.h"
#include "common/errors.h"
#include "common/text.h"
#include "common/translation.h"

#include <QStringEncoder>

#include <climits>

namespace vindrel::catalog {

namespace {

std::optional<qint64> integerAttribute(const M3uAttributes& attributes, QStringView key) {
    const auto value = attributes.value(key);
    if (!value)
        return std::nullopt;
    return parseIntegerLiteral(*value);
}

// Only the upper end is limited, so callers pass positive values: 3000000000 becomes 2147483647.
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
        // Happens only when separators run to the end of the text; the outer loop then stops.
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

// The order decides mixed cases: a series word anywhere beats a VOD word, and a file ending is
// tried only when no word matched. typeOf in the fast path follows the same order, so a change
// here has to be made there too.
ContentType classifyM3uEntry(const QString& group, const QString& title, const QUrl& url) {
    const QString path = url.path();
    // The group, the title and the path are separate texts: no word spans two of them.
    if (anyHasToken({group, title, path}, kM3uSeriesWords))
        return ContentType::series;
    if (anyHasToken({group, title, path}, kM3uVodWords))
        return ContentType::vod;
    for (std::string_view ending : kM3uVodEndings) {
        const QLatin1String ext(ending.data(), qsizetype(ending.size()));
        // The first hit may lie inside the path, so the search goes on: with an ending ".mp4",
        // "/a.mp4.d/b.mp4" matches only at its second hit.
        for (qsizetype at = path.indexOf(ext, 0, Qt::CaseInsensitive); at >= 0;
             at = path.indexOf(ext, at + 1, Qt::CaseInsensitive)) {
            const qsizetype after = at + ext.size();
            // QUrl::path() leaves the query out and decodes escapes, so a "?" seen here was
            // written as "%3F" in the URL.
            if (after == path.size() || path[after] == u'?')
                return ContentType::vod;
        }
    }
    return ContentType::live;
}

// Sources are tried in order, and one whose number is out of range falls through to the next
// instead of ending the search.
std::optional<int> m3uCatchupDays(const M3uAttributes& attributes) {
    if (auto days = integerAttribute(attributes, u"catchup-days"); days && *days > 0)
        return clampToInt(*days);
    // A value of 1 is not taken as a day count; m3uCatchup reads it as a plain "on" flag.
    if (auto rec = integerAttribute(attributes, u"tvg-rec"); rec && *rec > 1)
        return clampToInt(*rec);
    if (auto shift = integerAttribute(attributes, u"timeshift"); shift && *shift > 0)
        return clampToInt(*shift);
    // Seconds round up to whole days: 86400 gives 1 and 90000 gives 2.
    if (auto seconds = integerAttribute(attributes, u"catchup-time"); seconds && *seconds > 0)
        return clampToInt((*seconds + 86399) / 86400);
    return std::nullopt;
}

M3uCatchup m3uCatchup(const M3uAttributes& attributes) {
    M3uCatchup out;
    out.mode = firstAttribute(attributes, {u"catchup", u"catchup-type"});
    if (!out.mode) {
        auto flag = integerAttribute(attributes, u"tvg-rec");
        // The timeshift counts only when tvg-rec is absent, so tvg-rec="0" leaves the mode unset
        // whatever the timeshift says. The days are worked out separately and don't depend on the
        // mode.
        if (!attributes.contains(u"tvg-rec"))
            flag = integerAttribute(attributes, u"timeshift");
        if (flag && *flag >= 1)
            out.mode = QStringLiteral("default");
    }
    out.source = attributes.value(u"catchup-source");
    out.days = m3uCatchupDays(attributes);
    return out;
}

// The id depends on the group name alone, so equal names share a category without any lookup. "A"
// gives 17 * 31 + 65 = 592, hence "m3u_592", and an empty name gives "m3u_17". The remainder keeps
// h below 2^31, so the product can't overflow 64 bits.
QString m3uCategoryId(QStringView group) {
    quint64 h = 17;
    for (QChar c : group)
        h = (h * 31 + c.unicode()) % (quint64(1) << 31);
    return QStringLiteral("m3u_") + QString::number(h);
}

std::optional<QString> m3uExtension(const QUrl& url) {
    const QString path = url.path().toLower();
    // The first ending in table order wins, and its leading character is dropped, so ".ts" would
    // give "ts". The path is lower-cased, so the table has to be lower-case too.
    for (std::string_view ext : kM3uExtensionEndings)
        if (path.endsWith(QLatin1String(ext.data(), qsizetype(ext.size()))))
            return QString::fromLatin1(ext.data() + 1, qsizetype(ext.size()) - 1);
    return std::nullopt;
}

quint64 fnv1a64(QByteArrayView bytes) {
    quint64 h = 0xcbf29ce484222325ULL;
    for (char b : bytes) {
        // The cast matters where char is signed: a byte from 0x80 up would otherwise spread its
        // sign into the upper bits and change the hash.
        h ^= quint8(b);
        h *= 0x100000001b3ULL;
    }
    return h;
}

// The fast path builds the same id from a stored hash of the group and "\n", continued over the
// URL. Both ways must agree byte for byte, or one entry would get different ids depending on which
// way it was read.
QString m3uEntryId(const QString& group, const QString& line) {
    // Hashes the UTF-8 of group + "\n" + line, encoded into one reused buffer.
    thread_local QByteArray bytes;
    // Stateless, so nothing left over from one text can leak into the next call on this thread.
    thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    bytes.resize(encoder.requiredSpace(group.size() + 1 + line.size()));
    char* end = encoder.appendToBuffer(bytes.data(), group);
    *end++ = '\n';
    end = encoder.appendToBuffer(end, line);
    // requiredSpace is an upper bound, so only the bytes up to end are hashed; the rest of the
    // buffer may hold older data.
    const quint64 h = fnv1a64(QByteArrayView(bytes.constData(), end - bytes.constData()));
    // The id is the hash read as a signed number in hexadecimal: 0xff gives "m3u_ff", while all 64
    // bits set gives "m3u_-1".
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
    // The fully encoded form is what the fast path relies on: it takes only URLs whose line
    // already equals it and stores the line unchanged.
    item.direct_source = entry.url.toString(QUrl::FullyEncoded);
    item.tvg_id = entry.tvg_id;
    item.user_agent = entry.user_agent;
    item.referrer = entry.referrer;
    // Stays false even when the catch-up fields below are filled in.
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

} // namespace vindrel::catalog

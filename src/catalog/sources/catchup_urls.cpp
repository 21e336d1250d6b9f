/*
 * Decides whether a finished programme can be replayed, and builds the replay URL of a playlist
 * channel from its stream address, catch-up mode and template. The mode selects one of three ways:
 * rewriting a "live" path, renaming the last path segment, or filling a template that is appended
 * or resolved. Whichever is taken, m3uCatchupUrl passes the finished URL through one scheme check.
 * It does not repeat canCatchup's tests of the programme's end or the day limit, so a caller that
 * needs them has to ask canCatchup first.
 */
#include "catalog/sources/catchup_urls.h"

#include "common/errors.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/url.h"

#include <QRegularExpression>
#include <limits>

namespace vindrel::catalog {

namespace {

constexpr qint64 kMsPerDay = 24LL * 60 * 60 * 1000;

// Plain division rounds toward zero, while this rounds down, so times before 1970 land in the
// right second: -1500 by 1000 gives -1 with a remainder and unlike signs, hence -2. The divisor
// must not be 0.
qint64 floorDiv(qint64 value, qint64 divisor) {
    qint64 q = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --q;
    return q;
}

// Callers dereference the optional only once this holds.
bool hasTime(const std::optional<QDateTime>& time) {
    return time && time->isValid();
}

// Milliseconds are subtracted before rounding, so the result can differ from the difference of two
// unixSeconds values: from 0.9 s to 2.1 s is 1200 ms, thus 1, not 2. An end before the start gives
// a negative number.
qint64 durationSeconds(const QDateTime& start, const QDateTime& end) {
    return floorDiv(end.toMSecsSinceEpoch() - start.toMSecsSinceEpoch(), 1000);
}

// Whole minutes, rounded down: 90 seconds give 1. Anything that comes to 0 or less, such as 30
// seconds, is raised to 1, so the URL never asks for an empty recording.
qint64 durationMinutesAtLeastOne(const QDateTime& start, const QDateTime& end) {
    return std::max<qint64>(
        1, floorDiv(end.toMSecsSinceEpoch() - start.toMSecsSinceEpoch(), 60 * 1000));
}

[[noreturn]] void refuseChannel() {
    throw UserFacingError(
        translate(QStringLiteral("Esta lista no permite volver a ver programas de este canal.")));
}

// Pads to two digits, so 5 becomes "05"; a longer number is not cut.
QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Each match of pattern (one group of decimal digits, the divisor) becomes dividend / divisor
// rounded toward zero; a divisor of 0 leaves the match as written.
QString replaceDivided(const QString& text, const QRegularExpression& pattern, qint64 dividend) {
    QString out;
    qsizetype last = 0;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        out += QStringView(text).sliced(last, match.capturedStart() - last);
        last = match.capturedEnd();
        bool fits = false;
        const qulonglong divisor = match.captured(1).toULongLong(&fits);
        // A number too large for 64 bits also converts to 0, but with fits false. Testing fits
        // first keeps a written 0 apart from an overflow.
        if (fits && divisor == 0) {
            out += match.captured(0);
        } else if (!fits || divisor > qulonglong(std::numeric_limits<qint64>::max())) {
            // Larger than any dividend can be.
            out += u'0';
        } else {
            // The branches above leave a divisor from 1 to the qint64 maximum, so the cast is
            // exact. A dividend of 5400 with "{duration:60}" gives 90.
            out += QString::number(dividend / qint64(divisor));
        }
    }
    // The rest after the last match, or the whole text when nothing matched.
    out += QStringView(text).sliced(last);
    return out;
}

// A template may hold a whole address with its own scheme, so the finished URL is checked rather
// than the stream it started from.
QUrl checkedCatchupUrl(const QUrl& url) {
    if (!url.isValid())
        throw FormatError(QStringLiteral("Invalid catch-up URL"));
    if (!hasPlayableScheme(url))
        throw UserFacingError(translate(kCatchupNotPlayableText));
    return url;
}

} // namespace

const QStringList& catchupModes() {
    // m3uCatchupUrl has to know each of these modes too. One added only here would be offered by
    // canCatchup and then refused there whenever the channel has no template.
    static const QStringList modes{QStringLiteral("default"),
                                   QStringLiteral("shift"),
                                   QStringLiteral("append"),
                                   QStringLiteral("archive"),
                                   QStringLiteral("timeshift"),
                                   QStringLiteral("xc"),
                                   QStringLiteral("xtream"),
                                   QStringLiteral("flussonic"),
                                   QStringLiteral("flussonic-hls"),
                                   QStringLiteral("flussonic-ts"),
                                   QStringLiteral("fs")};
    return modes;
}

bool canCatchup(ProviderKind provider, const CatalogItem& item, const EpgProgram& programme,
                const QDateTime& now) {
    if (item.content_type != ContentType::live)
        return false;
    if (!hasTime(programme.start) || !hasTime(programme.end) || !now.isValid())
        return false;
    const QDateTime& start = *programme.start;
    const QDateTime& end = *programme.end;
    // Both comparisons are strict: a programme without length is refused, and so is one that ends
    // exactly now.
    if (!(end > start) || !(end < now))
        return false;

    std::optional<int> dayLimit;
    // For Xtream either flag is enough, the channel's or the programme's own. A playlist channel
    // must instead name a known mode.
    if (provider == ProviderKind::xtream) {
        if (!item.archive_enabled && !programme.hasArchive())
            return false;
        dayLimit = item.archive_duration_days;
    } else {
        if (!item.catchup_mode || !catchupModes().contains(trimText(*item.catchup_mode).toLower()))
            return false;
        dayLimit = item.catchup_days;
    }
    // No limit, 0 and negative numbers all mean that age does not matter.
    if (!dayLimit || *dayLimit <= 0)
        return true;
    // Age counts from the programme's start, and the limit itself is still inside: with 7 days, a
    // start exactly 604800000 ms ago qualifies.
    return now.toMSecsSinceEpoch() - start.toMSecsSinceEpoch() <= qint64(*dayLimit) * kMsPerDay;
}

qint64 unixSeconds(const QDateTime& time) {
    return floorDiv(time.toMSecsSinceEpoch(), 1000);
}

QString timeshiftTimeText(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd:HH-mm"));
}

QString isoUtcText(const QDateTime& time) {
    // QDateTime keeps milliseconds only, so the microsecond digits are always zero.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

QUrl xtreamStyleCatchupUrl(const QUrl& streamUrl, const QDateTime& start, const QDateTime& end) {
    // The path is split while still percent-encoded, so a slash written as %2F in a user name or
    // password does not start a new segment.
    const QStringList segments = streamUrl.path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    qsizetype live = -1;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        // The first "live" counts, so a user name or password that is also "live" is not taken for
        // the marker.
        if (segments[i].compare(u"live", Qt::CaseInsensitive) == 0) {
            live = i;
            break;
        }
    }
    // Three segments must follow "live", because the lines below index that far; further ones are
    // dropped.
    if (live < 0 || segments.size() - live - 1 < 3)
        refuseChannel();
    // Segments before "live" stay in front. For 90 minutes from 2024-03-05 20:00 UTC,
    // /live/u/p/5.ts becomes /timeshift/u/p/90/2024-03-05:20-00/5.ts.
    QStringList path = segments.mid(0, live);
    path << QStringLiteral("timeshift") << segments[live + 1] << segments[live + 2]
         << QString::number(durationMinutesAtLeastOne(start, end)) << timeshiftTimeText(start)
         << segments[live + 3];
    QUrl url = streamUrl;
    url.setPath(u'/' + path.join(u'/'), QUrl::StrictMode);
    // A null text removes the query together with its "?"; an empty but non-null one would leave a
    // bare "?".
    url.setQuery(QString());
    url.setFragment(QString());
    return normaliseUrl(url);
}

QUrl flussonicArchiveUrl(const QUrl& streamUrl, const QDateTime& start, const QDateTime& end) {
    QString path = streamUrl.path(QUrl::FullyEncoded);
    const bool rooted = path.startsWith(u'/');
    // The leading slash is taken off before the split, which would otherwise yield an empty first
    // segment, and is put back when the path is set.
    if (rooted)
        path.remove(0, 1);
    if (path.isEmpty())
        refuseChannel();
    QStringList segments = path.split(u'/');
    const QString& last = segments.last();
    const qsizetype dot = last.lastIndexOf(u'.');
    // The extension is a copy, made before the segment that last refers to is overwritten. Only
    // the part from the last dot counts, so "a.b.ts" gives ".ts". With 3600 seconds from
    // 1709668800, index.m3u8 becomes archive-1709668800-3600.m3u8.
    const QString extension = dot >= 0 ? last.sliced(dot) : QStringLiteral(".m3u8");
    segments.last() = QStringLiteral("archive-") + QString::number(unixSeconds(start)) + u'-' +
                      QString::number(durationSeconds(start, end)) + extension;
    QUrl url = streamUrl;
    url.setPath((rooted ? QStringLiteral("/") : QString()) + segments.join(u'/'), QUrl::StrictMode);
    url.setQuery(QString());
    url.setFragment(QString());
    return normaliseUrl(url);
}

QUrl expandCatchupTemplate(const QString& catchupTemplate, const QUrl& streamUrl,
                           const QDateTime& startTime, const QDateTime& endTime,
                           const QDateTime& nowTime, bool append) {
    // The date and time placeholders read their fields from this value, so it has to be in UTC
    // first.
    const QDateTime start = startTime.toUTC();
    const QString startText = QString::number(unixSeconds(start));
    const QString endText = QString::number(unixSeconds(endTime));
    const QString nowText = QString::number(unixSeconds(nowTime));
    const qint64 duration = durationSeconds(start, endTime);
    const QString durationText = QString::number(duration);
    // Seconds from the programme's start to now, that is, how far back the replay begins.
    const qint64 offset = unixSeconds(nowTime) - unixSeconds(start);
    // Minutes are rounded up here, unlike in the Xtream path: 3601 seconds give 61. Zero and
    // negative durations round toward zero instead.
    const qint64 durationMinutesUp = duration > 0 ? (duration + 59) / 60 : -(-duration / 60);
    const QDate date = start.date();
    const QTime time = start.time();

    // The "$" forms go first: "${duration}" must not turn into "$" plus a number.
    const std::pair<const char16_t*, QString> replacements[] = {
        {u"${end}", endText},
        {u"${start}", startText},
        {u"${now}", nowText},
        {u"${timestamp}", nowText},
        {u"${duration}", durationText},
        {u"{utcend}", endText},
        {u"{utc}", startText},
        {u"{lutc}", nowText},
        {u"{current_utc}", nowText},
        {u"{duration}", durationText},
        {u"{durmin}", QString::number(durationMinutesUp)},
        {u"{offset}", QString::number(offset)},
        {u"{start_iso}", isoUtcText(start)},
        {u"{end_iso}", isoUtcText(endTime)},
        {u"{now_iso}", isoUtcText(nowTime)},
        {u"{Y}", QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'))},
        {u"{m}", twoDigits(date.month())},
        {u"{d}", twoDigits(date.day())},
        {u"{H}", twoDigits(time.hour())},
        {u"{M}", twoDigits(time.minute())},
        {u"{S}", twoDigits(time.second())},
    };
    QString expanded = catchupTemplate;
    // Matching is case-sensitive, which keeps "{m}" for the month apart from "{M}" for the minute.
    for (const auto& [placeholder, value] : replacements)
        expanded.replace(QString::fromUtf16(placeholder), value);

    // The table above leaves "{duration:60}" alone, because its "{duration}" needs the closing
    // brace right after the word.
    static const QRegularExpression durationDivided(QStringLiteral("\\{duration:([0-9]+)\\}"));
    static const QRegularExpression offsetDivided(QStringLiteral("\\{offset:([0-9]+)\\}"));
    expanded = replaceDivided(expanded, durationDivided, duration);
    expanded = replaceDivided(expanded, offsetDivided, offset);

    if (!append) {
        const QUrl reference(expanded, QUrl::TolerantMode);
        if (!reference.isValid())
            throw FormatError(QStringLiteral("Invalid catch-up template"));
        // Resolving follows the rules for relative references: a bare file name replaces the last
        // path segment, and a full address replaces the stream URL altogether.
        return normaliseUrl(streamUrl.resolved(reference));
    }

    // The separator is chosen below by whether the stream already has a query, so the template's
    // own goes. "?utc=1" on a stream ending in "?token=x" yields "?token=x&utc=1".
    if (expanded.startsWith(u'?') || expanded.startsWith(u'&'))
        expanded.remove(0, 1);
    // The parameters go before any fragment, where the server sees them.
    QUrl base = streamUrl;
    base.setFragment(QString());
    QString text =
        base.toString(QUrl::FullyEncoded) + (streamUrl.hasQuery() ? u'&' : u'?') + expanded;
    if (streamUrl.hasFragment())
        text += u'#' + streamUrl.fragment(QUrl::FullyEncoded);
    const QUrl joined(text, QUrl::TolerantMode);
    if (!joined.isValid())
        throw FormatError(QStringLiteral("Invalid catch-up template"));
    return normaliseUrl(joined);
}

QUrl m3uCatchupUrl(const CatalogItem& item, const EpgProgram& programme, const QDateTime& now) {
    if (!item.direct_source || item.direct_source->isEmpty() || !hasTime(programme.start) ||
        !hasTime(programme.end))
        throw UserFacingError(
            translate(QStringLiteral("Faltan datos para volver a ver este programa.")));
    const auto parsed = parseUrl(*item.direct_source);
    if (!parsed)
        throw FormatError(QStringLiteral("Invalid URL"));
    const QUrl& stream = *parsed;
    const QDateTime start = programme.start->toUTC();
    const QDateTime end = programme.end->toUTC();

    // Only an absent mode counts as "default". One that is blank stays empty and is refused below
    // unless the channel has a template.
    const QString mode =
        item.catchup_mode ? trimText(*item.catchup_mode).toLower() : QStringLiteral("default");
    QString source = item.catchup_source ? trimText(*item.catchup_source) : QString();

    // These modes build the URL from the stream path alone; a template on the channel is ignored.
    if (mode == u"xc" || mode == u"xtream")
        return checkedCatchupUrl(xtreamStyleCatchupUrl(stream, start, end));

    if (mode == u"flussonic" || mode == u"flussonic-hls" || mode == u"flussonic-ts" ||
        mode == u"fs") {
        // A template in these modes is always resolved, never appended, so one that starts with
        // "?" replaces the stream's query instead of extending it.
        if (!source.isEmpty())
            return checkedCatchupUrl(expandCatchupTemplate(source, stream, start, end, now, false));
        return checkedCatchupUrl(flussonicArchiveUrl(stream, start, end));
    }

    // The built-in templates serve only channels without their own. An unknown mode therefore
    // fails only when there is no template to use.
    if (source.isEmpty()) {
        if (mode == u"archive")
            source = QStringLiteral("?archive={utc}&archive_end={utcend}");
        else if (mode == u"timeshift")
            source = QStringLiteral("?timeshift={utc}&timenow={lutc}");
        else if (mode == u"default" || mode == u"shift" || mode == u"append")
            source = QStringLiteral("?utc={utc}&lutc={lutc}");
        else
            throw UserFacingError(translate(
                QStringLiteral("Esta lista no permite volver a ver programas en este formato.")));
    }
    // A leading "?" or "&" marks query parameters in any mode that gets here, so the built-in
    // templates are all appended. Another text is appended only in "append" mode and otherwise
    // resolved as a reference.
    const bool append = mode == u"append" || source.startsWith(u'?') || source.startsWith(u'&');
    return checkedCatchupUrl(expandCatchupTemplate(source, stream, start, end, now, append));
}

} // namespace vindrel::catalog

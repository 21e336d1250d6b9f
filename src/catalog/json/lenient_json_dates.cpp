// The date rule of the lenient decoder: epoch numbers and the date texts providers send.
#include "catalog/json/lenient_json.h"
#include "catalog/json/lenient_json_rules.h"

#include "common/text.h"

#include <QRegularExpression>
#include <cmath>

namespace vindrel::catalog {

using namespace lenient;

namespace {

QDateTime utcFromMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

// Guesses the unit of a bare number from its size: 1700000000 lies inside the bounds and becomes
// 1700000000000 ms, while 1700000000000 is taken as milliseconds already. Both bounds are
// exclusive, so exactly 100,000,000,000 counts as milliseconds. The product stays below 10^14 and
// cannot overflow.
std::optional<QDateTime> epochFromInteger(qint64 n) {
    // Below 100,000,000,000 the value counts as seconds.
    if (n > -100000000000LL && n < 100000000000LL)
        n *= 1000;
    // Tested after scaling, so the limit is in milliseconds for both units; the limit itself is
    // still accepted.
    if (n > kMaxEpochMs || n < -kMaxEpochMs)
        return std::nullopt;
    return utcFromMs(n);
}

// Calendar arithmetic: fields carry over (month 13 is January of the next year).
QDateTime utcFromFields(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute,
                        qint64 second, qint64 ms) {
    // Must come before the casts to int below. Year 0 passes here, but QDate has no such year, so
    // the isValid() test turns it away.
    if (year < -271820 || year > 275759)
        return {};
    const QDate first(int(year), 1, 1);
    // Counting from 1 January keeps addMonths from clipping a day at a short month's end. 30
    // February 2023 becomes 1 February plus 29 days, which is 2 March.
    const QDate date =
        first.addMonths(int(std::clamp<qint64>(month - 1, -4000000, 4000000))).addDays(day - 1);
    if (!date.isValid())
        return {};
    // The time is added as a distance from midnight, not built as a QTime, so 23:59:60 carries to
    // 00:00:00 of the next day instead of being invalid.
    const qint64 offsetMs = ((hour * 60 + minute) * 60 + second) * 1000 + ms;
    return QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(offsetMs);
}

std::optional<qint64> fieldValue(QStringView text) {
    return parseIntegerLiteral(text);
}

// ISO 8601 as described for provider dates: the zone may follow a time only.
QDateTime parseIso(const QString& text) {
    // Compiled once per thread and then reused. The pattern checks the number of digits but not
    // their range; utcFromFields carries any excess over.
    thread_local const QRegularExpression format(
        QStringLiteral("^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch m = format.match(text);
    if (!m.hasMatch())
        return {};
    // Groups that took no part in the match are empty and count as 0, so "10:30" gets second 0.
    auto num = [&](int group) -> qint64 {
        const QStringView s = m.capturedView(group);
        return s.isEmpty() ? 0 : s.toLongLong();
    };
    qint64 ms = 0;
    // Cut or padded to exactly three digits: ".5" becomes "500" and gives 500 ms, ".123987" gives
    // 123 without rounding.
    if (const QStringView fraction = m.capturedView(7); !fraction.isEmpty()) {
        QString three = fraction.left(3).toString();
        while (three.size() < 3)
            three += u'0';
        ms = three.toLongLong();
    }
    QDateTime t = utcFromFields(num(1), num(2), num(3), num(4), num(5), num(6), ms);
    if (!t.isValid())
        return {};
    // The offset is taken away to reach UTC, hence the reversed signs: 10:00+02:00 gives 120
    // minutes, subtracted to make 08:00. With "Z" group 9 is empty and the time stays as it is.
    if (!m.capturedView(9).isEmpty()) {
        const qint64 offsetMinutes = num(10) * 60 + num(11);
        t = t.addSecs((m.capturedView(9) == u"-" ? 1 : -1) * offsetMinutes * 60);
    }
    return t;
}

// Looks at the tail only: Z, a sign six from the end with a colon three from the end (+02:00), or
// a sign five from the end (+0200). Whether digits surround the sign is left to parseIso.
bool endsWithZone(const QString& s) {
    const qsizetype n = s.size();
    if (n == 0)
        return false;
    if (s.endsWith(u'Z') || s.endsWith(u'z'))
        return true;
    auto sign = [](QChar c) { return c == u'+' || c == u'-'; };
    if (n >= 6 && sign(s[n - 6]) && s[n - 3] == u':')
        return true;
    return n >= 5 && sign(s[n - 5]);
}

QDateTime parseDateText(const QString& text) {
    const qsizetype n = text.size();
    // 1. Epoch digits: an optional "-" and exactly 10 or 13 digits.
    {
        const qsizetype start = text.startsWith(u'-') ? 1 : 0;
        const qsizetype digits = n - start;
        // Ten digits stay below the seconds threshold of epochFromInteger; thirteen digits without
        // leading zeros lie above it and are milliseconds. All-digit text of these lengths is
        // settled here, even when out of range.
        if (digits == 10 || digits == 13) {
            bool all = true;
            for (qsizetype i = start; i < n && all; ++i)
                all = isAsciiDigit(text[i]);
            if (all) {
                if (const std::optional<QDateTime> t = epochFromInteger(text.toLongLong()))
                    return *t;
                return {};
            }
        }
    }
    // 2. YYYY-MM-DD.
    if (n == 10 && text[4] == u'-' && text[7] == u'-') {
        const auto y = fieldValue(QStringView(text).mid(0, 4));
        const auto mo = fieldValue(QStringView(text).mid(5, 2));
        const auto d = fieldValue(QStringView(text).mid(8, 2));
        if (y && mo && d)
            return utcFromFields(*y, *mo, *d, 0, 0, 0, 0);
    }
    // 3. YYYY-MM-DD HH:MM:SS (or with "T").
    if (n == 19 && text[4] == u'-' && text[7] == u'-' && (text[10] == u' ' || text[10] == u'T') &&
        text[13] == u':' && text[16] == u':') {
        const QStringView v(text);
        const auto y = fieldValue(v.mid(0, 4));
        const auto mo = fieldValue(v.mid(5, 2));
        const auto d = fieldValue(v.mid(8, 2));
        const auto h = fieldValue(v.mid(11, 2));
        const auto mi = fieldValue(v.mid(14, 2));
        const auto s = fieldValue(v.mid(17, 2));
        if (y && mo && d && h && mi && s)
            return utcFromFields(*y, *mo, *d, *h, *mi, *s, 0);
    }
    // 4. ISO 8601, the first blank read as "T", UTC unless a zone is given.
    QString iso = text;
    // Only the first blank changes; a second one, as in "2024-01-15 10:00 +02:00", is allowed by
    // the pattern before the zone.
    if (const qsizetype blank = iso.indexOf(u' '); blank >= 0)
        iso[blank] = u'T';
    if (!endsWithZone(iso))
        iso += u'Z';
    return parseIso(iso);
}

} // namespace

std::optional<QDateTime> readDateTimeValue(const JsonValue* v, ParseContext& c,
                                           const JsonPath& path) {
    // A missing value, a JSON null and blank text all give no date without a warning. Whatever
    // else fails to yield a date is recorded in the context.
    if (!v || v->IsNull())
        return std::nullopt;
    if (v->IsNumber()) {
        std::optional<QDateTime> t;
        if (v->IsInt64()) {
            t = epochFromInteger(v->GetInt64());
        } else {
            // Reached by fractions, exponents and integers beyond the signed 64-bit range. The
            // fraction is cut off before the unit is guessed, so 1700000000.9 is read as
            // 1700000000 seconds.
            const double d = v->IsUint64() ? double(v->GetUint64()) : v->GetDouble();
            if (!std::isfinite(d)) {
                c.warn("invalid_datetime", path, v, msg("Epoch value was not finite."));
                return std::nullopt;
            }
            if (const std::optional<qint64> i = truncatedInteger(d))
                t = epochFromInteger(*i);
        }
        if (t)
            return t;
    } else if (v->IsString()) {
        const QString text = trimText(utf8(*v));
        if (text.isEmpty())
            return std::nullopt;
        const QDateTime t = parseDateText(text);
        if (t.isValid())
            return t;
    }
    c.warn("invalid_datetime", path, v, msg("Could not parse value as UTC DateTime."));
    return std::nullopt;
}

} // namespace vindrel::catalog

// XMLTV and ISO 8601 times, and the window of the guide that is kept.
#include "catalog/xmltv/xmltv_parser.h"

#include "common/text.h"

#include <QRegularExpression>
#include <algorithm>

namespace vindrel::catalog {

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;
constexpr int kMaxZoneHours = 14;

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1..12).
qint64 daysFromCivil(qint64 y, qint64 m, qint64 d) {
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Field values carry over as in calendar arithmetic (month 13 is January of the next year).
qint64 utcMs(qint64 year, qint64 month, qint64 day, qint64 hour, qint64 minute, qint64 second) {
    const qint64 months = year * 12 + (month - 1);
    const qint64 y = floorDiv(months, 12);
    const qint64 m = months - y * 12 + 1;
    const qint64 days = daysFromCivil(y, m, 1) + (day - 1);
    return (((days * 24 + hour) * 60 + minute) * 60 + second) * 1000;
}

template <class Char> bool isDigit(Char c) {
    return c >= '0' && c <= '9';
}

template <class Char> qint64 digits(const Char* s, int n) {
    qint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

bool isSpace(char16_t c) {
    return c == u' ' || isTrimmable(QChar(c));
}
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Result of the fixed XMLTV form; none when the text does not start with 14 digits.
// needsWideReading: a non-ASCII byte sits where a blank may be, so read it as text.
template <class Char>
std::optional<qint64> xmltvFormMs(const Char* s, qsizetype n, bool* needsWideReading = nullptr) {
    if (n < 14)
        return std::nullopt;
    for (int i = 0; i < 14; ++i)
        if (!isDigit(s[i]))
            return std::nullopt;
    qint64 ms = utcMs(digits(s, 4), digits(s + 4, 2), digits(s + 6, 2), digits(s + 8, 2),
                      digits(s + 10, 2), digits(s + 12, 2));
    qsizetype i = 14;
    while (i < n && isSpace(s[i]))
        ++i;
    if constexpr (sizeof(Char) == 1) {
        if (i < n && quint8(s[i]) >= 0x80 && needsWideReading) {
            *needsWideReading = true;
            return std::nullopt;
        }
    }
    if (i + 5 <= n && (s[i] == '+' || s[i] == '-') && isDigit(s[i + 1]) && isDigit(s[i + 2]) &&
        isDigit(s[i + 3]) && isDigit(s[i + 4])) {
        const qint64 hours = digits(s + i + 1, 2), minutes = digits(s + i + 3, 2);
        // No zone is further than 14 hours from UTC: such an offset makes the time unreadable.
        if (hours > kMaxZoneHours || minutes > 59)
            return std::nullopt;
        const qint64 offset = (hours * 60 + minutes) * 60 * 1000;
        ms += s[i] == '+' ? -offset : offset;
    }
    return ms;
}

// ISO 8601 in its basic and extended forms: year of 4 digits, or of 4 to 6 after a sign,
// "-" optional between the date's fields and ":" between the time's, "T" or a blank before
// the time, a fraction after "." or ",", and a zone ("Z", or a sign with hh and optionally
// mm) that a blank may precede. Without a zone the time is local.
std::optional<qint64> isoMs(const QString& text) {
    thread_local const QRegularExpression format(
        QStringLiteral("^([+-]\\d{4,6}|\\d{4})-?(\\d\\d)-?(\\d\\d)"
                       "(?:[ T](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
                       "( ?[zZ]| ?([-+])(\\d\\d)(?::?(\\d\\d))?)?)?$"));
    const QRegularExpressionMatch m = format.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) {
        const QStringView s = m.capturedView(group);
        return s.isEmpty() ? 0 : s.toInt();
    };
    int ms = 0;
    if (const QStringView fraction = m.capturedView(7); !fraction.isEmpty())
        ms = fraction.left(3).toString().leftJustified(3, u'0').toInt();
    const QDate date(number(1), number(2), number(3));
    // 24:00 is no time of its day here: refused, as QTime refuses it.
    const QTime time(number(4), number(5), number(6), ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    if (m.capturedView(8).isEmpty())
        return QDateTime(date, time, Qt::LocalTime).toMSecsSinceEpoch();
    qint64 utc = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    if (!m.capturedView(9).isEmpty()) {
        const int hours = number(10), minutes = number(11);
        if (hours > kMaxZoneHours || minutes > 59)
            return std::nullopt;
        const qint64 offset = (qint64(hours) * 60 + minutes) * 60 * 1000;
        utc += m.capturedView(9) == u"-" ? offset : -offset;
    }
    return utc;
}

QDateTime fromMs(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace

QDateTime GuideWindow::start() const {
    return fromMs(startMs);
}
QDateTime GuideWindow::end() const {
    return fromMs(endMs);
}

GuideWindow GuideWindow::around(const QDateTime& now, int maxCatchupDays) {
    const int days = std::clamp(maxCatchupDays, 1, 14);
    const qint64 nowMs = now.toMSecsSinceEpoch();
    return {nowMs - days * kDayMs, nowMs + 2 * kDayMs};
}

bool inGuideWindow(const EpgProgram& program, const GuideWindow& window) {
    std::optional<qint64> start, end;
    if (program.start)
        start = program.start->toMSecsSinceEpoch();
    if (program.end)
        end = program.end->toMSecsSinceEpoch();
    return window.keeps(start, end);
}

std::optional<qint64> parseXmltvTimeMs(std::string_view text) {
    bool wide = false;
    if (auto ms = xmltvFormMs(text.data(), qsizetype(text.size()), &wide))
        return ms;
    const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
    if (wide)
        return xmltvFormMs(reinterpret_cast<const char16_t*>(s.constData()), s.size());
    return isoMs(s);
}

std::optional<QDateTime> parseXmltvTime(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    auto ms = xmltvFormMs(reinterpret_cast<const char16_t*>(text->constData()), text->size());
    if (!ms)
        ms = isoMs(*text);
    if (!ms)
        return std::nullopt;
    return fromMs(*ms);
}

} // namespace vindrel::catalog

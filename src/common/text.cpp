/*
 * Trims text, parses integers and lays out numbers and playback times, independently of the user's
 * locale. The parser trims its input with the same blank test that trimText uses, and fractional
 * numbers are built from their shortest round-trip digits. Nothing is kept between calls.
 */
#include "common/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vindrel {

bool isTrimmable(QChar c) {
    const char16_t u = c.unicode();
    // U+FEFF is a format character, not a separator, so the category test below would miss it.
    if (u == 0xFEFF)
        return true;
    // Unicode White_Space: control blanks, NEL, and the Zs/Zl/Zp separators.
    if ((u >= 0x09 && u <= 0x0D) || u == 0x85)
        return true;
    const auto cat = c.category();
    return cat == QChar::Separator_Space || cat == QChar::Separator_Line ||
           cat == QChar::Separator_Paragraph;
}

QString trimText(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text[begin]))
        ++begin;
    while (end > begin && isTrimmable(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin).toString();
}

std::optional<qint64> parseIntegerLiteral(QStringView input) {
    const QString text = trimText(input);
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Catches empty text, a lone sign and a bare "0x".
    if (i >= text.size())
        return std::nullopt;
    // Accumulate as a negative number so that the minimum value fits.
    qint64 value = 0;
    const qint64 min = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return std::nullopt;
        // Checked before multiplying, since signed overflow is undefined. The division truncates
        // toward zero, which makes the bound exact: at value -922337203685477580 in base 10, digit
        // 8 passes and reaches the minimum, while digit 9 is refused.
        if (value < (min + digit) / base)
            return std::nullopt;
        value = value * base - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so 9223372036854775808 is accepted only with a
        // minus sign.
        if (value == min)
            return std::nullopt;
        value = -value;
    }
    return value;
}

QString numberText(qint64 value) {
    return QString::number(value);
}

QString numberText(double value) {
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Negative zero is not below 0, so the sign test further down would lose its minus; signbit
    // sees it.
    if (value == 0)
        return std::signbit(value) ? QStringLiteral("-0.0") : QStringLiteral("0.0");

    // Shortest round-trip digits, then laid out by the usual rules.
    char buf[64];
    // No precision is passed, which is what makes to_chars give the shortest digits. 1234.5 yields
    // "1.2345e+03": digits "12345", exponent 3, n = 4.
    auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto ePos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, ePos))
        if (c != '.')
            digits += c;
    const int exponent = std::stoi(sci.substr(ePos + 1));
    const int k = int(digits.size());
    const int n = exponent + 1; // position of the decimal point
    std::string out = value < 0 ? "-" : "";
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on chained string sums.
    if (k <= n && n <= 21) {
        // Whole numbers: 1500 has digits "15" and n = 4, so two zeros are added, giving "1500.0".
        out.append(digits).append(size_t(n - k), '0').append(".0");
    } else if (0 < n && n <= 21) {
        out.append(digits, 0, size_t(n)).append(".").append(digits, size_t(n));
    } else if (-6 < n && n <= 0) {
        // 0.00015 has digits "15" and n = -3: three zeros follow the point.
        out.append("0.").append(size_t(-n), '0').append(digits);
    } else {
        // One digit stands before the point, so the printed exponent is n - 1: 1e21 has n = 22 and
        // becomes "1e+21".
        out.append(digits, 0, 1);
        if (k > 1)
            out.append(".").append(digits, 1);
        out += "e";
        out += (n - 1 >= 0) ? "+" : "-";
        out += std::to_string(std::abs(n - 1));
    }
    return QString::fromStdString(out);
}

QString formatPlaybackTime(std::chrono::milliseconds time) {
    const qint64 total = std::max<qint64>(0, time.count() / 1000);
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString rest = two(total / 60 % 60) + u':' + two(total % 60);
    // Hours are not padded: 3725 seconds give "1:02:05".
    return total >= 3600 ? QString::number(total / 3600) + u':' + rest : rest;
}

} // namespace vindrel

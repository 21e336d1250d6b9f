/*
 * Builds the short display texts for ratings, programme times and posters, without keeping any
 * state. Where a text may be missing the result is an empty optional, which leaves the fallback to
 * the caller.
 */
#include "screens/tile_text.h"

#include "common/text.h"

#include <cmath>

namespace vindrel::screens {

std::optional<QString> formatRating(const std::optional<QString>& rating) {
    if (!rating)
        return std::nullopt;
    QString text = trimText(*rating);
    text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value <= 0)
        return std::nullopt;
    // Round on the shortest decimal form, so that a written tie ("9.25") goes
    // up even where the binary value lies just below it.
    const QString shortest = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const qsizetype dot = shortest.indexOf(u'.');
    // A whole number such as 8 has no dot and becomes "8,0". The upper bound keeps the whole part
    // within qint64 below.
    if (dot < 0 || value >= 1e15)
        return QString::number(value, 'f', 1).replace(u'.', u',');
    const QString whole = shortest.left(dot);
    const QString digits = shortest.mid(dot + 1);
    // For 9.25 this gives 92, and the second digit 5 raises it to 93, "9,3". Counting in tenths
    // carries too: 9.96 gives 99, then 100, "10,0".
    qint64 tenths = whole.toLongLong() * 10 + (digits.isEmpty() ? 0 : digits[0].digitValue());
    if (digits.size() > 1 && digits[1].digitValue() >= 5)
        ++tenths;
    // A positive rating below 0.05 is still a rating: it shows as 0,0.
    return QString::number(tenths / 10) + u',' + QString::number(tenths % 10);
}

QString formatClock(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString programLine(const catalog::EpgProgram& programme) {
    QStringList times;
    if (programme.start)
        times << formatClock(*programme.start);
    if (programme.end)
        times << formatClock(*programme.end);
    // With a single time the line reads "20:00  |  Title", whether it is the start or the end.
    if (times.isEmpty())
        return programme.title;
    return times.join(QStringLiteral(" - ")) + QStringLiteral("  |  ") + programme.title;
}

QString posterTransitionTag(const catalog::CatalogItem& item) {
    return QStringLiteral("poster:") + catalog::contentTypeText(item.content_type) + u':' + item.id;
}

std::optional<QString> preferNonEmptyText(const std::optional<QString>& first,
                                          const std::optional<QString>& second) {
    for (const auto* text : {&first, &second})
        if (*text && !trimText(**text).isEmpty())
            return trimText(**text);
    return std::nullopt;
}

} // namespace vindrel::screens

#include "catalog/core/content_details.h"

namespace vindrel::catalog {

std::optional<QString> minutesText(std::optional<qint64> minutes) {
    if (!minutes || *minutes < 1)
        return std::nullopt;
    return QString::number(*minutes) + QStringLiteral(" min");
}

std::optional<QString> secondsAsMinutesText(std::optional<qint64> seconds) {
    if (!seconds || *seconds <= 0)
        return std::nullopt;
    // Whole minutes, half a minute rounding up: under 30 s that is "0 min".
    return QString::number((*seconds + 30) / 60) + QStringLiteral(" min");
}

} // namespace vindrel::catalog

#include "catalog/core/content_details.h"

#include <algorithm>

namespace vindrel::catalog {

std::optional<QString> minutesText(std::optional<qint64> minutes) {
    if (!minutes || *minutes < 1)
        return std::nullopt;
    return QString::number(*minutes) + QStringLiteral(" min");
}

std::optional<QString> secondsAsMinutesText(std::optional<qint64> seconds) {
    if (!seconds || *seconds <= 0)
        return std::nullopt;
    // Any running time at all is at least a minute: "0 min" would read as none.
    return QString::number(std::max<qint64>(1, (*seconds + 30) / 60)) + QStringLiteral(" min");
}

} // namespace vindrel::catalog

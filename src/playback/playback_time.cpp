/*
 * Turns times into short wall-clock texts, with dashes where no valid time exists.
 */
#include "playback/playback_time.h"

namespace vindrel::playback {

QString formatClock(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString guideTimeText(const std::optional<QDateTime>& time) {
    return time && time->isValid() ? formatClock(*time) : QStringLiteral("--:--");
}

} // namespace vindrel::playback

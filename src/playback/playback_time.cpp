#include "playback/playback_time.h"

namespace vindrel::playback {

QString formatPlaybackTime(std::chrono::milliseconds duration) {
    const qint64 s = std::max<qint64>(0, duration.count() / 1000);
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const qint64 hours = s / 3600;
    const QString rest = two((s / 60) % 60) + QLatin1Char(':') + two(s % 60);
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + rest : rest;
}

QString formatClock(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString guideTimeText(const std::optional<QDateTime>& time) {
    return time && time->isValid() ? formatClock(*time) : QStringLiteral("--:--");
}

} // namespace vindrel::playback

#pragma once
// Time texts of the player and its guide panel.
#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

namespace vindrel::playback {

// MM:SS below one hour, H:MM:SS from one hour on; negative counts as zero.
QString formatPlaybackTime(std::chrono::milliseconds duration);
// Local time as HH:MM.
QString formatClock(const QDateTime& time);
// "--:--" for a missing time.
QString guideTimeText(const std::optional<QDateTime>& time);

} // namespace vindrel::playback

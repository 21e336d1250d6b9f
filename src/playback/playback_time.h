#pragma once
// Time texts of the player and its guide panel.
#include "common/text.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

namespace vindrel::playback {

using vindrel::formatPlaybackTime;
// Local time as HH:MM.
QString formatClock(const QDateTime& time);
// "--:--" for a missing time.
QString guideTimeText(const std::optional<QDateTime>& time);

} // namespace vindrel::playback

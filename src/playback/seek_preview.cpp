/*
 * Keeps one whole-second target that repeated steps move, in larger strides the longer the preview
 * lasts, until take or clear ends it and the next step starts again from the playing position.
 */
#include "playback/seek_preview.h"

#include <algorithm>

namespace vindrel::playback {

bool SeekPreview::step(bool forward, qint64 nowMs, const SeekBounds& bounds) {
    if (targetSeconds_ && nowMs - lastStepAtMs_ < kMinStepGapMs)
        return false;
    if (!targetSeconds_)
        startedAtMs_ = nowMs;
    const qint64 held = nowMs - startedAtMs_;
    const qint64 step = held >= kFastestAfterMs  ? kFastestStepSeconds
                        : held >= kFasterAfterMs ? kFasterStepSeconds
                                                 : kStepSeconds;
    const qint64 base = targetSeconds_ ? *targetSeconds_ : bounds.positionMs / 1000;
    const qint64 limit = std::max<qint64>(0, bounds.durationMs / 1000);
    // At 65400 ms the base is 65, so a first forward step gives 75, or 70 if the video lasts 70 s.
    const qint64 target = std::clamp<qint64>(forward ? base + step : base - step, 0, limit);
    lastStepAtMs_ = nowMs;
    // A step held at either end repeats the target and reports false.
    const bool moved = target != targetSeconds_;
    targetSeconds_ = target;
    return moved;
}

std::optional<qint64> SeekPreview::take() {
    return std::exchange(targetSeconds_, std::nullopt);
}

void SeekPreview::clear() {
    targetSeconds_.reset();
}

} // namespace vindrel::playback

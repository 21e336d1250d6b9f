#pragma once
// The accelerated seek preview of Left/Right: whole-second targets that move
// by 10 s, 30 s once the preview has lasted 2 s and 60 s after 4 s; steps
// closer than 150 ms to the last accepted one are dropped. Nothing seeks
// until the owner commits the target.
#include <QtGlobal>
#include <optional>

namespace vindrel::playback {

struct SeekBounds {
    qint64 positionMs = 0;
    qint64 durationMs = 0;
};

class SeekPreview {
  public:
    static constexpr qint64 kStepSeconds = 10;
    static constexpr qint64 kFasterStepSeconds = 30;
    static constexpr qint64 kFastestStepSeconds = 60;
    static constexpr qint64 kFasterAfterMs = 2000;
    static constexpr qint64 kFastestAfterMs = 4000;
    static constexpr qint64 kMinStepGapMs = 150;

    // One step at nowMs (a monotonic reading); true when the target moved.
    bool step(bool forward, qint64 nowMs, const SeekBounds& bounds);
    // Ends the preview and hands back its target, if any.
    std::optional<qint64> take();
    void clear();

    bool active() const { return targetSeconds_.has_value(); }
    const std::optional<qint64>& targetSeconds() const { return targetSeconds_; }

  private:
    std::optional<qint64> targetSeconds_;
    qint64 startedAtMs_ = 0;
    qint64 lastStepAtMs_ = 0;
};

} // namespace vindrel::playback

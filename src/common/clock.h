#pragma once
// Time source that tests can replace.
#include <QDateTime>
#include <QElapsedTimer>
#include <QtGlobal>

namespace vindrel {

class Clock {
  public:
    virtual ~Clock() = default;
    // Wall-clock time, UTC.
    virtual QDateTime now() const = 0;
    // A monotonic reading in milliseconds, for throttles and intervals.
    virtual qint64 monotonicMs() const = 0;

    qint64 nowMs() const { return now().toMSecsSinceEpoch(); }

    // The real clock.
    static Clock& system();
};

class SystemClock final : public Clock {
  public:
    SystemClock() { timer_.start(); }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 monotonicMs() const override { return timer_.elapsed(); }

  private:
    QElapsedTimer timer_;
};

inline Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

} // namespace vindrel

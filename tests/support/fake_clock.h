/*
 * Wall time and monotonic time are held as two separate values: advance moves both by the same
 * amount, while setNow jumps the wall time alone, as when a system clock is corrected.
 */
#pragma once
// A clock that moves only when the test says so.
#include "common/clock.h"

namespace vindrel::test {

class FakeClock final : public Clock {
  public:
    explicit FakeClock(QDateTime start = QDateTime::fromString(
                           QStringLiteral("2026-12-01T12:00:00Z"), Qt::ISODate))
        : now_(start.toUTC()) {}
    QDateTime now() const override { return now_; }
    qint64 monotonicMs() const override { return monotonic_; }
    void advance(qint64 ms) {
        now_ = now_.addMSecs(ms);
        monotonic_ += ms;
    }
    void setNow(const QDateTime& t) { now_ = t.toUTC(); }

  private:
    QDateTime now_;
    qint64 monotonic_ = 0;
};

} // namespace vindrel::test

/*
 * Measures how long keys keep resting: since_ holds each start time, and one timer is set for the
 * earliest that falls due.
 */
#include "screens/focus_dwell.h"

#include <algorithm>

namespace vindrel::screens {

FocusDwell::FocusDwell(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FocusDwell::checkDue);
}

void FocusDwell::setResting(const QString& key, bool resting) {
    if (resting)
        since_.insert(key, clock_->monotonicMs());
    else
        since_.remove(key);
    arm();
}

void FocusDwell::clear() {
    since_.clear();
    timer_.stop();
}

void FocusDwell::checkDue() {
    const qint64 now = clock_->monotonicMs();
    QStringList due;
    for (auto it = since_.cbegin(); it != since_.cend(); ++it)
        if (now - it.value() >= kDwellMs)
            due << it.key();
    // Due keys are removed and the timer set before the signals go out, so a handler may call
    // setResting() or clear() without its change being overwritten.
    for (const QString& key : due)
        since_.remove(key);
    arm();
    for (const QString& key : due)
        emit dwelled(key);
}

void FocusDwell::arm() {
    if (since_.isEmpty()) {
        timer_.stop();
        return;
    }
    const qint64 now = clock_->monotonicMs();
    qint64 next = kDwellMs;
    // Started at 1000 and now at 1200, a key has 300 ms left.
    for (const qint64 since : since_)
        next = std::min(next, since + kDwellMs - now);
    timer_.start(int(std::max<qint64>(0, next)));
}

} // namespace vindrel::screens

#pragma once
// Focus resting on a tile: when a tile has kept the focus or the pointer for
// 500 ms on the clock, its dwell runs once; moving away cancels the wait and
// coming back starts a new one. Time comes from the injectable Clock, so
// tests move it instead of waiting.
#include "common/clock.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

namespace vindrel::screens {

class FocusDwell : public QObject {
    Q_OBJECT
  public:
    static constexpr qint64 kDwellMs = 500;

    explicit FocusDwell(QObject* parent = nullptr);

    void setClock(const Clock& clock) { clock_ = &clock; }
    // The tile of key has gained (resting) or lost the focus or the pointer.
    void setResting(const QString& key, bool resting);
    // Forgets every wait: the tiles they were for are gone.
    void clear();
    // Runs the dwell of every tile whose time has come; the timer calls it
    // when the next one is due on the real clock.
    void checkDue();
    bool waiting(const QString& key) const { return since_.contains(key); }

  signals:
    void dwelled(const QString& key);

  private:
    void arm();

    const Clock* clock_ = &Clock::system();
    QHash<QString, qint64> since_;
    QTimer timer_;
};

} // namespace vindrel::screens

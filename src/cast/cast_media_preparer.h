#pragma once
// What the controller needs from media preparation: a local URL that serves a
// source in a form the receiver plays, and the end of that service.
#include "cast/cast_state.h"
#include "catalog/core/records.h"

#include <QCoroTask>
#include <QObject>

namespace vindrel::cast {

class CastMediaPreparer : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // The URL that the receiver loads; the served media begins at start.
    virtual QCoro::Task<QString> prepare(catalog::PlaybackSource source, Duration start) = 0;
    virtual QCoro::Task<void> stop() = 0;
    // Asked once per run after a successful send.
    virtual QCoro::Task<void> requestNotificationPermission() = 0;
    // The source's duration as the conversion learned it; 0 when unknown.
    virtual Duration learnedDuration() const = 0;

  signals:
    // How much media has been converted so far.
    void progress(vindrel::cast::Duration converted);
};

} // namespace vindrel::cast

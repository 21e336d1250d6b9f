#pragma once
// The cast bar under every screen: what plays on the receiver and a way to
// stop it, shown while a cast is active and no player page is open.
#include "cast/cast_controller.h"
#include "cast/cast_picker_model.h"
#include "shell/kit/property_notifier.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vindrel::cast {

class CastOverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showBar READ showBar NOTIFY showBarChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY statusLineChanged)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY hasProgressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool preparing READ preparing NOTIFY preparingChanged)
    Q_PROPERTY(QString playPauseTip READ playPauseTip NOTIFY playPauseTipChanged)
    Q_PROPERTY(QString stopTip READ stopTip NOTIFY stopTipChanged)

  public:
    // controller: none is the process-wide one.
    explicit CastOverlayModel(QObject* parent = nullptr);
    CastOverlayModel(CastController& controller, QObject* parent = nullptr);

    bool showBar() const;
    QString title() const;
    QString statusLine() const;
    bool hasProgress() const { return state().duration > Duration{0}; }
    double progress() const;
    bool playing() const { return state().playing; }
    bool preparing() const { return state().preparing; }
    QString playPauseTip() const;
    QString stopTip() const;

    // Stops the cast; its failures are not shown.
    Q_INVOKABLE void stop();
    // Shows the picker on navigator for the media being cast, from where it is
    // now; false (nothing shown) when nothing is cast or there is no navigator.
    Q_INVOKABLE bool openPicker(vindrel::shell::Navigator* navigator);

  signals:
    void showBarChanged();
    void titleChanged();
    void statusLineChanged();
    void hasProgressChanged();
    void progressChanged();
    void playingChanged();
    void preparingChanged();
    void playPauseTipChanged();
    void stopTipChanged();

  private:
    const CastState& state() const { return controller_->state(); }

    CastController* controller_;
    shell::PropertyNotifier notifier_{*this};
};

} // namespace vindrel::cast

/*
 * Presents the CastController's state as properties for the cast bar and lets the bar stop the
 * cast or open the picker. The getters compute their values from the controller and the count of
 * open players, so the model holds no copy that could go stale. Changes of state, source, player
 * count or language all lead to the same notifier refresh. stop and openPicker run their work as
 * detached tasks.
 */
#include "cast/cast_overlay_model.h"

#include "cast/cast_logging.h"
#include "common/detached_task.h"
#include "common/translation.h"
#include "playback/player_screen.h"

#include <QQmlEngine>
#include <algorithm>

namespace vindrel::cast {

CastOverlayModel::CastOverlayModel(QObject* parent)
    : CastOverlayModel(CastController::instance(), parent) {}

CastOverlayModel::CastOverlayModel(CastController& controller, QObject* parent)
    : QObject(parent), controller_(&controller) {
    // Also on a language switch: the bar lies outside what the root rebuilds.
    const auto refresh = [this] { notifier_.refresh(); };
    connect(controller_, &CastController::stateChanged, this, refresh);
    connect(controller_, &CastController::currentSourceChanged, this, refresh);
    connect(&playback::PlayerOpenCount::instance(), &playback::PlayerOpenCount::valueChanged, this,
            refresh);
    connect(&appLanguageNotifier(), &AppLanguageNotifier::changed, this, refresh);
    notifier_.refresh();
}

bool CastOverlayModel::showBar() const {
    return state().active && playback::PlayerOpenCount::instance().value() == 0;
}

QString CastOverlayModel::title() const {
    const auto& source = controller_->currentSource();
    return source ? source->title : translate(QStringLiteral("Contenido"));
}

QString CastOverlayModel::statusLine() const {
    // The controller's own text goes first while preparing; the general wording fills in when it
    // has none.
    if (state().preparing)
        return state().statusText.value_or(translate(QStringLiteral("Preparando...")));
    return translate(
        QStringLiteral("En {screen}"),
        {{QStringLiteral("screen"), translate(QStringLiteral("la pantalla conectada"))}});
}

double CastOverlayModel::progress() const {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    const auto total = duration_cast<milliseconds>(state().duration).count();
    // Covers an unknown duration, and one below a millisecond that the cast cut to 0, before the
    // division.
    if (total <= 0)
        return 0;
    const auto at = duration_cast<milliseconds>(state().position).count();
    // 30 s of 120 s is 30000 / 120000 = 0.25; a position past the duration stays at 1.
    return std::clamp(double(at) / double(total), 0.0, 1.0);
}

QString CastOverlayModel::playPauseTip() const {
    return state().playing ? translate(QStringLiteral("Pausa"))
                           : translate(QStringLiteral("Reproducir"));
}

QString CastOverlayModel::stopTip() const {
    return translate(QStringLiteral("Dejar de enviar"));
}

void CastOverlayModel::stop() {
    startDetached(controller_->stopCasting(), lcCast(), QStringLiteral("cast bar: stop"));
}

bool CastOverlayModel::openPicker(shell::Navigator* navigator) {
    const auto& source = controller_->currentSource();
    if (!source || !navigator)
        return false;
    // The picker sends the same media again; the bar needs no result.
    CastController* controller = controller_;
    // The task may run on after the navigator is destroyed; the pointer then reads null and no
    // picker is shown.
    QPointer<shell::Navigator> on(navigator);
    // Media, position and duration are copied now, because the controller's source and state can
    // change while the task runs.
    const catalog::PlaybackSource media = *source;
    const Duration start = state().position;
    const Duration duration = state().duration;
    startDetached(
        [controller, on, media, start, duration]() -> QCoro::Task<void> {
            if (on)
                co_await showCastPicker(*on, *controller, media, start, duration);
        },
        lcCast(), QStringLiteral("cast bar: picker"));
    return true;
}

} // namespace vindrel::cast

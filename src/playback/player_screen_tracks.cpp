// The player page's audio and subtitle tracks: the dialog, the automatic
// subtitle at every open, the selection and the polled subtitle line.
#include "common/detached_task.h"
#include "common/dropped_failure.h"
#include "common/translation.h"
#include "playback/playback_logging.h"
#include "playback/player_screen.h"
#include "playback/subtitle_preference.h"

#include <QCoroTimer>

namespace vindrel::playback {

namespace {

// Suspends the calling coroutine while the event loop keeps running. The timer lives in the
// coroutine frame, so it lasts until the wait is over. Callers must check again afterwards that
// the screen and its player are still there.
QCoro::Task<void> waitFor(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

} // namespace

// Rebuilds the rows from the stored tracks. It has to follow each change of audioTracks_,
// subtitleTracks_ or selectedSubtitleId_, or the dialog keeps its old rows.
void PlayerScreen::refreshTrackOptions() {
    audioOptions_.setRows(audioTrackOptions(audioTracks_));
    subtitleOptions_.setRows(subtitleTrackOptions(subtitleTracks_, selectedSubtitleId_));
}

// Polling hands in the same line many times over; only a real change is signalled.
void PlayerScreen::setSubtitleText(const QString& text) {
    if (text == subtitleText_)
        return;
    subtitleText_ = text;
    emit subtitleTextChanged();
}

void PlayerScreen::stopSubtitles() {
    subtitlePollTimer_.stop();
    // Lowered here too, so that the first poll of a later selection is not refused.
    subtitlePollInFlight_ = false;
    setSubtitleText(QString());
}

void PlayerScreen::openTrackDialog() {
    // The opening flag covers the wait for the pause, when trackDialogOpen_ is still false;
    // without it a second request would start a second flow.
    if (!shown_ || !controller_ || trackDialogOpen_ || trackDialogOpening_)
        return;
    startDetached(openTrackDialogFlow(), lcPlayback(), QStringLiteral("player: track dialog"));
}

QCoro::Task<void> PlayerScreen::openTrackDialogFlow() {
    QPointer<PlayerScreen> self(this);
    QPointer<VideoController> controller(controller_);
    hideControlsTimer_.stop();
    // Live streams keep running behind the dialog. A recording that is already paused gives false
    // as well, so closing the dialog will not start it.
    const bool pause = !isLive() && controller->value().playing;
    trackDialogOpening_ = true;
    if (pause) {
        isUserPaused_ = true;
        emit stateChanged();
        // The dialog shows over a picture that has stopped, not one still moving.
        co_await controller->pause();
        // The screen is tested before any member is touched. The opening flag then drops before
        // the player is compared, so a player change during the pause cannot block later dialogs.
        if (!self)
            co_return;
        trackDialogOpening_ = false;
        if (!shown_ || !controller || controller != controller_)
            co_return;
        setKeepAwake(false);
    }
    trackDialogOpening_ = false;
    trackDialogPaused_ = pause;
    trackDialogController_ = controller;
    // Keys belong to the dialog from here on.
    trackDialogOpen_ = true;
    refreshTrackOptions();
    emit trackDialogChanged();
}

void PlayerScreen::closeTrackDialog() {
    if (!trackDialogOpen_)
        return;
    startDetached(closeTrackDialogFlow(), lcPlayback(), QStringLiteral("player: track dialog"));
}

QCoro::Task<void> PlayerScreen::closeTrackDialogFlow() {
    QPointer<PlayerScreen> self(this);
    trackDialogOpen_ = false;
    emit trackDialogChanged();
    // Both values are read and cleared before anything is awaited, so one pause is answered by at
    // most one resume, even if the flow returns early.
    const bool resume = std::exchange(trackDialogPaused_, false);
    // Only the player the dialog paused is resumed; a newer one is left as it is.
    const QPointer<VideoController> paused = std::exchange(trackDialogController_, nullptr);
    if (!shown_ || !controller_ || paused != controller_)
        co_return;
    if (resume) {
        isUserPaused_ = false;
        emit stateChanged();
        // Asked before playing and again afterwards, because the wait for play leaves time for
        // something new. True here ends the flow without playing.
        if (actOnPendingOutcome())
            co_return;
        co_await paused->play();
        if (!self || !shown_ || !paused || paused != controller_)
            co_return;
        setKeepAwake(true);
        actOnPendingOutcome();
    }
    // Reached also when the dialog paused nothing, since opening it stopped this timer in either
    // case.
    restartControlsTimer();
}

void PlayerScreen::chooseAudio(const QString& id) {
    startDetached(selectAudioTrack(controller_, id), lcPlayback(), QStringLiteral("player: audio"));
}

void PlayerScreen::chooseSubtitle(const QString& id) {
    // An empty id means subtitles off, which selectSubtitle expects as no value.
    const std::optional<QString> chosen = id.isEmpty() ? std::nullopt : std::optional(id);
    startDetached(selectSubtitle(controller_, chosen), lcPlayback(),
                  QStringLiteral("player: subtitle"));
}

// Takes the id by value because the coroutine can outlive the caller's string. The tracks are
// fetched anew after the switch, so the rows show what the engine reports and not what was asked
// for.
QCoro::Task<void> PlayerScreen::selectAudioTrack(VideoController* controller, QString id) {
    QPointer<PlayerScreen> self(this);
    QPointer<VideoController> guard(controller);
    // Must be asked again after every wait. self comes first because the rest reads members; guard
    // catches a deleted player, even if a new one got the same address, and the comparison catches
    // a replaced one.
    const auto current = [&] { return self && shown_ && guard && controller_ == controller; };
    if (!controller || !current())
        co_return;
    try {
        co_await controller->selectAudioTrack(id);
        if (!current())
            co_return;
        auto tracks = co_await controller->audioTracks();
        if (!current())
            co_return;
        audioTracks_ = tracks;
        refreshTrackOptions();
        emit tracksChanged();
    } catch (...) {
        // A player that is gone (a channel change) is no failure of the one playing now.
        if (current())
            showMessage(translate(QStringLiteral("No se pudo cambiar el audio.")));
        else
            logDroppedFailure(lcPlayback(), "player: audio choice of a player that is gone");
    }
}

// Runs in a fixed order: subtitles off, tracks listed, old selection dropped, rows published, and
// only then the stored preference applied.
QCoro::Task<void> PlayerScreen::setupSubtitles(VideoController* controller) {
    QPointer<PlayerScreen> self(this);
    QPointer<VideoController> guard(controller);
    const auto current = [&] { return self && shown_ && guard && controller_ == controller; };
    try {
        co_await controller->selectSubtitle(std::nullopt);
    } catch (...) {
        // Listing goes on after this failure; the tracks can still be offered.
        logDroppedFailure(lcPlayback(), "player: turning subtitles off before choosing");
    }
    if (!current())
        co_return;
    try {
        QList<SubtitleTrack> tracks = controller->subtitleTracks();
        if (tracks.isEmpty()) {
            co_await waitFor(services_.timings.subtitleRelist);
            if (!current())
                co_return;
            // A list that is still empty now is accepted as a source without subtitles.
            tracks = controller->subtitleTracks();
        }
        // The old selection and line go before the preference lookup can suspend, so the dialog
        // never pairs the new tracks with an old id.
        subtitleTracks_ = tracks;
        selectedSubtitleId_.reset();
        subtitlePollTimer_.stop();
        setSubtitleText(QString());
        refreshTrackOptions();
        emit tracksChanged();
        const auto preferred =
            co_await SubtitlePreference::findPreferred(services_.preferences, tracks);
        if (preferred && current()) {
            const std::optional<QString> id = preferred->id;
            // Not saved, because the choice came from the stored preference itself. selectSubtitle
            // handles its own failures, so the catch below serves the listing and the lookup.
            co_await selectSubtitle(controller, id, false);
        }
    } catch (...) {
        if (current()) {
            subtitleTracks_.clear();
            selectedSubtitleId_.reset();
            refreshTrackOptions();
            emit tracksChanged();
        }
    }
}

// No id turns subtitles off. Otherwise the track must be in subtitleTracks_, supported and not a
// bitmap, and it counts as chosen only once the engine lists it as selected. save decides whether
// the choice is remembered.
QCoro::Task<void> PlayerScreen::selectSubtitle(VideoController* controller,
                                               std::optional<QString> id, bool save) {
    QPointer<PlayerScreen> self(this);
    QPointer<VideoController> guard(controller);
    const auto current = [&] { return self && shown_ && guard && controller_ == controller; };
    if (!current())
        co_return;
    try {
        if (!id) {
            co_await controller->selectSubtitle(std::nullopt);
            if (!current())
                co_return;
            // selectedSubtitleId_ stays set until the save is over, so the timer has to stop first
            // or polls would go on fetching lines meanwhile.
            subtitlePollTimer_.stop();
            if (save) {
                const std::optional<SubtitleTrack> none;
                co_await SubtitlePreference::save(services_.preferences, none);
            }
            if (current()) {
                selectedSubtitleId_.reset();
                setSubtitleText(QString());
                refreshTrackOptions();
            }
            co_return;
        }
        // A copy, because subtitleTracks_ is replaced below while the save still needs the track.
        std::optional<SubtitleTrack> track;
        for (const auto& t : subtitleTracks_)
            if (t.id == *id)
                track = t;
        // An unusable id leaves the present selection and its polling as they are.
        if (!track || !track->supported || track->bitmap)
            co_return;
        co_await controller->selectSubtitle(*id);
        // The screen may be gone with its timings by now.
        if (!current())
            co_return;
        co_await waitFor(services_.timings.subtitleConfirm);
        if (!current())
            co_return;
        const QList<SubtitleTrack> listed = controller->subtitleTracks();
        const bool confirmed = std::any_of(
            listed.begin(), listed.end(), [&](const auto& t) { return t.id == *id && t.selected; });
        // Joins the path of an engine error: the user sees the message, and the stored selection
        // is unchanged.
        if (!confirmed)
            throw std::runtime_error("the engine did not select the subtitle track");
        subtitleTracks_ = listed;
        selectedSubtitleId_ = id;
        setSubtitleText(QString());
        refreshTrackOptions();
        emit tracksChanged();
        if (save)
            co_await SubtitlePreference::save(services_.preferences, track);
        // Asked once more because the save may have suspended. Storage failures do not leave save,
        // so they do not keep polling from starting.
        if (current())
            startSubtitlePolling(controller);
    } catch (...) {
        // A player that is gone (a channel change) is no failure of the one playing now.
        if (current())
            showMessage(translate(QStringLiteral("No se pudieron cambiar los subtítulos.")));
        else
            logDroppedFailure(lcPlayback(), "player: subtitle choice of a player that is gone");
    }
}

void PlayerScreen::startSubtitlePolling(VideoController* controller) {
    subtitlePollTimer_.stop();
    // Every selection connects anew. Without this, one timeout would run a poll for each earlier
    // selection too.
    disconnect(&subtitlePollTimer_, nullptr, this, nullptr);
    QPointer<VideoController> guard(controller);
    connect(&subtitlePollTimer_, &QTimer::timeout, this, [this, guard] {
        if (guard)
            startDetached(pollSubtitleText(guard), lcPlayback(),
                          QStringLiteral("player: subtitle line"));
    });
    subtitlePollTimer_.start(services_.timings.subtitlePoll);
    // The first poll runs at once, so the line does not wait for a whole interval.
    startDetached(pollSubtitleText(controller), lcPlayback(),
                  QStringLiteral("player: subtitle line"));
}

// The pointer is only compared until it is known to equal controller_, so a poll for a replaced
// player ends here. A failed read keeps the line on screen, and the next timeout tries again.
QCoro::Task<void> PlayerScreen::pollSubtitleText(VideoController* controller) {
    if (subtitlePollInFlight_ || !shown_ || controller != controller_ || !selectedSubtitleId_)
        co_return;
    subtitlePollInFlight_ = true;
    QString text;
    try {
        text = controller->currentSubtitleText();
    } catch (...) {
        subtitlePollInFlight_ = false;
        co_return;
    }
    subtitlePollInFlight_ = false;
    if (!shown_ || controller != controller_ || !selectedSubtitleId_)
        co_return;
    setSubtitleText(text);
}

} // namespace vindrel::playback

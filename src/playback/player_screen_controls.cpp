// The player page's controls: the bar's visibility and hide timer, fit mode,
// full screen, the key table, the seek preview, play and pause, and back.
#include "common/detached_task.h"
#include "common/translation.h"
#include "playback/playback_logging.h"
#include "playback/playback_time.h"
#include "playback/player_screen.h"

#include <QTimer>
#include <algorithm>

namespace vindrel::playback {

namespace {

// These names must match the strings the page writes to focusedControl. "back" and "main" are left
// out because they are not on the bar, so code that also cares about the page itself tests for
// "main" separately.
const QStringList kBarControls{QStringLiteral("slider"),      QStringLiteral("playPause"),
                               QStringLiteral("nextEpisode"), QStringLiteral("favorite"),
                               QStringLiteral("tracks"),      QStringLiteral("aspect"),
                               QStringLiteral("fullScreen")};

bool isSelectKey(int key) {
    return key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter;
}

bool isBackKey(int key) {
    return key == Qt::Key_Escape || key == Qt::Key_Back;
}

// A film this close to its end when the engine reports the end stands at it.
constexpr qint64 kEndMarginMs = 1000;

// The bar's buttons: Left and Right move between them rather than seek.
bool isBarButton(const QString& control) {
    return control != QLatin1String("slider") && kBarControls.contains(control);
}

} // namespace

// Runs fn from a zero-delay timer, so the handler that asked for it has finished and its state
// changes are in place. shown_ is tested when the timer fires, not when it is set, and the timer
// dies with this object.
void PlayerScreen::afterNextFrame(std::function<void()> fn) {
    QTimer::singleShot(0, this, [this, fn = std::move(fn)] {
        if (shown_)
            fn();
    });
}

void PlayerScreen::setFocusedControl(const QString& name) {
    if (name == focusedControl_)
        return;
    focusedControl_ = name;
    emit focusedControlChanged();
}

void PlayerScreen::setControlsVisible(bool on) {
    if (on == controlsVisible_)
        return;
    controlsVisible_ = on;
    emit controlsVisibleChanged();
}

void PlayerScreen::setToast(const QString& text) {
    if (text == toastText_)
        return;
    toastText_ = text;
    emit toastChanged();
}

qint64 PlayerScreen::shownPositionMs() const {
    const qint64 duration = durationMs();
    // A running preview wins over the engine's position, so the slider follows the key and not the
    // picture. Targets are whole seconds: 90 becomes 90000 ms, which is cut to 89500 if the film
    // lasts 89500 ms. An unknown duration (0) sets no cap.
    const qint64 position = seekPreview_.active()
                                ? *seekPreview_.targetSeconds() * 1000
                                : (controller_ ? controller_->value().positionMs : 0);
    return duration > 0 ? std::min(position, duration) : position;
}

QString PlayerScreen::positionText() const {
    return formatPlaybackTime(std::chrono::milliseconds(shownPositionMs()));
}

QString PlayerScreen::durationText() const {
    return formatPlaybackTime(std::chrono::milliseconds(durationMs()));
}

// Stopping comes first and starting is conditional, so while the player is paused, loading, failed
// or absent the bar stays up with no timer running. Playback that resumes has to call this again
// to get the countdown back.
void PlayerScreen::restartControlsTimer() {
    hideControlsTimer_.stop();
    if (controlsVisible_ && !isLoading_ && !errorText_ && controller_ &&
        controller_->value().initialized && controller_->value().playing)
        hideControlsTimer_.start(services_.timings.hideControls);
}

void PlayerScreen::hideControls() {
    if (!shown_ || !controlsVisible_ || errorText_ || !controller_ || !controller_->value().playing)
        return;
    // Taken before the bar goes, because hiding it can make the page report another focused
    // control. Focus on "back" or on nothing known is left where it is.
    const bool hadFocus =
        kBarControls.contains(focusedControl_) || focusedControl_ == QLatin1String("main");
    setControlsVisible(false);
    if (hadFocus)
        emit focusRequested(QStringLiteral("main"));
}

// The old countdown ends at once, but the new one is judged a turn of the event loop later, when
// the caller's own changes to loading, error or playing state count.
void PlayerScreen::showControls() {
    hideControlsTimer_.stop();
    setControlsVisible(true);
    afterNextFrame([this] { restartControlsTimer(); });
}

// Unlike hideControls, this hides the bar even while the player is paused, and it requests no
// focus change.
void PlayerScreen::toggleControls() {
    if (!controlsVisible_) {
        showControls();
        return;
    }
    hideControlsTimer_.stop();
    setControlsVisible(false);
}

void PlayerScreen::controlsFollowPlayback(const VideoValue& value) {
    // The engine may report the pause at the end before the end itself.
    const bool ended = !isLive() && value.completed;
    // True for the first update that reports the end and false for the ones after it. The latch is
    // written before the early returns below, so it follows every update, and it opens again once
    // completed clears, which lets a replayed film offer its next episode again.
    const bool endedNow = ended && !endOffered_;
    endOffered_ = ended;
    if (!shown_ || errorText_ || isLoading_ || !value.initialized || value.playing)
        return;
    // Only when it stops: a pause, or a film that reached its end.
    if (!seenPlaying_ && !endedNow)
        return;
    // Only a viewer on the bar or on the page itself is moved to the next episode button. Focus
    // held anywhere else is not taken away.
    const bool onBarOrPage =
        kBarControls.contains(focusedControl_) || focusedControl_ == QLatin1String("main");
    showControls();
    if (endedNow && hasNextEpisode() && onBarOrPage)
        emit focusRequested(QStringLiteral("nextEpisode"));
}

void PlayerScreen::pointerMoved() {
    if (!controlsVisible_)
        showControls();
    else
        restartControlsTimer();
}

void PlayerScreen::cycleFitMode() {
    QString label;
    switch (fitMode_) {
    case Contain:
        fitMode_ = Cover;
        label = QStringLiteral("Rellenar");
        break;
    case Cover:
        fitMode_ = Fill;
        label = QStringLiteral("Estirar");
        break;
    case Fill:
        fitMode_ = Contain;
        label = QStringLiteral("Original");
        break;
    }
    // The countdown restarts with each press, so the toast lasts its full time after the last
    // change instead of vanishing on the first press's schedule.
    toastTimer_.stop();
    emit fitModeChanged();
    setToast(translate(QStringLiteral("Relación de aspecto: {mode}"),
                       {{QStringLiteral("mode"), translate(label)}}));
    toastTimer_.start(services_.timings.toast);
    restartControlsTimer();
}

void PlayerScreen::applyWindowFullScreen() {
    if (services_.setWindowFullScreen)
        services_.setWindowFullScreen(isFullScreen_);
}

// The early return makes repeated requests harmless: the window callback runs only on a real
// change. The flag is set before the signal and the callback, so both see the new state.
void PlayerScreen::setFullscreen(bool on) {
    if (on == isFullScreen_)
        return;
    isFullScreen_ = on;
    emit fullScreenChanged();
    if (services_.setWindowFullScreen)
        services_.setWindowFullScreen(on);
    if (on)
        afterNextFrame([this] {
            // Checked here and not before scheduling, since the bar may have been hidden or an
            // error may have appeared in the meantime.
            if (!controlsVisible_ || errorText_)
                return;
            emit focusRequested(QStringLiteral("fullScreen"));
            restartControlsTimer();
        });
}

// In full screen the first back only leaves full screen; it takes a second one to leave the page.
void PlayerScreen::handleBack() {
    if (isFullScreen_)
        setFullscreen(false);
    else
        leave();
}

// No value means there is nothing to seek within: a live channel, a player not yet initialised or
// a duration still unknown. Relative seeks and the preview do nothing in that case.
std::optional<SeekBounds> PlayerScreen::seekBounds() const {
    if (isLive() || !controller_ || !controller_->value().initialized ||
        controller_->value().durationMs <= 0)
        return std::nullopt;
    return SeekBounds{controller_->value().positionMs, controller_->value().durationMs};
}

void PlayerScreen::seekBy(qint64 deltaMs) {
    const auto bounds = seekBounds();
    if (!bounds)
        return;
    // Keeps the target inside the film. With a duration of 100000 ms, -10000 from 4000 gives 0 and
    // +10000 from 95000 gives 100000.
    const qint64 target = std::clamp<qint64>(bounds->positionMs + deltaMs, 0, bounds->durationMs);
    startDetached(controller_->seekTo(target), lcPlayback(), QStringLiteral("player: seek"));
}

void PlayerScreen::seekSlider(qint64 positionMs) {
    if (!controller_ || !controller_->value().initialized || isLive())
        return;
    // Only the lower end is limited here. This path does not go through seekBounds, so it also
    // works while the duration is unknown.
    startDetached(controller_->seekTo(std::max<qint64>(0, positionMs)), lcPlayback(),
                  QStringLiteral("player: slider seek"));
    restartControlsTimer();
}

void PlayerScreen::stepSeekPreview(bool forward) {
    const auto bounds = seekBounds();
    if (!bounds)
        return;
    // Each step restarts the wait, so a run of presses ends in one seek to the final target. The
    // limit for a held key is only a fallback for a release that never arrives.
    seekCommitTimer_.stop();
    // A held key commits on its release, however long the keyboard waits
    // before it repeats.
    seekCommitTimer_.start(seekKeyHeld_ ? services_.timings.seekKeyLost
                                        : services_.timings.seekCommit);
    // step has to stay first in the condition, because it is the call that moves the target. A
    // step that returns false still notifies while a preview is active.
    if (seekPreview_.step(forward, clock_.monotonicMs(), *bounds) || seekPreview_.active())
        emit positionChanged();
}

// Every way of ending a preview meets here. Both timers and the remembered release are cleared
// first, so none of them can commit a second time; without a target nothing else happens.
void PlayerScreen::commitSeekPreview() {
    seekCommitTimer_.stop();
    seekReleaseTimer_.stop();
    releasedSeekKey_.reset();
    const auto target = seekPreview_.take();
    if (!target)
        return;
    // The absolute target is turned into a distance so that seekBy can apply its limits: target
    // 120 s at position 95000 ms gives +25000, which lands on 120000. If the bounds have gone by
    // now, the target is dropped.
    if (const auto bounds = seekBounds())
        seekBy(*target * 1000 - bounds->positionMs);
    if (shown_)
        emit positionChanged();
}

// Some keyboards report a held key as pairs of release and press, so a release is only noted here
// and commits after the settle time. A settle time of zero or less commits immediately.
void PlayerScreen::releaseSeekKey(int key) {
    const milliseconds settle = services_.timings.seekReleaseSettle;
    if (settle.count() <= 0) {
        commitSeekPreview();
        return;
    }
    // The release owns the commit now: the held key's own limit no longer runs.
    seekCommitTimer_.stop();
    releasedSeekKey_ = key;
    seekReleasedAt_ = clock_.monotonicMs();
    seekReleaseTimer_.start(settle);
}

void PlayerScreen::settleSeekRelease() {
    if (!releasedSeekKey_)
        return;
    // Measured on the screen's clock: the timer only says when to look again.
    const qint64 left =
        services_.timings.seekReleaseSettle.count() - (clock_.monotonicMs() - seekReleasedAt_);
    // The timer may fire early by this clock. With a settle time of 60 ms and 45 ms elapsed, 15 ms
    // are left and the timer is set for those.
    if (left > 0) {
        seekReleaseTimer_.start(milliseconds(left));
        return;
    }
    commitSeekPreview();
}

// Must run before the press is acted on. Another key then finds the preview already committed,
// while the same key finds it still running and steps on from its target.
void PlayerScreen::pressAfterSeekRelease(int key) {
    if (!releasedSeekKey_)
        return;
    if (*releasedSeekKey_ != key) {
        commitSeekPreview();
        return;
    }
    // The release and this press are one repeat of a key still held.
    releasedSeekKey_.reset();
    seekReleaseTimer_.stop();
}

bool PlayerScreen::handleKeyEvent(int key, int phase) {
    // Numbers from QML outside the enum are pulled to its ends: -1 counts as down and 7 as up.
    return handleKey(key, KeyPhase(std::clamp(phase, 0, 2)));
}

bool PlayerScreen::handleSliderKeyEvent(int key, int phase) {
    return handleSliderKey(key, KeyPhase(std::clamp(phase, 0, 2)));
}

// The answer says whether the key was consumed; false leaves it to the page's focus handling.
// Releases and repeats are dealt with first, and everything after the phase check sees only fresh
// presses. While a dialog or a catch-up page is on top, no key is taken.
bool PlayerScreen::handleKey(int key, KeyPhase phase) {
    if (!isTopPage())
        return false;
    const bool leftRight = key == Qt::Key_Left || key == Qt::Key_Right;
    // Set before any step, because stepSeekPreview picks its time limit from it. An event of any
    // other key clears it.
    seekKeyHeld_ = leftRight && phase != KeyPhase::up;
    if (phase != KeyPhase::up)
        pressAfterSeekRelease(key);
    // A held key keeps the controls up, whichever control has the focus.
    if (phase == KeyPhase::repeat && controlsVisible_)
        restartControlsTimer();
    if (!isLive()) {
        if (phase == KeyPhase::up && leftRight && seekPreview_.active()) {
            releaseSeekKey(key);
            return true;
        }
        if (phase == KeyPhase::repeat && leftRight && seeksOnLeftRight()) {
            if (!controlsVisible_ && isInitialized())
                showSeekControls();
            // Without seek bounds this does nothing, yet the repeat is still consumed so that it
            // does not move the focus.
            stepSeekPreview(key == Qt::Key_Right);
            return true;
        }
    }
    if (phase != KeyPhase::down)
        return false;
    if (controlsVisible_)
        restartControlsTimer();
    const bool initialised = isInitialized();
    if (key == Qt::Key_MediaTogglePlayPause || key == Qt::Key_MediaPlay ||
        key == Qt::Key_MediaPause) {
        // Play while playing and pause while paused change nothing. All three media keys are
        // consumed even before the player is ready.
        if (initialised) {
            const bool playing = controller_->value().playing;
            if (key == Qt::Key_MediaTogglePlayPause || (key == Qt::Key_MediaPlay && !playing) ||
                (key == Qt::Key_MediaPause && playing))
                togglePlayFrom(playing);
        }
        return true;
    }
    if (!isLive() && (key == Qt::Key_AudioRewind || key == Qt::Key_AudioForward)) {
        seekBy(key == Qt::Key_AudioRewind ? -10000 : 10000);
        return true;
    }
    // Back never reaches the navigator: the page saves before it closes.
    if (isBackKey(key)) {
        handleBack();
        return true;
    }
    if (handleShortcutKey(key))
        return true;
    // The bar is not drawn over an error: the key goes to the error view's
    // button (Enter on "Reintentar") and to focus movement.
    if (controlsVisible_ || errorText_)
        return false;
    // With the bar hidden, the first press only brings it up. Left and Right get this far only on
    // a live channel or before the player is initialised; otherwise handleShortcutKey has already
    // used them to seek.
    if (isSelectKey(key) || key == Qt::Key_Up || key == Qt::Key_Down || leftRight) {
        showControls();
        return true;
    }
    return false;
}

// Full screen works in any state, even while opening or over an error. The other shortcuts need an
// initialised player, and seeking also needs a source that is not live.
bool PlayerScreen::handleShortcutKey(int key) {
    if (key == Qt::Key_F11) {
        setFullscreen(!isFullScreen_);
        return true;
    }
    if (!isInitialized())
        return false;
    if (key == Qt::Key_Space) {
        togglePlayFrom(controller_->value().playing);
        showControls();
        return true;
    }
    if (isLive())
        return false;
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && seeksOnLeftRight()) {
        showSeekControls();
        stepSeekPreview(key == Qt::Key_Right);
        return true;
    }
    return false;
}

// Left and Right are kept for focus movement in one case only: the bar is up, no preview runs and
// one of its buttons has the focus. The slider, the page, "back" and an empty name all seek.
bool PlayerScreen::seeksOnLeftRight() const {
    // A held key that started a preview goes on seeking wherever the focus went.
    return !controlsVisible_ || seekPreview_.active() || !isBarButton(focusedControl_);
}

void PlayerScreen::showSeekControls() {
    const bool wasHidden = !controlsVisible_;
    showControls();
    // Brought up by a seek: the slider takes the focus, so the next Left or
    // Right seeks on and Down reaches the buttons.
    if (wasHidden && controlsVisible_)
        emit focusRequested(QStringLiteral("slider"));
}

// Presses and repeats are treated alike here, so holding the key keeps stepping. Keys that leave
// the slider commit the preview before the focus moves, so the seek does not wait for a timer.
bool PlayerScreen::handleSliderKey(int key, KeyPhase phase) {
    const bool leftRight = key == Qt::Key_Left || key == Qt::Key_Right;
    seekKeyHeld_ = leftRight && phase != KeyPhase::up;
    if (phase == KeyPhase::up) {
        if (leftRight && seekPreview_.active()) {
            releaseSeekKey(key);
            return true;
        }
        return false;
    }
    pressAfterSeekRelease(key);
    restartControlsTimer();
    if (key == Qt::Key_Down || isSelectKey(key)) {
        commitSeekPreview();
        emit focusRequested(QStringLiteral("playPause"));
        return true;
    }
    if (key == Qt::Key_Up) {
        commitSeekPreview();
        emit focusRequested(isFullScreen_ ? QStringLiteral("playPause") : QStringLiteral("back"));
        return true;
    }
    if (leftRight) {
        stepSeekPreview(key == Qt::Key_Right);
        return true;
    }
    return false;
}

bool PlayerScreen::handleButtonRowKey(int key) {
    if (key == Qt::Key_Up && !isLive() && isInitialized()) {
        emit focusRequested(QStringLiteral("slider"));
        return true;
    }
    return false;
}

bool PlayerScreen::hasEnded() const {
    if (isLive() || !controller_)
        return false;
    const VideoValue& value = controller_->value();
    // The completed flag alone is not enough, since the slider may have been moved since. With a
    // duration of 100000 ms, position 99200 counts as the end and 98500 does not. Without a known
    // duration the flag decides.
    return value.initialized && value.completed && !value.playing &&
           (value.durationMs <= 0 || value.positionMs >= value.durationMs - kEndMarginMs);
}

std::optional<qint64> PlayerScreen::replayStartMs() const {
    if (isLive() || !controller_ || !controller_->value().completed)
        return std::nullopt;
    // The engine keeps the last frame and pauses again at once: only a seek
    // takes it off its end.
    return hasEnded() ? 0 : controller_->value().positionMs;
}

void PlayerScreen::togglePlay() {
    VideoController* c = controller_;
    if (!c || !c->value().initialized)
        return;
    togglePlayFrom(c->value().playing);
}

// The caller passes the playing state it based its decision on, so the direction is fixed before
// anything here changes it.
void PlayerScreen::togglePlayFrom(bool wasPlaying) {
    VideoController* c = controller_;
    if (!c)
        return;
    if (wasPlaying) {
        // Forced and done before the pause is requested, so the place is recorded even if the page
        // closes while the pause is still running.
        saveProgress(c, true);
        hideControlsTimer_.stop();
        // Set ahead of the asynchronous pause, so updates arriving meanwhile already see that the
        // user wanted it.
        isUserPaused_ = true;
        cancelPendingRetry();
        emit stateChanged();
        startDetached(
            [this, self = QPointer<PlayerScreen>(this), c]() -> QCoro::Task<void> {
                co_await c->pause();
                // The page can be destroyed during the wait, so self is checked before any member
                // is touched.
                if (!self)
                    co_return;
                setKeepAwake(false);
                if (shown_)
                    showControls();
            },
            lcPlayback(), QStringLiteral("player: pause"));
    } else {
        isUserPaused_ = false;
        emit stateChanged();
        // What failed or ended while paused is handled instead of playing it.
        if (actOnPendingOutcome())
            return;
        // Read now, before the coroutine waits on anything, so later position updates cannot
        // change where the replay starts.
        const std::optional<qint64> replayFrom = replayStartMs();
        startDetached(
            [this, self = QPointer<PlayerScreen>(this), c, replayFrom]() -> QCoro::Task<void> {
                if (replayFrom) {
                    co_await c->seekTo(*replayFrom);
                    // The player may have been replaced during the seek, and then the old one must
                    // not be started. self is tested first because controller_ is itself a member.
                    if (!self || controller_ != c)
                        co_return;
                }
                co_await c->play();
                if (!self)
                    co_return;
                setKeepAwake(true);
                restartControlsTimer();
                // Asked again because an error or an end may have been reported while play was
                // starting, after the first check.
                actOnPendingOutcome();
            },
            lcPlayback(), QStringLiteral("player: play"));
    }
}

} // namespace vindrel::playback

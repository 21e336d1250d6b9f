// Progress saves, the next episode, the favorite, the application's
// lifecycle and leaving the page.
#include "common/detached_task.h"
#include "common/error_text.h"
#include "common/errors.h"
#include "common/translation.h"
#include "playback/playback_logging.h"
#include "playback/player_screen.h"

#include <QCoroFuture>
#include <QPromise>
#include <QWindow>

namespace vindrel::playback {

// Stores the playing position and takes the player through its larger changes: the next episode,
// the background and back, and closing the page. Saves form a chain through pendingSave_, each
// waiting for the one before, so an older position cannot land after a newer one; moving on or
// leaving awaits the end of that chain. The flows outlive single calls, so they hold a QPointer
// and check it after an await before touching the screen again. Live channels save nothing.
void PlayerScreen::saveProgress(VideoController* controller, bool force) {
    if (isLive())
        return;
    const qint64 now = clock_.monotonicMs();
    // With an interval of 10000 ms and a save at 50000, a call at 55000 is dropped and one at
    // 60000 goes through. An unset time, as after a change of episode, lets the first save pass at
    // once.
    if (!force && lastProgressSaveAt_ &&
        now - *lastProgressSaveAt_ < services_.timings.progressSaveInterval.count())
        return;
    VideoController* c = controller ? controller : controller_;
    if (!c || !c->value().initialized)
        return;
    // Noted only after the controller check, so a call that had nothing to save does not use up
    // the interval.
    lastProgressSaveAt_ = now;
    // Read now, and captured with copies of the item and episode: by the time the earlier save is
    // done, the controller may be gone and episode_ may name another episode.
    const std::chrono::milliseconds duration(c->value().durationMs);
    const std::chrono::milliseconds position(c->value().positionMs);
    QFuture<void> previous = pendingSave_;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    pendingSave_ = done->future();
    startDetached(
        [previous, done, library = services_.catalog.library, item = item_, episode = episode_,
         duration, position]() -> QCoro::Task<void> {
            co_await previous;
            try {
                co_await library->savePlaybackProgress(item, duration, episode, position);
            } catch (...) {
                qCWarning(lcPlayback) << "player: the position could not be saved";
            }
            // Reached after a failed save as well; otherwise later saves, playNextEpisodeFlow and
            // leaveFlow would wait on this one for good.
            done->finish();
        },
        lcPlayback(), QStringLiteral("player: save progress"));
}

QCoro::Task<void> PlayerScreen::loadExtras() {
    QPointer<PlayerScreen> self(this);
    try {
        const bool favorite = co_await services_.catalog.library->isFavorite(item_);
        std::optional<catalog::CatalogEpisode> next;
        if (self && episode_)
            next = co_await services_.catalog.sources->findNextEpisode(item_, *episode_);
        if (!self || !shown_)
            co_return;
        // Both values are set together after the last await, so a failed episode lookup leaves the
        // favorite as it was too.
        isFavorite_ = favorite;
        nextEpisode_ = next;
        emit extrasChanged();
    } catch (...) {
        qCWarning(lcPlayback) << "player: favorite state or next episode unavailable";
    }
}

void PlayerScreen::toggleFavorite() {
    if (!shown_)
        return;
    startDetached(
        [this, self = QPointer<PlayerScreen>(this)]() -> QCoro::Task<void> {
            const bool state = co_await services_.catalog.library->toggleFavorite(item_);
            if (!self || !shown_)
                co_return;
            isFavorite_ = state;
            emit extrasChanged();
        },
        lcPlayback(), QStringLiteral("player: favorite"));
}

void PlayerScreen::playNextEpisode() {
    // One at a time: a second press while the first is on its way would
    // resolve the same episode again, or skip one.
    if (!nextEpisode_ || !episode_ || nextEpisodeRunning_)
        return;
    startDetached(playNextEpisodeFlow(), lcPlayback(), QStringLiteral("player: next episode"));
}

QCoro::Task<void> PlayerScreen::playNextEpisodeFlow() {
    QPointer<PlayerScreen> self(this);
    if (!nextEpisode_ || !episode_ || nextEpisodeRunning_)
        co_return;
    nextEpisodeRunning_ = true;
    // A copy, because nextEpisode_ can be replaced during the awaits below.
    const catalog::CatalogEpisode next = *nextEpisode_;
    std::optional<catalog::CatalogEpisode> following;
    catalog::PlaybackSource source;
    try {
        // Must come before episode_ changes, so that the last position is stored under the episode
        // being left.
        saveProgress(nullptr, true);
        co_await pendingSave_;
        if (!self)
            co_return;
        // Both lookups finish before the screen's state is touched: if either throws, the current
        // episode stays in place and only a message appears.
        following = co_await services_.catalog.sources->findNextEpisode(item_, next);
        if (!self)
            co_return;
        source = co_await services_.catalog.sources->resolvePlaybackSource(item_, next);
    } catch (...) {
        if (self) {
            nextEpisodeRunning_ = false;
            if (shown_)
                showMessage(describeError(
                    std::current_exception(),
                    translate(QStringLiteral("No se pudo abrir el siguiente episodio."))));
        }
        co_return;
    }
    if (!self)
        co_return;
    if (!shown_) {
        nextEpisodeRunning_ = false;
        co_return;
    }
    // An open or a retry still running for the episode before would load its
    // file under this episode's title and save it under this episode's id:
    // it gives way, and the new file opens as soon as the old one is closed.
    abandonOpen();
    retryTimer_.stop();
    isRetryPending_ = false;
    owedRetry_.reset();
    source_ = source;
    episode_ = next;
    nextEpisode_ = following;
    // The failure ladder's memory belongs to the old file; the new one gets its own full set of
    // steps and retries.
    platformViewTried_ = false;
    usePlatformView_ = false;
    hlsFallbackTried_ = false;
    alternateIdentityInUse_ = false;
    retryCount_ = 0;
    lastProgressSaveAt_.reset();
    emit sourceChanged();
    emit extrasChanged();
    // The explicit 0 matters: with no start given, openSource could ask the controller still in
    // place, and get the old episode's position. The call also relies on abandonOpen having
    // cleared isOpening_, without which it would return at once.
    co_await openSource(source_.url, 0);
    if (self)
        nextEpisodeRunning_ = false;
}

void PlayerScreen::showMessage(const QString& text) {
    messageText_ = text;
    emit messageChanged();
    messageTimer_.start(services_.timings.messageDuration);
}

void PlayerScreen::windowVisibilityChanged(int visibility) {
    const auto v = QWindow::Visibility(visibility);
    // Every visibility other than minimized or hidden counts as resumed. Going from windowed to
    // full screen therefore reports resumed again, which onLifecycleChange ignores because
    // isBackgrounded_ is false.
    onLifecycleChange(v == QWindow::Minimized || v == QWindow::Hidden ? AppLifecycle::hidden
                                                                      : AppLifecycle::resumed);
}

void PlayerScreen::onLifecycleChange(AppLifecycle state) {
    if (disposed_)
        return;
    if ((state == AppLifecycle::hidden || state == AppLifecycle::paused) && !isBackgrounded_) {
        // Set before the retry is cancelled, so that scheduleRetry refuses new ones from here on.
        isBackgrounded_ = true;
        cancelPendingRetry();
        if (controller_) {
            saveProgress(controller_, true);
            startDetached(controller_->pause(), lcPlayback(),
                          QStringLiteral("player: background pause"));
        }
        setKeepAwake(false);
        return;
    }
    if (state == AppLifecycle::resumed && isBackgrounded_) {
        isBackgrounded_ = false;
        // A catch-up page above holds the connection; the return reopens live.
        if (isUserPaused_ || errorText_ || catchupOpen_)
            return;
        // A film goes on with the controller it was paused on; a live channel, or a film without a
        // ready controller, is opened anew.
        if (!isLive() && controller_ && controller_->value().initialized) {
            // An outcome that came while in the background is dealt with first; play() is called
            // only when there was none.
            if (actOnPendingOutcome())
                return;
            startDetached(controller_->play(), lcPlayback(), QStringLiteral("player: resume"));
            setKeepAwake(true);
        } else {
            const QString url = currentUrl_.isEmpty() ? source_.url : currentUrl_;
            startDetached(openSource(url, std::nullopt), lcPlayback(),
                          QStringLiteral("player: reopen"));
        }
    }
}

void PlayerScreen::leave() {
    if (isLeaving_)
        return;
    startDetached(leaveFlow(), lcPlayback(), QStringLiteral("player: leave"));
}

QCoro::Task<void> PlayerScreen::leaveFlow() {
    if (isLeaving_)
        co_return;
    QPointer<PlayerScreen> self(this);
    // Not cleared again here, so further calls to leave() do nothing while the save is awaited or
    // after the page has closed.
    isLeaving_ = true;
    saveProgress(nullptr, true);
    // The page closes only after the final position has been written or has failed to be; a failed
    // save does not keep it open.
    co_await pendingSave_;
    if (self && shown_ && closePage)
        closePage();
}

} // namespace vindrel::playback

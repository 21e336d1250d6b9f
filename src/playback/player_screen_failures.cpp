// Carrying out the failure ladder's steps: other identity, platform view,
// fallback URL, timed retries and the error view's "Reintentar".
#include "common/detached_task.h"
#include "playback/failure_ladder.h"
#include "playback/playback_logging.h"
#include "playback/player_failures.h"
#include "playback/player_screen.h"

namespace vindrel::playback {

// Decides what follows a failed open or an error in mid-play, and carries it out.
// handleOpenFailure puts the screen's state into FailureFacts, asks nextFailureStep what to do,
// then reopens with something changed, shows the error text, or leaves it to scheduleRetry.
// openSource calls handleOpenFailure again when that open fails too, so the flags and the count
// set here are the memory that lets the ladder move on; retry() clears them.
void PlayerScreen::cancelPendingRetry() {
    if (!isRetryPending_)
        return;
    // Not used: it is owed again once playback may resume.
    retryTimer_.stop();
    isRetryPending_ = false;
    // scheduleRetry counted this retry before it ran, so the attempt is given back: cancelled
    // while waiting for number 2, the count returns to 1.
    retryCount_ = std::max(0, retryCount_ - 1);
    owedRetry_ = lastRetryReason_;
}

FailureFacts PlayerScreen::failureFacts(const QString& text, bool timedOut, const QString& url,
                                        const QString& reason) const {
    FailureFacts facts;
    facts.status = parseHttpStatus(text);
    facts.timedOut = timedOut;
    facts.decoderFailure = isDecoderFailure(text);
    // openSource records this code when an open fails and clears it once the next one is under
    // way. scheduleRetry, which has no error text to pass, depends on it.
    facts.lastStatus = lastStatusCode_;
    facts.live = isLive();
    facts.retriesUsed = retryCount_;
    facts.retryDelays = services_.timings.retryDelays;
    facts.alternateHeadersLeft = source_.alternate_headers.has_value();
    // A platform view in use counts as tried, so a failure on it is not reported as if that step
    // were still to come.
    facts.platformViewTried = usePlatformView_ || platformViewTried_;
    facts.fallbackTried = hlsFallbackTried_;
    facts.url = url;
    facts.fallbackUrl = source_.fallback_url;
    facts.reason = reason;
    return facts;
}

bool PlayerScreen::shouldTryPlatformView(const QString& text, bool timedOut) const {
    return platformViewWorthTrying(failureFacts(text, timedOut, currentUrl_, QString()));
}

// Expects isOpening_ to be false, since openSource returns at once while an open is running. A
// step's state is changed before the await because a failing openSource comes back in here and
// must find the step already taken.
QCoro::Task<void> PlayerScreen::handleOpenFailure(QString text, std::optional<qint64> startMs,
                                                  QString reason, QString url, bool timedOut) {
    const FailureStep step = nextFailureStep(failureFacts(text, timedOut, url, reason));
    switch (step.action) {
    case FailureAction::otherIdentity:
        log(step.diagnostic);
        source_ = source_.withAlternateHeaders();
        // Makes openSource store these headers through rememberWorkingUserAgent once an open with
        // them gets through.
        alternateIdentityInUse_ = true;
        co_await openSource(step.url, startMs);
        co_return;
    case FailureAction::reject:
        isLoading_ = false;
        isBuffering_ = false;
        errorText_ = failureMessageText(step.message);
        emit stateChanged();
        setKeepAwake(false);
        co_return;
    case FailureAction::platformView:
        platformViewTried_ = true;
        usePlatformView_ = true;
        log(step.diagnostic);
        co_await openSource(step.url, startMs);
        co_return;
    case FailureAction::fallbackUrl:
        hlsFallbackTried_ = true;
        log(step.diagnostic);
        co_await openSource(step.url, std::nullopt);
        co_return;
    case FailureAction::retry:
    case FailureAction::exhausted:
        // The retry's own rules (pause, background, one at a time) apply.
        scheduleRetry(reason);
        co_return;
    }
}

void PlayerScreen::scheduleRetry(const QString& reason) {
    // A failed open that ends in the background schedules nothing: onLifecycleChange opens the
    // source again on return.
    if (isUserPaused_ || isRetryPending_ || isBackgrounded_ || !shown_)
        return;
    // The spinner stays with the controls as they are until the retry's open.
    hideControlsTimer_.stop();
    lastRetryReason_ = reason;
    const FailureStep step = retryStep(failureFacts(QString(), false, currentUrl_, reason));
    if (step.action == FailureAction::retry) {
        isRetryPending_ = true;
        retryCount_ = step.retryNumber;
        log(step.diagnostic);
        isLoading_ = true;
        errorText_.reset();
        emit stateChanged();
        retryTimer_.start(step.delay);
        emit retryScheduled(step.retryNumber, step.retryLimit, step.delay.count());
        return;
    }
    isLoading_ = false;
    errorText_ = failureMessageText(step.message);
    emit stateChanged();
    setKeepAwake(false);
}

QString PlayerScreen::exhaustedErrorText() const {
    return failureMessageText(exhaustedMessage(lastStatusCode_, isLive()));
}

void PlayerScreen::onPlaybackError(const QString& text) {
    // While isOpening_ is set the error belongs to openSource, which checks errorDescription
    // itself; handling it here too would answer one failure twice.
    if (isUserPaused_ || isRetryPending_ || isOpening_ || !shown_)
        return;
    std::optional<qint64> position;
    if (controller_)
        position = controller_->value().positionMs;
    const QString url = currentUrl_.isEmpty() ? source_.url : currentUrl_;
    startDetached(handleOpenFailure(text, position, kPlayerErrorReason, url, false), lcPlayback(),
                  QStringLiteral("player: playback error"));
}

void PlayerScreen::retry() {
    // The ladder starts from the top, with the platform view and the fallback open to it again.
    // source_ is left alone, so headers already switched to stay in use.
    retryCount_ = 0;
    hlsFallbackTried_ = false;
    platformViewTried_ = false;
    usePlatformView_ = false;
    startDetached(openSource(source_.url, std::nullopt), lcPlayback(),
                  QStringLiteral("player: retry"));
}

} // namespace vindrel::playback

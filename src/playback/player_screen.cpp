// The player page's state: its construction and disposal, the controller's
// updates and the outcomes (errors, a live end) waiting to be acted on.
#include "playback/player_screen.h"

#include "common/detached_task.h"
#include "common/errors.h"
#include "platform/app_lifecycle.h"
#include "playback/mpv_core.h"
#include "playback/playback_logging.h"
#include "playback/player_failures.h"
#include "playback/video_platform_adapter.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace vindrel::playback {

namespace {

// Has no default case, so compilers can warn about a new state; a value outside the list ends up
// as inactive.
AppLifecycle appLifecycleOf(platform::LifecycleState state) {
    switch (state) {
    case platform::LifecycleState::hidden:
        return AppLifecycle::hidden;
    case platform::LifecycleState::paused:
        return AppLifecycle::paused;
    case platform::LifecycleState::resumed:
        return AppLifecycle::resumed;
    case platform::LifecycleState::inactive:
        break;
    }
    return AppLifecycle::inactive;
}

} // namespace

PlayerOpenCount& PlayerOpenCount::instance() {
    static PlayerOpenCount count;
    return count;
}

// The object is a static of this program, so the QML engine must be told not to delete it.
PlayerOpenCount* PlayerOpenCount::create(QQmlEngine*, QJSEngine*) {
    PlayerOpenCount* count = &instance();
    QQmlEngine::setObjectOwnership(count, QQmlEngine::CppOwnership);
    return count;
}

// The clock and platform are chosen from services_, so that member must be declared before them.
// Both futures start out finished, so waiting on them before any save or release returns at once.
PlayerScreen::PlayerScreen(PlayerServices services, PlayerInputs inputs, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      clock_(services_.clock ? *services_.clock : Clock::system()),
      platform_(services_.platform ? services_.platform : installedVideoPlatform()),
      item_(std::move(inputs.item)), startPositionMs_(inputs.startPositionMs),
      source_(std::move(inputs.source)), episode_(std::move(inputs.episode)),
      pendingSave_(QtFuture::makeReadyFuture()), releasing_(QtFuture::makeReadyFuture()) {
    // Thrown before the open count is raised: the destructor does not run for an object whose
    // constructor threw, so nothing would lower the count again.
    if (!platform_)
        throw StateError(QStringLiteral("No video platform is installed"));
    retryTimer_.setSingleShot(true);
    stableTimer_.setSingleShot(true);
    messageTimer_.setSingleShot(true);
    hideControlsTimer_.setSingleShot(true);
    toastTimer_.setSingleShot(true);
    seekCommitTimer_.setSingleShot(true);
    seekReleaseTimer_.setSingleShot(true);
    connect(&hideControlsTimer_, &QTimer::timeout, this, &PlayerScreen::hideControls);
    connect(&toastTimer_, &QTimer::timeout, this, [this] {
        if (shown_)
            setToast(QString());
    });
    connect(&seekCommitTimer_, &QTimer::timeout, this, &PlayerScreen::commitSeekPreview);
    connect(&seekReleaseTimer_, &QTimer::timeout, this, &PlayerScreen::settleSeekRelease);
    // The guide is loaded once; only what counts as "now" moves on.
    connect(&guideNowTimer_, &QTimer::timeout, this, &PlayerScreen::refreshGuideRows);
    // Once the stable timer has run out undisturbed, the next failure starts counting retries from
    // zero.
    connect(&stableTimer_, &QTimer::timeout, this, [this] { retryCount_ = 0; });
    connect(&messageTimer_, &QTimer::timeout, this, [this] {
        messageText_.clear();
        emit messageChanged();
    });
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        // Cleared before opening, because canActOnOutcome refuses to act while a retry is pending.
        isRetryPending_ = false;
        const QString url = currentUrl_.isEmpty() ? source_.url : currentUrl_;
        startDetached(openSource(url, std::nullopt), lcPlayback(), QStringLiteral("player: retry"));
    });
    if (services_.lifecycle)
        lifecycleConnection_ = connect(
            services_.lifecycle, &platform::AppLifecycle::stateChanged, this,
            [this](platform::LifecycleState state) { onLifecycleChange(appLifecycleOf(state)); });
    // Balanced by the -1 in dispose, which runs once per screen.
    PlayerOpenCount::instance().add(1);
    setKeepAwake(true);
    currentUrl_ = source_.url;
    isFullScreen_ = !isLive();
    // Set before the load starts in pageShown, so a live page counts as loading from the
    // beginning.
    guideLoading_ = isLive();
}

PlayerScreen::~PlayerScreen() {
    // A fallback for screens nobody disposed; a second call returns at once.
    dispose();
}

void PlayerScreen::log(const QString& line) {
    qCInfo(lcPlayback).noquote() << line;
    emit diagnostic(line);
}

// Passes on changes only. Turning on is refused once the page is no longer shown, so a coroutine
// that finishes late cannot keep the screen awake after disposal; turning off is still allowed
// then.
void PlayerScreen::setKeepAwake(bool on) {
    if (on == keepAwakeOn_ || (on && !shown_))
        return;
    keepAwakeOn_ = on;
    if (services_.setKeepScreenOn)
        services_.setKeepScreenOn(on);
}

void PlayerScreen::recordStatusCode(const QString& text) {
    // Also forgets the previous code when the new text names none.
    lastStatusCode_ = parseHttpStatus(text);
}

// Stops just the two timers tied to retrying; those for controls, toast and seeking run on.
void PlayerScreen::cancelTimers() {
    retryTimer_.stop();
    stableTimer_.stop();
}

// May be called repeatedly: the work starts once, and not after disposal.
void PlayerScreen::pageShown() {
    if (started_ || !shown_)
        return;
    started_ = true;
    startDetached(start(), lcPlayback(), QStringLiteral("player: start"));
    startDetached(loadExtras(), lcPlayback(), QStringLiteral("player: extras"));
    if (isLive())
        startDetached(loadGuide(), lcPlayback(), QStringLiteral("player: guide"));
}

// While one of these conditions fails, an outcome is kept rather than lost, and tried again later.
bool PlayerScreen::canActOnOutcome() const {
    return shown_ && !isUserPaused_ && !isOpening_ && !isRetryPending_ && !isBackgrounded_ &&
           !errorText_ && !catchupOpen_;
}

// Handles at most one outcome per call, in the order owed retry, new error, live end, and returns
// whether it did. Nothing is consumed when the state forbids acting.
bool PlayerScreen::actOnPendingOutcome() {
    VideoController* controller = controller_;
    if (!controller || !canActOnOutcome())
        return false;
    if (owedRetry_) {
        // Emptied before the retry is scheduled, so the same debt cannot be paid twice.
        const QString reason = *std::exchange(owedRetry_, std::nullopt);
        scheduleRetry(reason);
        return true;
    }
    const VideoValue& value = controller->value();
    // Compares the count, not the text: if count 1 was handled and the same message comes again as
    // count 2, it is a new error.
    if (value.errorDescription && value.errorCount != handledErrorCount_) {
        handledErrorCount_ = value.errorCount;
        // The error's own handling reopens; a live end with it needs nothing more.
        liveEndPending_ = false;
        onPlaybackError(*value.errorDescription);
        return true;
    }
    if (liveEndPending_) {
        liveEndPending_ = false;
        scheduleRetry(kLiveEndedReason);
        return true;
    }
    return false;
}

void PlayerScreen::onControllerUpdate() {
    VideoController* controller = controller_;
    if (!controller)
        return;
    const VideoValue& value = controller->value();
    // Recorded even if the error cannot be acted on yet, so the status is known when its turn
    // comes.
    if (value.errorDescription && value.errorCount != handledErrorCount_)
        recordStatusCode(*value.errorDescription);
    const bool completedNow = value.completed && !value.playing;
    // Reacts to the change into the completed state. Further updates that still say completed do
    // not ask for another retry.
    if (isLive() && completedNow && !wasCompleted_)
        liveEndPending_ = true;
    wasCompleted_ = completedNow;
    // Kept until the state allows it: after the open, after a resume.
    actOnPendingOutcome();
    // Acting on the outcome may have replaced or released the controller; value refers into the
    // old one and must not be read after that.
    if (controller_ != controller)
        return;
    // A live channel has no position worth resuming.
    if (!isLive() && value.initialized && value.playing)
        saveProgress();
    // Playing again after a pause or a stall: the controls may hide once more.
    if (value.playing && !seenPlaying_ && controlsVisible_ && !hideControlsTimer_.isActive())
        restartControlsTimer();
    controlsFollowPlayback(value);
    // Updated after the check above, which compares with the state of the previous update.
    seenPlaying_ = value.playing;
    emit playbackChanged();
    emit positionChanged();
    if (shown_ && value.buffering != isBuffering_) {
        isBuffering_ = value.buffering;
        emit stateChanged();
    }
    emit videoSizeChanged();
}

void PlayerScreen::dispose() {
    if (disposed_)
        return;
    // Set first, so that a call coming back in from the steps below returns at once.
    disposed_ = true;
    // The lifecycle object can outlive the page, and its state changes must not reach a disposed
    // one.
    disconnect(lifecycleConnection_);
    retryTimer_.stop();
    stableTimer_.stop();
    messageTimer_.stop();
    toastTimer_.stop();
    hideControlsTimer_.stop();
    seekCommitTimer_.stop();
    seekReleaseTimer_.stop();
    subtitlePollTimer_.stop();
    guideNowTimer_.stop();
    PlayerOpenCount::instance().add(-1);
    setKeepAwake(false);
    audioTracks_.clear();
    subtitleTracks_.clear();
    guidePrograms_.clear();
    subtitleText_.clear();
    // Has to come before detachController, as it is given the controller that is let go there.
    if (!isLeaving_)
        saveProgress(controller_, true);
    // From here on no outcome is acted on and the screen cannot be kept awake again, whatever the
    // two calls below set off.
    shown_ = false;
    abandonOpen();
    detachController();
    // Sent whether or not the page was in full screen, so the window does not stay that way after
    // it.
    if (services_.setWindowFullScreen)
        services_.setWindowFullScreen(false);
    // The page's garbage goes with the engine's memory once the player is idle.
    collectScriptGarbageOnRelease(qjsEngine(this));
}

} // namespace vindrel::playback

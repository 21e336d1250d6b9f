#include "playback/player_screen.h"

#include "common/detached_task.h"
#include "common/dropped_failure.h"
#include "common/error_text.h"
#include "common/errors.h"
#include "common/translation.h"
#include "platform/app_lifecycle.h"
#include "playback/playback_logging.h"
#include "playback/player_failures.h"
#include "playback/video_platform_adapter.h"

#include <QCoroFuture>
#include <QPromise>
#include <QQmlEngine>
#include <QUrl>
#include <QWindow>

namespace vindrel::playback {

namespace {

QString failureText(std::exception_ptr failure, VideoController* controller, bool& timedOut) {
    timedOut = false;
    if (controller && controller->value().errorDescription)
        return *controller->value().errorDescription;
    // The engine's own words (VideoError's text is its what()): the status is read from them.
    return readFailure(
        failure,
        [&timedOut](const std::exception& error) {
            timedOut = dynamic_cast<const OpenTimeoutError*>(&error) != nullptr;
            return QString::fromUtf8(error.what());
        },
        playbackFailedText());
}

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

PlayerOpenCount* PlayerOpenCount::create(QQmlEngine*, QJSEngine*) {
    PlayerOpenCount* count = &instance();
    QQmlEngine::setObjectOwnership(count, QQmlEngine::CppOwnership);
    return count;
}

PlayerScreen::PlayerScreen(PlayerServices services, PlayerInputs inputs, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      clock_(services_.clock ? *services_.clock : Clock::system()),
      platform_(services_.platform ? services_.platform : installedVideoPlatform()),
      item_(std::move(inputs.item)), startPositionMs_(inputs.startPositionMs),
      source_(std::move(inputs.source)), episode_(std::move(inputs.episode)),
      pendingSave_(QtFuture::makeReadyFuture()), releasing_(QtFuture::makeReadyFuture()) {
    if (!platform_)
        throw StateError(QStringLiteral("No video platform is installed"));
    retryTimer_.setSingleShot(true);
    stableTimer_.setSingleShot(true);
    messageTimer_.setSingleShot(true);
    hideControlsTimer_.setSingleShot(true);
    toastTimer_.setSingleShot(true);
    seekCommitTimer_.setSingleShot(true);
    connect(&hideControlsTimer_, &QTimer::timeout, this, &PlayerScreen::hideControls);
    connect(&toastTimer_, &QTimer::timeout, this, [this] {
        if (shown_)
            setToast(QString());
    });
    connect(&seekCommitTimer_, &QTimer::timeout, this, &PlayerScreen::commitSeekPreview);
    // The guide is loaded once; only what counts as "now" moves on.
    connect(&guideNowTimer_, &QTimer::timeout, this, &PlayerScreen::refreshGuideRows);
    connect(&stableTimer_, &QTimer::timeout, this, [this] { retryCount_ = 0; });
    connect(&messageTimer_, &QTimer::timeout, this, [this] {
        messageText_.clear();
        emit messageChanged();
    });
    connect(&retryTimer_, &QTimer::timeout, this, [this] {
        isRetryPending_ = false;
        const QString url = currentUrl_.isEmpty() ? source_.url : currentUrl_;
        startDetached(openSource(url, std::nullopt), lcPlayback(), QStringLiteral("player: retry"));
    });
    if (services_.lifecycle)
        lifecycleConnection_ = connect(
            services_.lifecycle, &platform::AppLifecycle::stateChanged, this,
            [this](platform::LifecycleState state) { onLifecycleChange(appLifecycleOf(state)); });
    PlayerOpenCount::instance().add(1);
    setKeepAwake(true);
    currentUrl_ = source_.url;
    isFullScreen_ = !isLive();
    guideLoading_ = isLive();
}

PlayerScreen::~PlayerScreen() {
    dispose();
}

void PlayerScreen::log(const QString& line) {
    qCInfo(lcPlayback).noquote() << line;
    emit diagnostic(line);
}

void PlayerScreen::setKeepAwake(bool on) {
    if (on == keepAwakeOn_ || (on && !shown_))
        return;
    keepAwakeOn_ = on;
    if (services_.setKeepScreenOn)
        services_.setKeepScreenOn(on);
}

void PlayerScreen::recordStatusCode(const QString& text) {
    lastStatusCode_ = parseHttpStatus(text);
}

void PlayerScreen::cancelPendingRetry() {
    if (!isRetryPending_)
        return;
    // Not used: it is owed again once playback may resume.
    retryTimer_.stop();
    isRetryPending_ = false;
    retryCount_ = std::max(0, retryCount_ - 1);
    owedRetry_ = lastRetryReason_;
}

void PlayerScreen::cancelTimers() {
    retryTimer_.stop();
    stableTimer_.stop();
}

void PlayerScreen::pageShown() {
    if (started_ || !shown_)
        return;
    started_ = true;
    startDetached(start(), lcPlayback(), QStringLiteral("player: start"));
    startDetached(loadExtras(), lcPlayback(), QStringLiteral("player: extras"));
    if (isLive())
        startDetached(loadGuide(), lcPlayback(), QStringLiteral("player: guide"));
}

namespace {

// The stored position of the item (and episode) in ms; zero without one or on a failure.
QFuture<qint64> readStartPosition(std::shared_ptr<PlayerCatalog> catalog, catalog::CatalogItem item,
                                  std::optional<catalog::CatalogEpisode> episode) {
    auto promise = std::make_shared<QPromise<qint64>>();
    promise->start();
    QFuture<qint64> future = promise->future();
    startDetached(
        [promise, catalog = std::move(catalog), item = std::move(item),
         episode = std::move(episode)]() -> QCoro::Task<void> {
            qint64 startMs = 0;
            try {
                const auto stored = co_await catalog->loadResumePosition(item, episode);
                if (stored)
                    startMs = stored->count();
            } catch (...) {
                qCWarning(lcPlayback) << "player: the resume position could not be read";
            }
            promise->addResult(startMs);
            promise->finish();
        },
        lcPlayback(), QStringLiteral("player: start position"));
    return future;
}

} // namespace

QCoro::Task<void> PlayerScreen::start() {
    if (shown_)
        applyWindowFullScreen();
    std::optional<qint64> startMs = startPositionMs_;
    if (!startMs) {
        startMs = 0;
        // Read beside the engine's open, which does not need it before the file
        // has loaded: the first frame no longer waits for the catalog's answer.
        if (!isLive())
            pendingStartMs_ = readStartPosition(services_.catalog, item_, episode_);
    }
    if (!shown_)
        co_return;
    co_await openSource(source_.url, startMs);
}

QFuture<void> PlayerScreen::detachController() {
    if (!controller_) {
        if (std::exchange(leavingSource_, nullptr))
            emit videoSourceChanged();
        return releasing_;
    }
    VideoController* old = std::exchange(controller_, nullptr);
    leavingSource_ = nullptr;
    emit videoSourceChanged();
    emit videoSizeChanged();
    return release(old, "player: the video could not be released");
}

QFuture<void> PlayerScreen::release(VideoController* old, const char* failureLine) {
    disconnect(old, nullptr, this, nullptr);
    // It outlives the screen until the platform has let go of it.
    old->setParent(nullptr);
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    // Whoever opens next waits for every stream still closing, also those of
    // an open that was superseded while it released its player.
    const QFuture<void> before = releasing_;
    releasing_ = done->future();
    startDetached(
        [old, before, done, failureLine]() -> QCoro::Task<void> {
            QPointer<VideoController> guard(old);
            try {
                co_await old->dispose();
            } catch (...) {
                qCWarning(lcPlayback) << failureLine;
            }
            co_await before;
            done->finish();
            if (guard)
                guard->deleteLater();
        },
        lcPlayback(), QStringLiteral("player: dispose controller"));
    return releasing_;
}

void PlayerScreen::abandonOpen() {
    ++openGeneration_;
    isOpening_ = false;
}

QCoro::Task<void> PlayerScreen::openSource(QString url, std::optional<qint64> startMs,
                                           bool startPaused) {
    QPointer<PlayerScreen> self(this);
    if (!shown_ || isOpening_)
        co_return;
    // The first open's start position, when it is still being read.
    std::optional<QFuture<qint64>> pendingStart = std::exchange(pendingStartMs_, std::nullopt);
    const quint64 generation = ++openGeneration_;
    // After every await: the screen still exists and this open still owns it.
    const auto owned = [&] { return self && openGeneration_ == generation; };
    setKeepAwake(true);
    isOpening_ = true;
    isRetryPending_ = false;
    owedRetry_.reset();
    cancelTimers();
    hideControlsTimer_.stop();
    stopSubtitles();
    audioTracks_.clear();
    subtitleTracks_.clear();
    selectedSubtitleId_.reset();
    refreshTrackOptions();
    emit tracksChanged();

    std::optional<qint64> start = startMs;
    if (!start) {
        if (!controller_ || !controller_->value().initialized || isLive())
            start = 0;
        else
            start = co_await controller_->position();
        if (!owned())
            co_return;
    }

    // The previous stream is closed before the next one opens (an account
    // allowed one connection never holds two), and so is any stream an
    // earlier open was still closing.
    QFuture<void> released = releasing_;
    if (VideoController* old = std::exchange(controller_, nullptr)) {
        leavingSource_ = old->videoSource();
        emit playbackChanged();
        released = release(old, "player: the previous video could not be released");
    }
    co_await released;
    if (!owned())
        co_return;

    isLoading_ = true;
    errorText_.reset();
    lastStatusCode_.reset();
    isBuffering_ = false;
    currentUrl_ = url;
    emit stateChanged();

    catalog::HeaderMap headers = source_.headers;
    if (isLive())
        headers.insert(kLiveMarkerHeader, QStringLiteral("1"));

    VideoOpenOptions options{formatHintFor(url), usePlatformView_ ? VideoViewKind::platformView
                                                                  : VideoViewKind::texture};
    // A film resumed past its beginning opens there: its first frame is never shown.
    if (!isLive() && pendingStart)
        options.startMs = *pendingStart;
    else if (!isLive() && *start > 0)
        options.startMs = QtFuture::makeReadyFuture(*start);
    auto* controller = new VideoController(*platform_, url, headers, this, options);
    controller_ = controller;
    emit playbackChanged();
    // The old picture stays until the new player's view is set (the same
    // view when the engine is kept for this channel).
    leavingSource_ = nullptr;
    handledErrorCount_ = 0;
    wasCompleted_ = false;
    liveEndPending_ = false;
    connect(controller, &VideoController::valueChanged, this, &PlayerScreen::onControllerUpdate);
    connect(controller, &VideoController::videoSourceChanged, this,
            &PlayerScreen::videoSourceChanged);
    const auto current = [&] { return owned() && controller_ == controller; };

    std::exception_ptr failure;
    try {
        co_await controller->initialize(services_.timings.openTimeout);
        if (!current() || !shown_) {
            if (owned())
                isOpening_ = false;
            co_return;
        }
        if (controller->value().errorDescription)
            throw VideoError(*controller->value().errorDescription);
        if (pendingStart) {
            QFuture<qint64> stored = *std::exchange(pendingStart, std::nullopt);
            start = co_await stored;
            if (!current())
                co_return;
        }
        if (!isLive() && *start > 0 && !controller->openedAtStart())
            co_await controller->seekTo(*start);
        if (!current())
            co_return;
        QList<AudioTrack> tracks;
        try {
            tracks = co_await controller->audioTracks();
        } catch (...) {
            tracks.clear();
        }
        if (!current())
            co_return;
        audioTracks_ = tracks;
        refreshTrackOptions();
        emit tracksChanged();
        try {
            co_await controller->selectSubtitle(std::nullopt);
        } catch (...) {
            logDroppedFailure(lcPlayback(), "player: turning subtitles off at the start");
        }
        if (!current())
            co_return;
        startDetached(setupSubtitles(controller), lcPlayback(),
                      QStringLiteral("player: subtitles"));
        if (!isBackgrounded_ && !startPaused) {
            co_await controller->play();
            if (!current())
                co_return;
        }
        isUserPaused_ = startPaused;
        if (alternateIdentityInUse_) {
            alternateIdentityInUse_ = false;
            try {
                co_await services_.catalog->rememberWorkingUserAgent(source_.headers);
            } catch (...) {
                qCWarning(lcPlayback) << "player: the working identity could not be stored";
            }
            if (!current())
                co_return;
        }
        stableTimer_.start(services_.timings.stablePeriod);
    } catch (...) {
        failure = std::current_exception();
    }
    // A superseded open is not a failure: whatever took the screen owns it now.
    if (!owned())
        co_return;
    if (!failure) {
        if (shown_) {
            isLoading_ = false;
            emit stateChanged();
            emit videoSizeChanged();
            setControlsVisible(true);
            afterNextFrame([this] { restartControlsTimer(); });
        }
        isOpening_ = false;
        // A picture left paused does not keep the display awake.
        if (startPaused)
            setKeepAwake(false);
        emit opened();
        // An error or a live end that came during the last steps is acted on now.
        actOnPendingOutcome();
        co_return;
    }
    if (controller_ != controller) {
        isOpening_ = false;
        co_return;
    }

    // What comes next (a fallback, a retry) starts where this open was to start.
    if (pendingStart) {
        QFuture<qint64> stored = *std::exchange(pendingStart, std::nullopt);
        start = co_await stored;
        if (!current())
            co_return;
    }
    bool timedOut = false;
    QString text = failureText(failure, controller, timedOut);
    // The engine's HTTP layer reports some refusals (a 401 without a challenge)
    // with no status: ask the server once.
    if (!timedOut && !parseHttpStatus(text) && services_.statusClient && shown_) {
        const auto status = co_await probeHttpStatus(*services_.statusClient, url, headers,
                                                     services_.timings.statusProbeTimeout);
        if (!current())
            co_return;
        if (status && *status >= 400)
            text = responseCodeText(*status);
    }
    recordStatusCode(text);
    controller_ = nullptr;
    emit videoSourceChanged();
    emit playbackChanged();
    QFuture<void> failedReleased =
        release(controller, "player: a failed video could not be released");
    co_await failedReleased;
    if (!owned())
        co_return;
    isOpening_ = false;
    if (!shown_)
        co_return;
    co_await handleOpenFailure(text, start, kOpenFailedReason, url, timedOut);
}

bool PlayerScreen::canActOnOutcome() const {
    return shown_ && !isUserPaused_ && !isOpening_ && !isRetryPending_ && !isBackgrounded_ &&
           !errorText_ && !catchupOpen_;
}

bool PlayerScreen::actOnPendingOutcome() {
    VideoController* controller = controller_;
    if (!controller || !canActOnOutcome())
        return false;
    if (owedRetry_) {
        const QString reason = *std::exchange(owedRetry_, std::nullopt);
        scheduleRetry(reason);
        return true;
    }
    const VideoValue& value = controller->value();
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
    if (value.errorDescription && value.errorCount != handledErrorCount_)
        recordStatusCode(*value.errorDescription);
    const bool completedNow = value.completed && !value.playing;
    if (isLive() && completedNow && !wasCompleted_)
        liveEndPending_ = true;
    wasCompleted_ = completedNow;
    // Kept until the state allows it: after the open, after a resume.
    actOnPendingOutcome();
    if (controller_ != controller)
        return;
    if (!isLive() && value.initialized && value.playing)
        saveProgress();
    // Playing again after a pause or a stall: the controls may hide once more.
    if (value.playing && !seenPlaying_ && controlsVisible_ && !hideControlsTimer_.isActive())
        restartControlsTimer();
    controlsFollowPlayback(value);
    seenPlaying_ = value.playing;
    emit playbackChanged();
    emit positionChanged();
    if (shown_ && value.buffering != isBuffering_) {
        isBuffering_ = value.buffering;
        emit stateChanged();
    }
    emit videoSizeChanged();
}

FailureFacts PlayerScreen::failureFacts(const QString& text, bool timedOut, const QString& url,
                                        const QString& reason) const {
    FailureFacts facts;
    facts.status = parseHttpStatus(text);
    facts.timedOut = timedOut;
    facts.decoderFailure = isDecoderFailure(text);
    facts.lastStatus = lastStatusCode_;
    facts.live = isLive();
    facts.retriesUsed = retryCount_;
    facts.retryDelays = services_.timings.retryDelays;
    facts.alternateHeadersLeft = source_.alternate_headers.has_value();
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

QCoro::Task<void> PlayerScreen::handleOpenFailure(QString text, std::optional<qint64> startMs,
                                                  QString reason, QString url, bool timedOut) {
    const FailureStep step = nextFailureStep(failureFacts(text, timedOut, url, reason));
    switch (step.action) {
    case FailureAction::otherIdentity:
        log(step.diagnostic);
        source_ = source_.withAlternateHeaders();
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
    retryCount_ = 0;
    hlsFallbackTried_ = false;
    platformViewTried_ = false;
    usePlatformView_ = false;
    startDetached(openSource(source_.url, std::nullopt), lcPlayback(),
                  QStringLiteral("player: retry"));
}

void PlayerScreen::saveProgress(VideoController* controller, bool force) {
    if (isLive())
        return;
    const qint64 now = clock_.monotonicMs();
    if (!force && lastProgressSaveAt_ &&
        now - *lastProgressSaveAt_ < services_.timings.progressSaveInterval.count())
        return;
    VideoController* c = controller ? controller : controller_;
    if (!c || !c->value().initialized)
        return;
    lastProgressSaveAt_ = now;
    const std::chrono::milliseconds duration(c->value().durationMs);
    const std::chrono::milliseconds position(c->value().positionMs);
    QFuture<void> previous = pendingSave_;
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    pendingSave_ = done->future();
    startDetached(
        [previous, done, catalog = services_.catalog, item = item_, episode = episode_, duration,
         position]() -> QCoro::Task<void> {
            co_await previous;
            try {
                co_await catalog->savePlaybackProgress(item, duration, episode, position);
            } catch (...) {
                qCWarning(lcPlayback) << "player: the position could not be saved";
            }
            done->finish();
        },
        lcPlayback(), QStringLiteral("player: save progress"));
}

void PlayerScreen::togglePlay() {
    VideoController* c = controller_;
    if (!c || !c->value().initialized)
        return;
    togglePlayFrom(c->value().playing);
}

void PlayerScreen::togglePlayFrom(bool wasPlaying) {
    VideoController* c = controller_;
    if (!c)
        return;
    if (wasPlaying) {
        saveProgress(c, true);
        hideControlsTimer_.stop();
        isUserPaused_ = true;
        cancelPendingRetry();
        emit stateChanged();
        startDetached(
            [this, self = QPointer<PlayerScreen>(this), c]() -> QCoro::Task<void> {
                co_await c->pause();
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
        startDetached(
            [this, self = QPointer<PlayerScreen>(this), c]() -> QCoro::Task<void> {
                co_await c->play();
                if (!self)
                    co_return;
                setKeepAwake(true);
                restartControlsTimer();
                actOnPendingOutcome();
            },
            lcPlayback(), QStringLiteral("player: play"));
    }
}

QCoro::Task<void> PlayerScreen::loadExtras() {
    QPointer<PlayerScreen> self(this);
    try {
        const bool favorite = co_await services_.catalog->isFavorite(item_);
        std::optional<catalog::CatalogEpisode> next;
        if (self && episode_)
            next = co_await services_.catalog->findNextEpisode(item_, *episode_);
        if (!self || !shown_)
            co_return;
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
            const bool state = co_await services_.catalog->toggleFavorite(item_);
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
    const catalog::CatalogEpisode next = *nextEpisode_;
    std::optional<catalog::CatalogEpisode> following;
    catalog::PlaybackSource source;
    try {
        saveProgress(nullptr, true);
        co_await pendingSave_;
        if (!self)
            co_return;
        following = co_await services_.catalog->findNextEpisode(item_, next);
        if (!self)
            co_return;
        source = co_await services_.catalog->resolvePlaybackSource(item_, next);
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
    platformViewTried_ = false;
    usePlatformView_ = false;
    hlsFallbackTried_ = false;
    alternateIdentityInUse_ = false;
    retryCount_ = 0;
    lastProgressSaveAt_.reset();
    emit sourceChanged();
    emit extrasChanged();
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
    onLifecycleChange(v == QWindow::Minimized || v == QWindow::Hidden ? AppLifecycle::hidden
                                                                      : AppLifecycle::resumed);
}

void PlayerScreen::onLifecycleChange(AppLifecycle state) {
    if (disposed_)
        return;
    if ((state == AppLifecycle::hidden || state == AppLifecycle::paused) && !isBackgrounded_) {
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
        if (!isLive() && controller_ && controller_->value().initialized) {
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
    isLeaving_ = true;
    saveProgress(nullptr, true);
    co_await pendingSave_;
    if (self && shown_ && closePage)
        closePage();
}

void PlayerScreen::dispose() {
    if (disposed_)
        return;
    disposed_ = true;
    disconnect(lifecycleConnection_);
    retryTimer_.stop();
    stableTimer_.stop();
    messageTimer_.stop();
    toastTimer_.stop();
    hideControlsTimer_.stop();
    seekCommitTimer_.stop();
    subtitlePollTimer_.stop();
    guideNowTimer_.stop();
    PlayerOpenCount::instance().add(-1);
    setKeepAwake(false);
    audioTracks_.clear();
    subtitleTracks_.clear();
    guidePrograms_.clear();
    subtitleText_.clear();
    if (!isLeaving_)
        saveProgress(controller_, true);
    shown_ = false;
    abandonOpen();
    detachController();
    if (services_.setWindowFullScreen)
        services_.setWindowFullScreen(false);
}

} // namespace vindrel::playback

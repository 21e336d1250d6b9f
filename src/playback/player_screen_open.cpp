// Opening a source on a new video controller: the start position, letting
// the previous controller go, and handing a failed open to the failure ladder.
#include "common/detached_task.h"
#include "common/dropped_failure.h"
#include "common/error_text.h"
#include "common/errors.h"
#include "playback/playback_logging.h"
#include "playback/player_failures.h"
#include "playback/player_screen.h"
#include "playback/video_platform_adapter.h"

#include <QCoroFuture>
#include <QPromise>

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

// The stored position of the item (and episode) in ms; zero without one or on a failure.
QFuture<qint64> readStartPosition(std::shared_ptr<catalog::CatalogLibrary> library,
                                  catalog::CatalogItem item,
                                  std::optional<catalog::CatalogEpisode> episode) {
    auto promise = std::make_shared<QPromise<qint64>>();
    promise->start();
    QFuture<qint64> future = promise->future();
    startDetached(
        [promise, library = std::move(library), item = std::move(item),
         episode = std::move(episode)]() -> QCoro::Task<void> {
            qint64 startMs = 0;
            try {
                const auto stored = co_await library->loadResumePosition(item, episode);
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
            pendingStartMs_ = readStartPosition(services_.catalog.library, item_, episode_);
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
    // The user's pause was of the picture this open replaces: the new one is
    // not under it, so its failure retries and ends in the error view as any
    // other does (startPaused leaves the new picture paused once it is up).
    isUserPaused_ = false;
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

    VideoOpenOptions options;
    options.formatHint = formatHintFor(url);
    options.viewKind = usePlatformView_ ? VideoViewKind::platformView : VideoViewKind::texture;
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
                co_await services_.catalog.sources->rememberWorkingUserAgent(source_.headers);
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

} // namespace vindrel::playback

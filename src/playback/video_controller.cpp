/*
 * Drives one platform player and mirrors its events into a single value that listeners read after
 * valueChanged. initialize() creates the player, sets the listener and start position, starts the
 * open and then waits for settle(), which the initialised event, an error, a failed open, the time
 * limit or dispose() can trigger. Commands go to the platform only while a player exists and is
 * not disposed. Coroutines hold a QPointer to the controller, because it can be destroyed while
 * they are suspended.
 */
#include "playback/video_controller.h"

#include "common/detached_task.h"
#include "common/signal_wait.h"
#include "playback/playback_logging.h"

#include <QUrl>

namespace vindrel::playback {

VideoFormatHint formatHintFor(const QString& url) {
    return QUrl(url).path().toLower().endsWith(QLatin1String(".m3u8")) ? VideoFormatHint::hls
                                                                       : VideoFormatHint::none;
}

VideoController::VideoController(VideoPlatform& platform, QString url, catalog::HeaderMap headers,
                                 QObject* parent, VideoOpenOptions options)
    : QObject(parent), platform_(platform), url_(std::move(url)), headers_(std::move(headers)),
      options_(options) {}

// A destructor cannot await, so the release runs detached. The platform must therefore outlive the
// controller. After dispose() there is nothing left to do here.
VideoController::~VideoController() {
    if (playerId_ && !disposed_) {
        disposed_ = true;
        startDetached(platform_.dispose(*playerId_), lcPlayback(),
                      QStringLiteral("player: dispose"));
    }
}

void VideoController::setValue(const VideoValue& value) {
    value_ = value;
    emit valueChanged();
}

void VideoController::onEvent(const PlayerEvent& event) {
    if (disposed_)
        return;
    // Changes are made on a copy and published once, so listeners see the whole event applied. An
    // unchanged position returns early and emits nothing.
    VideoValue next = value_;
    switch (event.kind) {
    case PlayerEvent::Kind::initialized:
        next.initialized = true;
        next.durationMs = event.durationMs;
        next.size = event.size;
        if (playerId_) {
            startDetached(applyFixedSettings(), lcPlayback(), QStringLiteral("player: settings"));
        }
        break;
    case PlayerEvent::Kind::completed:
        next.completed = true;
        next.playing = false;
        break;
    case PlayerEvent::Kind::bufferedRange:
        next.bufferedMs = event.bufferedMs;
        break;
    case PlayerEvent::Kind::bufferingStarted:
        next.buffering = true;
        break;
    case PlayerEvent::Kind::bufferingEnded:
        next.buffering = false;
        break;
    case PlayerEvent::Kind::playingChanged:
        // Playing again after the end, for example after a seek back, clears the completed mark.
        next.playing = event.playing;
        if (event.playing)
            next.completed = false;
        break;
    case PlayerEvent::Kind::videoSizeChanged:
        next.size = event.size;
        break;
    case PlayerEvent::Kind::durationChanged:
        next.durationMs = event.durationMs;
        break;
    case PlayerEvent::Kind::positionChanged:
        if (event.positionMs == value_.positionMs)
            return;
        next.positionMs = event.positionMs;
        break;
    case PlayerEvent::Kind::error:
        next.errorDescription = event.errorMessage;
        ++next.errorCount;
        break;
    }
    // The value is stored before settling, because initialize() reads errorDescription and
    // initialized from it when it resumes.
    setValue(next);
    if (event.kind == PlayerEvent::Kind::initialized || event.kind == PlayerEvent::Kind::error)
        settle();
}

QCoro::Task<void> VideoController::applyFixedSettings() {
    // The facade's fixed settings after every initialisation. A controller
    // disposed meanwhile has nothing left to set.
    QPointer<VideoController> self(this);
    // Copied up front: after a suspension the controller, and playerId_ with it, may be gone. For
    // the same reason self is tested before disposed_ below.
    const int id = *playerId_;
    try {
        co_await platform_.setLooping(id, false);
        if (self && !disposed_)
            co_await platform_.setVolume(id, 1.0);
        if (self && !disposed_)
            co_await platform_.setPlaybackSpeed(id, 1.0);
    } catch (...) {
        // A failure caused by closing the player is swallowed; with the controller still in use it
        // goes on to the detached task's handling.
        if (self && !disposed_)
            throw;
    }
}

// Several outcomes can arrive for one initialisation, such as an error event and then a failed
// open. The first one ends the wait and later ones emit nothing.
void VideoController::settle() {
    if (settled_)
        return;
    settled_ = true;
    emit initSettled();
}

QCoro::Task<void> VideoController::runOpen() {
    QPointer<VideoController> self(this);
    const int id = *playerId_;
    try {
        co_await platform_.open(id);
    } catch (...) {
        if (!self)
            co_return;
        openFailure_ = std::current_exception();
        settle();
    }
}

// Works once per controller: playerId_ stays set even when this fails, so another try needs a new
// controller.
QCoro::Task<void> VideoController::initialize(std::chrono::milliseconds limit) {
    if (playerId_)
        throw std::logic_error("the controller is already initialised");
    QPointer<VideoController> self(this);
    playerId_ = platform_.createPlayer(url_, headers_);
    // Set before the open starts. The platform may keep the listener longer than the controller
    // lives, hence the QPointer instead of a plain this.
    platform_.setEventListener(*playerId_, [self](const PlayerEvent& event) {
        if (self)
            self->onEvent(event);
    });
    videoSource_ = platform_.view(*playerId_);
    emit videoSourceChanged();
    // Has to precede the open, which is when the position is used. On false openedAtStart_ stays
    // false and the caller must seek.
    if (options_.startMs)
        openedAtStart_ = platform_.setStartPosition(*playerId_, *options_.startMs);

    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    connect(&limitTimer, &QTimer::timeout, this, [this] {
        timedOut_ = true;
        settle();
    });
    limitTimer.start(limit);
    startDetached(runOpen(), lcPlayback(), QStringLiteral("player: open"));
    // The open may have settled already; waiting for a signal that was emitted earlier would never
    // end.
    if (!settled_)
        co_await awaitSignal(this, &VideoController::initSettled);
    if (!self)
        throw std::runtime_error("the player was closed");
    limitTimer.stop();
    // The order decides which failure is reported: closing comes first, then the engine's
    // description, then the open's own exception. The time limit counts only if the initialised
    // event did not arrive as well.
    if (disposed_)
        throw std::runtime_error("the player was closed");
    if (value_.errorDescription)
        throw VideoError(*value_.errorDescription);
    if (openFailure_)
        std::rethrow_exception(openFailure_);
    if (timedOut_ && !value_.initialized)
        throw OpenTimeoutError();
}

QCoro::Task<void> VideoController::play() {
    if (playerId_ && !disposed_)
        co_await platform_.play(*playerId_);
}

QCoro::Task<void> VideoController::pause() {
    if (playerId_ && !disposed_)
        co_await platform_.pause(*playerId_);
}

QCoro::Task<void> VideoController::seekTo(qint64 positionMs) {
    if (!playerId_ || disposed_)
        co_return;
    QPointer<VideoController> self(this);
    // The requested position is published once the platform accepts the seek, without waiting for
    // its next position event.
    co_await platform_.seekTo(*playerId_, positionMs);
    if (self && !disposed_) {
        VideoValue next = value_;
        next.positionMs = positionMs;
        setValue(next);
    }
}

QCoro::Task<qint64> VideoController::position() {
    // Without a live player the last known position is the answer.
    if (!playerId_ || disposed_)
        co_return value_.positionMs;
    co_return co_await platform_.position(*playerId_);
}

QCoro::Task<QList<AudioTrack>> VideoController::audioTracks() {
    if (!playerId_ || disposed_)
        co_return QList<AudioTrack>{};
    co_return co_await platform_.audioTracks(*playerId_);
}

QCoro::Task<void> VideoController::selectAudioTrack(QString id) {
    if (playerId_ && !disposed_)
        co_await platform_.selectAudioTrack(*playerId_, std::move(id));
}

QList<SubtitleTrack> VideoController::subtitleTracks() {
    return playerId_ && !disposed_ ? platform_.subtitleTracks(*playerId_) : QList<SubtitleTrack>{};
}

QCoro::Task<void> VideoController::selectSubtitle(std::optional<QString> id) {
    if (playerId_ && !disposed_)
        co_await platform_.selectSubtitle(*playerId_, std::move(id));
}

QString VideoController::currentSubtitleText() {
    return playerId_ && !disposed_ ? platform_.currentSubtitleText(*playerId_) : QString();
}

QCoro::Task<void> VideoController::dispose() {
    if (disposed_)
        co_return;
    // Set first, so that events arriving during the release are ignored and a second call returns
    // at once. An initialize() still waiting resumes through settle() and throws.
    disposed_ = true;
    videoSource_ = nullptr;
    emit videoSourceChanged();
    // An initialisation still waiting ends now.
    settle();
    if (playerId_)
        co_await platform_.dispose(*playerId_);
}

} // namespace vindrel::playback

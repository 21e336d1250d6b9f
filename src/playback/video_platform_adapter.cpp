/*
 * Implements the playback platform on top of media engine players. Each id stands for an
 * AdapterPlayer, which owns one engine, turns its signals into player events and queues them until
 * a listener is set. The platform calls look the player up by id and translate units, such as
 * milliseconds to seconds, and track choices into engine properties. A player is created, may get
 * a listener and a start position, and is then opened; disposing it either shuts its engine down
 * or keeps it briefly as a spare for the next player. The functions at the end hold the installed
 * platform for the whole process.
 */
#include "playback/video_platform_adapter.h"

#include "catalog/sources/playback_sources.h"
#include "common/detached_task.h"
#include "common/errors.h"
#include "playback/mpv_engine_player.h"
#include "playback/mpv_names.h"
#include "playback/playback_logging.h"
#include "playback/player_failures.h"

#include <QCoroFuture>
#include <QRegularExpression>
#include <QUrl>
#include <cmath>
#include <stdexcept>

namespace vindrel::playback {

namespace {

const QString kVideoErrorCode = QStringLiteral("VideoError");

// Live streams keep filling the cache while paused: keep it small for them.
const QList<QPair<QString, QString>> kLiveCacheLimits{
    {mpv::kDemuxerMaxBytes, QStringLiteral("32MiB")},
    {mpv::kDemuxerMaxBackBytes, QStringLiteral("8MiB")}};

} // namespace

// These formats carry pictures, so there is no text to show for them. pickSubtitles() passes them
// over and subtitleTracks() marks them. A missing codec counts as text, and the comparison is
// exact, including case.
bool isBitmapSubtitleCodec(const catalog::OptText& codec) {
    static const QStringList bitmap{QStringLiteral("hdmv_pgs_subtitle"),
                                    QStringLiteral("dvd_subtitle"), QStringLiteral("dvb_subtitle"),
                                    QStringLiteral("xsub")};
    return codec && bitmap.contains(*codec);
}

// The engine's signals are connected with this player as receiver, which lets dispose() cut them
// all at once. Playing, buffering and buffered-range events go out even before initialisation;
// duration, position and size are held back until then.
AdapterPlayer::AdapterPlayer(std::unique_ptr<MediaEnginePlayer> engine, QString url,
                             catalog::HeaderMap headers, const PlayerTimings& timings)
    : engine_(std::move(engine)), url_(std::move(url)), headers_(std::move(headers)),
      timings_(timings) {
    MediaEnginePlayer* e = engine_.get();
    connect(e, &MediaEnginePlayer::tracksChanged, this, [this] { checkReady(); });
    connect(e, &MediaEnginePlayer::durationChanged, this, [this] {
        // Until the stream is initialised, a duration is not news for the listener but may be the
        // missing condition for readiness.
        if (!initialized_) {
            checkReady();
            return;
        }
        // A stream initialised by the fallback (or a growing one) learns its
        // duration later: pass it on, as the size.
        const qint64 duration = currentDurationMs();
        // Compared in whole milliseconds, so a change from 10.0001 s to 10.0002 s, both 10000 ms,
        // sends nothing.
        if (duration == reportedDurationMs_)
            return;
        reportedDurationMs_ = duration;
        PlayerEvent event = PlayerEvent::of(PlayerEvent::Kind::durationChanged);
        event.durationMs = duration;
        send(event);
    });
    connect(e, &MediaEnginePlayer::playingChanged, this, [this](bool playing) {
        PlayerEvent event = PlayerEvent::of(PlayerEvent::Kind::playingChanged);
        event.playing = playing;
        send(event);
    });
    connect(e, &MediaEnginePlayer::bufferingChanged, this, [this](bool buffering) {
        send(PlayerEvent::of(buffering ? PlayerEvent::Kind::bufferingStarted
                                       : PlayerEvent::Kind::bufferingEnded));
    });
    connect(e, &MediaEnginePlayer::bufferedPositionChanged, this, [this](double seconds) {
        PlayerEvent event = PlayerEvent::of(PlayerEvent::Kind::bufferedRange);
        // Cut off, not rounded: 12.3456 s gives 12345 ms, so the range never claims more than is
        // buffered.
        event.bufferedMs = qint64(seconds * 1000.0);
        send(event);
    });
    connect(e, &MediaEnginePlayer::completedChanged, this, [this](bool completed) {
        // The engine's signal alone does not prove that the end was reached; onCompleted()
        // compares the position with the duration first.
        if (completed)
            startDetached(onCompleted(), lcPlayback(), QStringLiteral("player: completion"));
    });
    // The engine tells the position with every frame; the screen gets it at
    // most once per report interval, and always the last one.
    positionTimer_.setSingleShot(true);
    connect(&positionTimer_, &QTimer::timeout, this, [this] {
        // The flag is cleared before reporting. If no position came in during the interval the
        // timer is not started again, and the next position goes out at once.
        if (std::exchange(positionWaiting_, false))
            reportPosition();
    });
    connect(e, &MediaEnginePlayer::positionChanged, this, [this](double seconds) {
        enginePositionMs_ = qint64(std::llround(seconds * 1000.0));
        // Before the stream is initialised nobody shows a position.
        if (!initialized_)
            return;
        // With an interval of 250 ms, a position reported at 0 ms starts the timer; those at 40
        // and 80 ms just overwrite enginePositionMs_, and the timeout sends the one from 80 ms.
        if (positionTimer_.isActive()) {
            positionWaiting_ = true;
            return;
        }
        reportPosition();
    });
    connect(e, &MediaEnginePlayer::logLine, this, &AdapterPlayer::onLog);
    connect(e, &MediaEnginePlayer::errorMessage, this, &AdapterPlayer::emitError);
    // The engine often learns the picture size after the first tracks: pass it on.
    connect(e, &MediaEnginePlayer::videoSizeChanged, this, [this] {
        // The size known at initialisation travels in the initialised event itself.
        if (!initialized_)
            return;
        const QSize size = currentSize();
        if (size == reportedSize_)
            return;
        reportedSize_ = size;
        PlayerEvent event = PlayerEvent::of(PlayerEvent::Kind::videoSizeChanged);
        event.size = size;
        send(event);
    });
}

AdapterPlayer::~AdapterPlayer() = default;

// Replays the queued events in order of arrival. The queue is emptied before the first call, and
// both conditions are tested for each event because the listener may close the events midway. An
// empty listener discards the queue.
void AdapterPlayer::setListener(PlayerEventListener listener) {
    listener_ = std::move(listener);
    const auto queued = std::exchange(queued_, {});
    for (const auto& event : queued)
        if (listener_ && !eventsClosed_)
            listener_(event);
}

// Stops the position timer as well, so that neither the readiness fallback nor a delayed position
// fires once disposal has begun. readyTimer_ is null until checkReady() first needs it.
void AdapterPlayer::stopReadyTimer() {
    if (readyTimer_)
        readyTimer_->stop();
    positionTimer_.stop();
}

void AdapterPlayer::reportPosition() {
    if (reportedPositionMs_ == enginePositionMs_)
        return;
    reportedPositionMs_ = enginePositionMs_;
    // Started before the event is sent: the listener may dispose the player, which stops the
    // timer, and starting it afterwards would undo that.
    positionTimer_.start(timings_.positionReport);
    PlayerEvent event = PlayerEvent::of(PlayerEvent::Kind::positionChanged);
    event.positionMs = enginePositionMs_;
    send(event);
}

// From here on send() drops every event, and the queued ones are lost too.
void AdapterPlayer::closeEvents() {
    eventsClosed_ = true;
    listener_ = {};
    queued_.clear();
}

// Delivery is synchronous when a listener is set, so the state an event describes must be stored
// before this is called.
void AdapterPlayer::send(PlayerEvent event) {
    if (eventsClosed_)
        return;
    if (!listener_) {
        queued_.append(std::move(event));
        return;
    }
    // The listener may dispose this player: keep a copy of it for the call.
    auto listener = listener_;
    listener(event);
}

qint64 AdapterPlayer::currentDurationMs() const {
    return qint64(std::llround(engine_->duration() * 1000.0));
}

// Width and height fall back separately to the first real video track: an engine width of 1920
// without a height, and a track height of 1080, give 1920x1080. If either is still missing the
// result is 0x0, never half a size.
QSize AdapterPlayer::currentSize() const {
    std::optional<int> width = engine_->videoWidth();
    std::optional<int> height = engine_->videoHeight();
    for (const auto& track : engine_->tracks()) {
        if (track.type != mpv::track::kVideo || !isRealTrack(track))
            continue;
        if (!width || *width < 1)
            width = track.width;
        if (!height || *height < 1)
            height = track.height;
        break;
    }
    const int w = width.value_or(0);
    const int h = height.value_or(0);
    return (w < 1 || h < 1) ? QSize(0, 0) : QSize(w, h);
}

// Decides when the stream counts as initialised: it needs a real video or audio track and a
// duration other than zero. Track and duration changes both lead here. A live stream may never
// report a duration, so the first check that finds just a track starts a timer, whose forced check
// accepts a duration of 0.
void AdapterPlayer::checkReady(bool force) {
    if (initialized_)
        return;
    bool anyReal = false;
    for (const auto& track : engine_->tracks())
        if ((track.type == mpv::track::kVideo || track.type == mpv::track::kAudio) &&
            isRealTrack(track))
            anyReal = true;
    if (!anyReal)
        return;
    if (engine_->duration() != 0 || force) {
        if (readyTimer_)
            readyTimer_->stop();
        // The subtitle slots are chosen before the event goes out, so a listener that selects a
        // track at once finds them filled.
        pickSubtitles();
        initialized_ = true;
        // An HTTP error that was logged while opening, but did not prevent it, must not be blamed
        // for a later failure.
        lastHttpCode_.reset();
        // Remembered as the baseline: later size and duration signals are sent only when they
        // differ from what this event carried.
        reportedSize_ = currentSize();
        reportedDurationMs_ = currentDurationMs();
        PlayerEvent event = PlayerEvent::of(PlayerEvent::Kind::initialized);
        event.durationMs = reportedDurationMs_;
        event.size = reportedSize_;
        send(event);
        return;
    }
    // The fallback is started once per player; further track changes do not prolong the wait.
    if (!readyTimerUsed_) {
        readyTimerUsed_ = true;
        readyTimer_ = new QTimer(this);
        readyTimer_->setSingleShot(true);
        connect(readyTimer_, &QTimer::timeout, this, [this] { checkReady(true); });
        readyTimer_->start(timings_.readyFallback);
    }
}

// Loads up to two text tracks into the engine's primary and secondary slots, so that switching
// between them later needs no engine call. Tracks marked "spa" or with a code starting with "es"
// go first, and each group keeps the engine's order. With 1 "eng", 2 "spa" and 3 "fre" the order
// is 2, 1, 3: primary 2, secondary 1. Nothing is selected for display here.
void AdapterPlayer::pickSubtitles() {
    QList<EngineTrack> spanish;
    QList<EngineTrack> others;
    for (const auto& track : engine_->tracks()) {
        if (track.type != mpv::track::kSubtitle || !isRealTrack(track) ||
            isBitmapSubtitleCodec(track.codec))
            continue;
        const QString language = track.language.value_or(QString()).toLower();
        if (language == QLatin1String("spa") || language.startsWith(QLatin1String("es")))
            spanish.append(track);
        else
            others.append(track);
    }
    const QList<EngineTrack> ordered = spanish + others;
    primarySubtitleId_ = ordered.size() > 0 ? std::optional(ordered[0].id) : std::nullopt;
    secondarySubtitleId_ = ordered.size() > 1 ? std::optional(ordered[1].id) : std::nullopt;
    // A slot without a track is set to kNo explicitly, so the engine does not keep a choice of its
    // own there.
    startDetached(engine_->setProperty(mpv::kSubtitleTrack, primarySubtitleId_.value_or(mpv::kNo)),
                  lcPlayback(), QStringLiteral("player: primary subtitle"));
    startDetached(
        engine_->setProperty(mpv::kSecondarySubtitleTrack, secondarySubtitleId_.value_or(mpv::kNo)),
        lcPlayback(), QStringLiteral("player: secondary subtitle"));
}

// Tells a real end from a stream that broke off. The end is accepted when the duration is unknown
// or the position is within kCompletionSlackUs of it, or past it. A 100 s file that stops at 40 s
// has 60,000,000 µs left and, if that is not below the slack, is reported as an error.
QCoro::Task<void> AdapterPlayer::onCompleted() {
    QPointer<AdapterPlayer> self(this);
    const double duration = engine_->duration();
    const double position = co_await engine_->position();
    // The player may have been disposed while the engine was asked for its position.
    if (!self)
        co_return;
    const qint64 durationUs = qint64(std::llround(duration * 1e6));
    const qint64 positionUs = qint64(std::llround(position * 1e6));
    if (durationUs < 1 || durationUs - positionUs < kCompletionSlackUs)
        send(PlayerEvent::of(PlayerEvent::Kind::completed));
    else
        emitError();
}

// Keeps the three digits of the latest HTTP error in the engine's log, "404" from "HTTP error
// 404", for emitError() to build its message from.
void AdapterPlayer::onLog(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("HTTP error (\\d{3})"));
    const auto match = pattern.match(text);
    if (match.hasMatch())
        lastHttpCode_ = match.captured(1);
}

// Serves both engine errors and streams that end too early. Without a logged HTTP code the text is
// the general one.
void AdapterPlayer::emitError() {
    PlayerEvent event = PlayerEvent::of(PlayerEvent::Kind::error);
    event.errorCode = kVideoErrorCode;
    event.errorMessage = playbackFailedText(lastHttpCode_);
    send(event);
}

// Bitmap tracks are listed although they cannot be shown as text, so that the dialog can offer
// them disabled.
QList<SubtitleTrack> AdapterPlayer::subtitleTracks() const {
    QList<SubtitleTrack> result;
    for (const auto& track : engine_->tracks()) {
        if (track.type != mpv::track::kSubtitle || !isRealTrack(track))
            continue;
        SubtitleTrack sub;
        sub.id = track.id;
        sub.title = track.title;
        sub.language = track.language;
        // Taken from the viewer's choice, not from the engine: the engine has up to two tracks
        // loaded even when none is selected.
        sub.selected = selectedSubtitleId_ == track.id;
        sub.bitmap = isBitmapSubtitleCodec(track.codec);
        result.append(sub);
    }
    return result;
}

// A track already in one of the slots, or none at all, changes only which text is read. Another
// one replaces the secondary track: with 2 and 1 loaded, choosing 3 leaves 2 and 3, and choosing 1
// afterwards loads it again in place of 3.
QCoro::Task<void> AdapterPlayer::selectSubtitle(std::optional<QString> id) {
    if (id && id != primarySubtitleId_ && id != secondarySubtitleId_) {
        // Both fields are set before the engine is asked, so the new choice already applies while
        // the property is on its way.
        secondarySubtitleId_ = id;
        selectedSubtitleId_ = id;
        co_await engine_->setProperty(mpv::kSecondarySubtitleTrack, *id);
        co_return;
    }
    selectedSubtitleId_ = id;
}

QString AdapterPlayer::currentSubtitleText() const {
    if (!selectedSubtitleId_)
        return {};
    // The argument picks the engine's text line: false for the primary slot, true for the
    // secondary one.
    if (selectedSubtitleId_ == primarySubtitleId_)
        return engine_->subtitleText(false);
    if (selectedSubtitleId_ == secondarySubtitleId_)
        return engine_->subtitleText(true);
    return {};
}

QList<AudioTrack> AdapterPlayer::audioTracks() const {
    QList<AudioTrack> result;
    for (const auto& track : engine_->tracks()) {
        if (track.type != mpv::track::kAudio || !isRealTrack(track))
            continue;
        AudioTrack audio;
        audio.id = track.id;
        audio.label = track.title;
        audio.language = track.language;
        // Here the engine's own state counts, unlike for subtitles, because the selected audio
        // track is the one it plays.
        audio.selected = track.selected;
        audio.bitrate = track.bitrate;
        audio.sampleRate = track.sampleRate;
        audio.channelCount = track.channelCount;
        audio.codec = track.codec;
        result.append(audio);
    }
    return result;
}

VideoPlatformAdapter::VideoPlatformAdapter(EngineFactory factory, PlayerTimings timings)
    : factory_(std::move(factory)), timings_(std::move(timings)) {}

// The map owns its players through plain pointers. dispose() takes its entry out before it assumes
// ownership, so those left here are the ones never disposed.
VideoPlatformAdapter::~VideoPlatformAdapter() {
    for (AdapterPlayer* player : std::as_const(players_))
        delete player;
}

// An id that was never given out or is already disposed throws StateError. view() and dispose() do
// their own lookup because they accept such ids.
AdapterPlayer& VideoPlatformAdapter::require(int id) const {
    AdapterPlayer* player = players_.value(id);
    if (!player)
        throw StateError(QStringLiteral("Unknown video player %1").arg(id));
    return *player;
}

int VideoPlatformAdapter::createPlayer(QString url, catalog::HeaderMap headers) {
    const int id = nextId_++;
    // Exactly this name: another spelling is the provider's own header.
    const bool live = headers.remove(kLiveMarkerHeader) > 0;
    std::unique_ptr<MediaEnginePlayer> engine;
    // A spare may have become unusable since it was kept; then it is shut down and a new engine is
    // made.
    if (spare_ && spare_->reusable()) {
        engine = std::move(spare_);
        engine->prepareForNextFile();
    } else {
        dropSpare();
        engine = factory_();
    }
    auto* player =
        new AdapterPlayer(std::move(engine), std::move(url), std::move(headers), timings_);
    // Kept on the player because the cache limits are applied only in open(), when the headers no
    // longer show that the source is live.
    player->setProperty("live", live);
    players_.insert(id, player);
    return id;
}

namespace {

const QString kStartProperty = mpv::kStart;

// Seconds with three decimals and a point whatever the locale: 83500 ms becomes "83.500".
QString startSeconds(qint64 ms) {
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

} // namespace

// Settings are sent before the file is loaded, since they govern how it is opened. The guard is
// checked after each wait because dispose() can remove the player in between.
QCoro::Task<void> VideoPlatformAdapter::open(int id) {
    AdapterPlayer& player = require(id);
    QPointer<AdapterPlayer> guard(&player);
    // Only network streams reach the engine: never local files or its own protocols.
    if (!catalog::hasPlayableScheme(QUrl(player.url())))
        throw UserFacingError(playbackFailedText());
    MediaEnginePlayer& engine = player.engine();
    // A player disposed while a setting was on its way has taken its engine
    // with it: after every step, nothing more is asked of either.
    QList<QPair<QString, QString>> settings{
        {mpv::kNetworkTimeout, QString::number(timings_.engineNetworkTimeout.count())},
        {mpv::kStreamLavfOptions,
         mpv::kReconnectOptionsUpTo + QString::number(timings_.engineReconnectDelayMax.count())}};
    if (player.property("live").toBool())
        settings += kLiveCacheLimits;
    // The engine opens the file at the start itself: the picture's first
    // frame is the one there, not the file's first one for a moment.
    std::optional<QFuture<qint64>> start = std::exchange(player.startPosition, std::nullopt);
    // A position already known joins the first batch and saves a second wait. Zero or less adds no
    // setting, and the file starts at its beginning.
    if (start && start->isFinished()) {
        if (const qint64 ms = start->result(); ms > 0)
            settings.append({kStartProperty, startSeconds(ms)});
        start.reset();
    }
    co_await engine.setProperties(std::move(settings));
    if (!guard)
        co_return;
    if (start) {
        // Still being read: only the file's load waits for it.
        QFuture<qint64> pending = *start;
        const qint64 ms = co_await pending;
        if (!guard)
            co_return;
        if (ms > 0) {
            QList<QPair<QString, QString>> at{{kStartProperty, startSeconds(ms)}};
            co_await engine.setProperties(std::move(at));
            if (!guard)
                co_return;
        }
    }
    co_await engine.open(player.url(), player.headers());
}

// Only stores the future; open() reads it, so a call after that has no effect on the running file.
// Returning true tells the caller not to seek.
bool VideoPlatformAdapter::setStartPosition(int id, QFuture<qint64> startMs) {
    require(id).startPosition = std::move(startMs);
    return true;
}

void VideoPlatformAdapter::setEventListener(int id, PlayerEventListener listener) {
    require(id).setListener(std::move(listener));
}

QObject* VideoPlatformAdapter::view(int id) {
    AdapterPlayer* player = players_.value(id);
    return player ? player->engine().videoSource() : nullptr;
}

QCoro::Task<void> VideoPlatformAdapter::play(int id) {
    co_await require(id).engine().play();
}

QCoro::Task<void> VideoPlatformAdapter::pause(int id) {
    co_await require(id).engine().pause();
}

QCoro::Task<void> VideoPlatformAdapter::seekTo(int id, qint64 positionMs) {
    co_await require(id).engine().seek(double(positionMs) / 1000.0);
}

QCoro::Task<qint64> VideoPlatformAdapter::position(int id) {
    const double seconds = co_await require(id).engine().position();
    co_return qint64(std::llround(seconds * 1000.0));
}

QCoro::Task<void> VideoPlatformAdapter::setVolume(int id, double volume) {
    // The facade's volume is a fraction and the engine's a percentage: 1.0 becomes "100" and 0.55
    // becomes "55".
    co_await require(id).engine().setProperty(mpv::kVolume,
                                              QString::number(qRound(volume * 100.0)));
}

QCoro::Task<void> VideoPlatformAdapter::setPlaybackSpeed(int id, double speed) {
    co_await require(id).engine().setProperty(mpv::kSpeed, QString::number(speed));
}

QCoro::Task<void> VideoPlatformAdapter::setLooping(int id, bool looping) {
    MediaEnginePlayer& engine = require(id).engine();
    const QString value = looping ? mpv::kForever : mpv::kNo;
    co_await engine.setProperty(mpv::kLoopFile, value);
    co_await engine.setProperty(mpv::kLoopPlaylist, value);
}

QCoro::Task<QList<AudioTrack>> VideoPlatformAdapter::audioTracks(int id) {
    co_return require(id).audioTracks();
}

// The id is checked against the current audio tracks, so an outdated one fails with StateError
// instead of reaching the engine as a property value.
QCoro::Task<void> VideoPlatformAdapter::selectAudioTrack(int id, QString trackId) {
    AdapterPlayer& player = require(id);
    for (const auto& track : player.audioTracks()) {
        if (track.id == trackId) {
            co_await player.engine().setProperty(mpv::kAudioTrack, trackId);
            co_return;
        }
    }
    throw StateError(QStringLiteral("No audio track %1").arg(trackId));
}

QList<SubtitleTrack> VideoPlatformAdapter::subtitleTracks(int id) {
    return require(id).subtitleTracks();
}

QCoro::Task<void> VideoPlatformAdapter::selectSubtitle(int id, std::optional<QString> trackId) {
    co_await require(id).selectSubtitle(std::move(trackId));
}

QString VideoPlatformAdapter::currentSubtitleText(int id) {
    return require(id).currentSubtitleText();
}

// The entry leaves the map first: a second call for the id returns at once, and other calls treat
// the player as unknown while the engine is still closing. Timers, events and signal connections
// are cut before the first wait, so nothing reaches the listener during it.
QCoro::Task<void> VideoPlatformAdapter::dispose(int id) {
    AdapterPlayer* player = players_.take(id);
    if (!player)
        co_return;
    player->stopReadyTimer();
    player->closeEvents();
    player->disconnect();
    player->engine().disconnect(player);
    // Holds the player, and the engine inside it, until the coroutine ends, across the waits
    // below.
    std::unique_ptr<AdapterPlayer> owned(player);
    if (reusesEngines_ && player->engine().reusable()) {
        QPointer<AdapterPlayer> guard(player);
        const bool kept = co_await player->engine().closeForReuse();
        if (!guard)
            co_return;
        // The engine moves on to the spare slot and the player is deleted without it. If the
        // engine could not be closed for reuse, it is shut down like any other.
        if (kept) {
            keepSpare(player->takeEngine());
            co_return;
        }
    }
    co_await player->engine().shutdown();
}

// There is at most one spare, so an earlier one is released first. The timer is bound to the
// engine and is cancelled if that is destroyed.
void VideoPlatformAdapter::keepSpare(std::unique_ptr<MediaEnginePlayer> engine) {
    dropSpare();
    spare_ = std::move(engine);
    // Kept only for a player created before control returns to the event
    // loop (the same page opening its next channel): otherwise it goes, and
    // with the last page closed no engine is left running.
    QTimer::singleShot(0, spare_.get(), [this] { dropSpare(); });
}

void VideoPlatformAdapter::dropSpare() {
    if (!spare_)
        return;
    // Moving the engine out leaves spare_ empty at once, so createPlayer() cannot pick it up while
    // it shuts down. The shared pointer keeps it alive for the detached task.
    std::shared_ptr<MediaEnginePlayer> engine(std::move(spare_));
    startDetached([engine]() -> QCoro::Task<void> { co_await engine->shutdown(); }, lcPlayback(),
                  QStringLiteral("player: release a kept engine"));
}

namespace {
// The slot is a local static, so it is ready on first use, whatever order the program's other
// statics are initialised in.
VideoPlatform*& installedSlot() {
    static VideoPlatform* platform = nullptr;
    return platform;
}
VideoPlatformAdapter*& adapterSlot() {
    static VideoPlatformAdapter* adapter = nullptr;
    return adapter;
}
} // namespace

VideoPlatform* installedVideoPlatform() {
    return installedSlot();
}

// Only the pointer is stored: the caller keeps ownership, and the platform must live as long as it
// is installed.
void installVideoPlatform(VideoPlatform* platform) {
    installedSlot() = platform;
}

// Can be called repeatedly: the adapter is created the first time and reused later, and each call
// puts it back in place of another installed platform.
void registerVideoPlatform() {
    if (!adapterSlot()) {
        ensureMpvLogAnchor();
        adapterSlot() = new VideoPlatformAdapter([] { return createMpvEnginePlayer(); });
    }
    installVideoPlatform(adapterSlot());
}

bool isVideoPlatformAdapterActive() {
    // The first test matters before registration, when both slots are null and would compare
    // equal.
    return adapterSlot() && installedSlot() == adapterSlot();
}

} // namespace vindrel::playback

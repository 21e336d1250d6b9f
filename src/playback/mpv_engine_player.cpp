#include "playback/mpv_engine_player.h"

#include "common/signal_wait.h"
#include "playback/mpv_log_anchor.h"
#include "playback/mpv_names.h"
#include "playback/mpv_track_list.h"
#include "playback/playback_logging.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QFutureWatcher>
#include <QList>
#include <QTimer>
#include <mpv/client.h>
#include <stdexcept>
#include <vector>

namespace vindrel::playback {

namespace {

constexpr std::chrono::milliseconds kCoreReleaseLimit{3000};

// Observed properties; the reply id of each observation is its index here.
enum Observed : quint64 {
    obsTrackList = 1,
    obsDuration,
    obsPause,
    obsPausedForCache,
    obsCacheTime,
    obsEof,
    obsWidth,
    obsHeight,
    obsSubText,
    obsSecondarySubText,
    obsTimePos,
};

struct Observation {
    Observed id;
    QLatin1String name;
    mpv_format format;
};

constexpr Observation kObservations[] = {
    {obsTrackList, mpv::kTrackList, MPV_FORMAT_NODE},
    {obsDuration, mpv::kDuration, MPV_FORMAT_DOUBLE},
    {obsPause, mpv::kPause, MPV_FORMAT_FLAG},
    {obsPausedForCache, mpv::kPausedForCache, MPV_FORMAT_FLAG},
    {obsCacheTime, mpv::kCacheTime, MPV_FORMAT_DOUBLE},
    {obsEof, mpv::kEofReached, MPV_FORMAT_FLAG},
    {obsWidth, mpv::kDisplayWidth, MPV_FORMAT_INT64},
    {obsHeight, mpv::kDisplayHeight, MPV_FORMAT_INT64},
    {obsSubText, mpv::kSubText, MPV_FORMAT_STRING},
    {obsSecondarySubText, mpv::kSecondarySubText, MPV_FORMAT_STRING},
    // Changes with every frame; the adapter passes on only what the screen needs.
    {obsTimePos, mpv::kTimePos, MPV_FORMAT_DOUBLE},
};

QByteArray utf8(QLatin1String text) {
    return QByteArray(text.data(), text.size());
}

// Header names and values never carry line breaks to the engine.
QString headerPart(QString text) {
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

} // namespace

MpvEngineOptions& defaultMpvEngineOptions() {
    static MpvEngineOptions options;
    return options;
}

MpvEnginePlayer::MpvEnginePlayer(MpvEngineOptions options) : options_(std::move(options)) {
    ensureMpvLogAnchor();
    core_ = std::make_shared<MpvCore>();
    mpv_handle* h = core_->handle();
    setMpvSafeOptions(h);
    setMpvOption(h, mpv::kVideoOutput,
                 options_.videoOutput ? mpv::kRenderOutput : mpv::kNullOutput);
    if (!options_.audioOutput)
        setMpvOption(h, mpv::kAudioOutput, mpv::kNullOutput);
    setMpvOption(h, mpv::kKeepOpen, mpv::kYes);
    setMpvOption(h, mpv::kPause, mpv::kYes);
    // The screen draws subtitle text itself.
    setMpvOption(h, mpv::kSubVisibility, mpv::kNo);
    setMpvOption(h, mpv::kSecondarySubVisibility, mpv::kNo);
    setMpvOption(h, mpv::kSubAuto, mpv::kNo);
    setMpvOption(h, mpv::kAudioFileAuto, mpv::kNo);
    setMpvOption(h, mpv::kHardwareDecoding, options_.hwdec.toUtf8());
    setMpvOption(h, mpv::kDecoderThreads, QByteArray::number(options_.decoderThreads));
    setMpvOption(h, mpv::kKeepAspect, mpv::kYes);
    for (const auto& [name, value] : mpv::kScalingOptions)
        setMpvOption(h, name, value);
    if (mpv_initialize(h) < 0)
        throw std::runtime_error("the media engine could not be initialised");
    mpv_request_log_messages(h, mpv::kLogLevel.data());
    for (const auto& observation : kObservations)
        mpv_observe_property(h, observation.id, observation.name.data(), observation.format);
    mpv_set_wakeup_callback(
        h, [](void* ctx) { static_cast<MpvEnginePlayer*>(ctx)->queueDrain(); }, this);
    if (options_.videoOutput)
        target_ = new MpvRenderTarget(core_, this);
    addMpvLogListener(this);
}

MpvEnginePlayer::~MpvEnginePlayer() {
    if (core_) {
        mpv_set_wakeup_callback(core_->handle(), nullptr, nullptr);
        failPending();
    }
    removeMpvLogListener(this);
}

void MpvEnginePlayer::queueDrain() {
    // Runs on an engine thread: only queue the drain.
    if (!drainQueued_.exchange(true))
        QMetaObject::invokeMethod(
            this, [this] { drain(); }, Qt::QueuedConnection);
}

void MpvEnginePlayer::drain() {
    drainQueued_ = false;
    QPointer<MpvEnginePlayer> self(this);
    while (self && core_) {
        // Keep the core while its event is read: a handler may shut the player down.
        MpvCorePtr core = core_;
        mpv_event* event = mpv_wait_event(core->handle(), 0);
        if (event->event_id == MPV_EVENT_NONE)
            break;
        handle(*event);
    }
}

void MpvEnginePlayer::handle(const mpv_event& event) {
    switch (event.event_id) {
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<const mpv_event_property*>(event.data);
        const bool has = property->format != MPV_FORMAT_NONE && property->data;
        switch (event.reply_userdata) {
        case obsTrackList:
            tracks_ =
                parseMpvTrackList(has ? static_cast<const mpv_node*>(property->data) : nullptr);
            emit tracksChanged();
            break;
        case obsDuration:
            duration_ = has ? *static_cast<const double*>(property->data) : 0.0;
            emit durationChanged();
            break;
        case obsPause: {
            const bool paused = has && *static_cast<const int*>(property->data);
            paused_ = paused;
            emit playingChanged(!paused);
            break;
        }
        case obsPausedForCache: {
            const bool buffering = has && *static_cast<const int*>(property->data);
            if (buffering != buffering_) {
                buffering_ = buffering;
                emit bufferingChanged(buffering);
            }
            break;
        }
        case obsCacheTime:
            if (has)
                emit bufferedPositionChanged(*static_cast<const double*>(property->data));
            break;
        case obsEof: {
            const bool eof = has && *static_cast<const int*>(property->data);
            if (eof != eof_) {
                eof_ = eof;
                emit completedChanged(eof);
            }
            break;
        }
        case obsWidth:
        case obsHeight: {
            std::optional<int> value;
            if (has)
                value = int(*static_cast<const int64_t*>(property->data));
            (event.reply_userdata == obsWidth ? width_ : height_) = value;
            emit videoSizeChanged();
            break;
        }
        case obsTimePos:
            // Unknown while a file loads or seeks: the last one known stands.
            if (has) {
                lastPosition_ = *static_cast<const double*>(property->data);
                emit positionChanged(lastPosition_);
            }
            break;
        case obsSubText:
        case obsSecondarySubText: {
            const QString text =
                has ? QString::fromUtf8(*static_cast<char* const*>(property->data)) : QString();
            (event.reply_userdata == obsSubText ? subText_ : secondarySubText_) = text;
            break;
        }
        default:
            break;
        }
        break;
    }
    case MPV_EVENT_LOG_MESSAGE: {
        const auto* message = static_cast<const mpv_event_log_message*>(event.data);
        emit logLine(QString::fromUtf8(message->text));
        break;
    }
    case MPV_EVENT_START_FILE:
        fileStarted_ = true;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        ++restarts_;
        emit playbackRestarted();
        // An end announces itself before the engine pauses there; a seek that
        // comes in between leaves it playing, with no change of pause to tell.
        if (!paused_)
            emit playingChanged(true);
        break;
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        const bool failed = end->reason == MPV_END_FILE_REASON_ERROR;
        // FFmpeg logged the HTTP status to the anchor before the open failed:
        // read it while the file is still this player's, so the error carries it.
        if (failed)
            drainMpvLogAnchor();
        // The engine reports the end once the file's stream is closed.
        fileStarted_ = false;
        fileOpen_ = false;
        emit fileClosed();
        if (failed)
            emit errorMessage();
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        auto promise = pending_.take(event.reply_userdata);
        if (!promise)
            break;
        Reply reply{event.error, 0};
        if (event.event_id == MPV_EVENT_GET_PROPERTY_REPLY && event.error >= 0) {
            const auto* property = static_cast<const mpv_event_property*>(event.data);
            if (property->format == MPV_FORMAT_DOUBLE && property->data)
                reply.number = *static_cast<const double*>(property->data);
        }
        promise->addResult(reply);
        promise->finish();
        break;
    }
    default:
        break;
    }
}

QFuture<MpvEnginePlayer::Reply> MpvEnginePlayer::newRequest(quint64& id) {
    id = nextRequest_++;
    auto promise = std::make_shared<QPromise<Reply>>();
    promise->start();
    pending_.insert(id, promise);
    return promise->future();
}

void MpvEnginePlayer::failPending() {
    const auto pending = std::exchange(pending_, {});
    for (const auto& promise : pending) {
        promise->addResult(Reply{MPV_ERROR_UNINITIALIZED, 0});
        promise->finish();
    }
}

QCoro::Task<void> MpvEnginePlayer::expectSuccess(QFuture<Reply> reply, const char* what) {
    const Reply result = co_await reply;
    if (result.error < 0)
        throw std::runtime_error(std::string("media engine: ") + what + ": " +
                                 mpv_error_string(result.error));
}

std::optional<QString> MpvEnginePlayer::optionValue(const QString& name) const {
    return propertyValue(mpv::kOptionsPrefix + name);
}

std::optional<QString> MpvEnginePlayer::propertyValue(const QString& name) const {
    if (!core_)
        return std::nullopt;
    const QByteArray property = name.toUtf8();
    char* value = mpv_get_property_string(core_->handle(), property.constData());
    if (!value)
        return std::nullopt;
    const QString text = QString::fromUtf8(value);
    mpv_free(value);
    return text;
}

QCoro::Task<double> MpvEnginePlayer::position() {
    // Without a position from the engine (nothing loaded, closed, or closing
    // while asked) the last one it gave stands: zero would read as the start.
    if (!usable())
        co_return lastPosition_;
    QPointer<MpvEnginePlayer> self(this);
    quint64 id = 0;
    auto reply = newRequest(id);
    if (mpv_get_property_async(core_->handle(), id, mpv::kTimePos.data(), MPV_FORMAT_DOUBLE) < 0) {
        pending_.remove(id);
        co_return lastPosition_;
    }
    const double known = lastPosition_;
    const Reply result = co_await reply;
    if (!self)
        co_return result.error >= 0 ? result.number : known;
    if (result.error >= 0)
        lastPosition_ = result.number;
    co_return lastPosition_;
}

QFuture<MpvEnginePlayer::Reply> MpvEnginePlayer::sendProperty(const QString& name,
                                                              const QString& value) {
    if (!usable())
        throw std::runtime_error("media engine: the player is closed");
    quint64 id = 0;
    auto reply = newRequest(id);
    const QByteArray n = name.toUtf8();
    setForFile_.insert(n);
    QByteArray v = value.toUtf8();
    char* data = v.data();
    const int status =
        mpv_set_property_async(core_->handle(), id, n.constData(), MPV_FORMAT_STRING, &data);
    if (status < 0) {
        pending_.remove(id);
        throw std::runtime_error(std::string("media engine: set property: ") +
                                 mpv_error_string(status));
    }
    return reply;
}

QCoro::Task<void> MpvEnginePlayer::setProperty(QString name, QString value) {
    co_await expectSuccess(sendProperty(name, value), "set property");
}

QCoro::Task<void> MpvEnginePlayer::setProperties(QList<QPair<QString, QString>> values) {
    // All sent before the first reply is awaited: the engine takes requests in
    // the order sent. Only the replies are awaited (the player may go meanwhile).
    std::vector<QFuture<Reply>> replies;
    for (const auto& [name, value] : values)
        replies.push_back(sendProperty(name, value));
    for (const QFuture<Reply>& reply : replies)
        co_await expectSuccess(reply, "set property");
}

QCoro::Task<void> MpvEnginePlayer::open(QString url, catalog::HeaderMap headers) {
    if (!usable())
        throw std::runtime_error("media engine: the player is closed");
    QPointer<MpvEnginePlayer> self(this);
    // Without a render context the video output fails and the file plays
    // without picture: wait for the view.
    if (target_ && !target_->isAttached()) {
        co_await awaitSignal(target_.data(), &MpvRenderTarget::attached);
        if (!self || !usable())
            throw std::runtime_error("media engine: the player is closed");
    }
    QStringList fields;
    QList<QPair<QString, QString>> settings;
    for (auto it = headers.cbegin(); it != headers.cend(); ++it) {
        const QString name = headerPart(it.key());
        const QString value = headerPart(it.value());
        if (name.compare(QLatin1String("User-Agent"), Qt::CaseInsensitive) == 0)
            settings.append({mpv::kUserAgent, value});
        else if (name.compare(QLatin1String("Referer"), Qt::CaseInsensitive) == 0)
            settings.append({mpv::kReferrer, value});
        else
            fields.append(name + QStringLiteral(": ") + value);
    }
    if (!settings.isEmpty()) {
        co_await setProperties(std::move(settings));
        if (!self || !usable())
            throw std::runtime_error("media engine: the player is closed");
    }
    if (!fields.isEmpty()) {
        // As a node list: the plain string form splits values at commas.
        std::vector<QByteArray> storage;
        for (const auto& field : fields)
            storage.push_back(field.toUtf8());
        std::vector<mpv_node> items(storage.size());
        for (size_t i = 0; i < storage.size(); ++i) {
            items[i].format = MPV_FORMAT_STRING;
            items[i].u.string = storage[i].data();
        }
        setForFile_.insert(utf8(mpv::kHttpHeaderFields));
        mpv_node_list list{int(items.size()), items.data(), nullptr};
        mpv_node node;
        node.format = MPV_FORMAT_NODE_ARRAY;
        node.u.list = &list;
        quint64 id = 0;
        auto reply = newRequest(id);
        if (mpv_set_property_async(core_->handle(), id, mpv::kHttpHeaderFields.data(),
                                   MPV_FORMAT_NODE, &node) < 0)
            pending_.remove(id);
        else
            co_await expectSuccess(reply, "request headers");
        if (!self || !usable())
            throw std::runtime_error("media engine: the player is closed");
    }
    // What the engine logged so far belongs to earlier files: never to this one.
    drainMpvLogAnchor();
    const QByteArray target = url.toUtf8();
    const char* args[] = {mpv::kLoadFile.data(), target.constData(), mpv::kReplace.data(), nullptr};
    quint64 id = 0;
    auto reply = newRequest(id);
    if (mpv_command_async(core_->handle(), id, args) < 0) {
        pending_.remove(id);
        throw std::runtime_error("media engine: the file could not be opened");
    }
    // From here the engine may be opening the stream: a shutdown closes it first.
    fileOpen_ = true;
    const Reply result = co_await reply;
    if (result.error < 0) {
        if (self)
            fileOpen_ = false;
        throw std::runtime_error(std::string("media engine: open: ") +
                                 mpv_error_string(result.error));
    }
}

QCoro::Task<void> MpvEnginePlayer::play() {
    co_await setProperty(mpv::kPause, mpv::kNo);
}

QCoro::Task<void> MpvEnginePlayer::pause() {
    co_await setProperty(mpv::kPause, mpv::kYes);
}

QCoro::Task<void> MpvEnginePlayer::seek(double seconds) {
    if (!usable())
        throw std::runtime_error("media engine: the player is closed");
    const QByteArray position = QByteArray::number(seconds, 'f', 3);
    const char* args[] = {mpv::kSeek.data(), position.constData(), mpv::kAbsolute.data(), nullptr};
    quint64 id = 0;
    auto reply = newRequest(id);
    if (mpv_command_async(core_->handle(), id, args) < 0) {
        pending_.remove(id);
        throw std::runtime_error("media engine: seek refused");
    }
    const bool atEnd = eof_;
    const quint64 restartsBefore = restarts_;
    QPointer<MpvEnginePlayer> self(this);
    co_await expectSuccess(reply, "seek");
    // At its end the engine answers a seek as soon as it is queued and clears
    // its end before the seek has run; a play that comes before the seek has
    // finished runs into the old end and is paused again. Whoever plays next
    // waits until playback has restarted at the new place.
    if (self && atEnd && restarts_ == restartsBefore) {
        constexpr std::chrono::milliseconds kSeekFromEndWait{10000};
        co_await awaitSignal(this, &MpvEnginePlayer::playbackRestarted, kSeekFromEndWait);
    }
}

QCoro::Task<bool> MpvEnginePlayer::closeFile() {
    if (!fileOpen_)
        co_return true;
    QPointer<MpvEnginePlayer> self(this);
    // The stream is closed first and awaited: an account allowed one connection
    // must never hold two.
    const char* args[] = {mpv::kStop.data(), nullptr};
    quint64 id = 0;
    auto stopped = newRequest(id);
    if (mpv_command_async(core_->handle(), id, args) < 0) {
        pending_.remove(id);
        co_return false;
    }
    // Events come in order: by the stop's reply, a file the engine had
    // started has announced itself, and only such a file has a stream to
    // close (its end follows); one not started yet never will be.
    co_await stopped;
    if (!self || !core_)
        co_return false;
    if (fileStarted_)
        co_await awaitSignal(this, &MpvEnginePlayer::fileClosed, kCoreReleaseLimit);
    if (!self)
        co_return false;
    if (!fileStarted_)
        fileOpen_ = false;
    co_return !fileOpen_;
}

QCoro::Task<void> MpvEnginePlayer::shutdown() {
    if (!core_)
        co_return;
    QPointer<MpvEnginePlayer> self(this);
    // Nothing new reaches the engine from here: an open still under way stops.
    closing_ = true;
    // The engine's own teardown (a few hundred ms) runs on its thread beside
    // whatever opens next, once the stream is closed.
    co_await closeFile();
    if (!self || !core_)
        co_return;
    const bool closed = !fileOpen_;
    mpv_set_wakeup_callback(core_->handle(), nullptr, nullptr);
    failPending();
    QFuture<void> destroyed = core_->destroyed();
    core_.reset();
    if (target_)
        target_->release();
    // Wakes an open still waiting for the view.
    if (target_)
        target_->markAttached();
    if (closed)
        co_return;
    // The stream did not close in time: it goes with the core, awaited, but no
    // longer than the limit (a view that draws no frame frees its renderer, and
    // so the core, only at its next frame).
    QFutureWatcher<void> watcher;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &watcher, &QFutureWatcher<void>::finished);
    watcher.setFuture(destroyed);
    limit.start(kCoreReleaseLimit);
    if (!destroyed.isFinished())
        co_await qCoro(&watcher, &QFutureWatcher<void>::finished);
}

QCoro::Task<bool> MpvEnginePlayer::closeForReuse() {
    if (!usable())
        co_return false;
    QPointer<MpvEnginePlayer> self(this);
    // No command of the leaving file's player reaches the engine meanwhile.
    closing_ = true;
    const bool closed = co_await closeFile();
    if (!self)
        co_return false;
    closing_ = false;
    const bool kept = closed && core_;
    co_return kept;
}

bool MpvEnginePlayer::reusable() const {
    // A view that let go of its render context may not have freed it yet: a
    // new one could not be created beside it.
    return usable() && (!target_ || target_->isAttached());
}

void MpvEnginePlayer::setPropertyAsync(const char* name, const QByteArray& value) {
    QByteArray v = value;
    char* data = v.data();
    // Reply id 0 matches no awaited request: the reply is read and dropped.
    if (mpv_set_property_async(core_->handle(), 0, name, MPV_FORMAT_STRING, &data) < 0)
        qCWarning(lcPlayback) << "media engine: property not reset:" << name;
}

void MpvEnginePlayer::prepareForNextFile() {
    if (!usable())
        return;
    // The engine keeps options between files: every one the last file's
    // player set goes back to the engine's default, in order before the next
    // file's own settings (requests are handled in the order sent).
    const auto names = std::exchange(setForFile_, {});
    for (const QByteArray& name : names) {
        if (name == utf8(mpv::kPause))
            continue;
        if (const auto value = mpvOptionDefault(name))
            setPropertyAsync(name.constData(), *value);
    }
    // Never autoplay: the player starts playback itself.
    setPropertyAsync(mpv::kPause.data(), utf8(mpv::kYes));
    tracks_.clear();
    duration_ = 0;
    width_.reset();
    height_.reset();
    subText_.clear();
    secondarySubText_.clear();
    lastPosition_ = 0;
    buffering_ = false;
    eof_ = false;
}

std::unique_ptr<MediaEnginePlayer> createMpvEnginePlayer(MpvEngineOptions options) {
    return std::make_unique<MpvEnginePlayer>(std::move(options));
}

} // namespace vindrel::playback

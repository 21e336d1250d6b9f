/*
 * Takes a cast from the search for screens to playback on one, through a sender kit and a media
 * preparer handed in with CastServices. A send ends the old session, connects, has an mkv remuxed,
 * loads the media and then follows the receiver's signals, which become published states. Work
 * here suspends and can be overtaken, so two counters guard it: discoveryGeneration_ drops the
 * results of an older search, and session_ ends a send that a stop has passed. stopSession is the
 * common way out for failures, a receiver that leaves and media that ends.
 */
#include "cast/cast_controller.h"

#include "cast/cast_formats.h"
#include "cast/cast_logging.h"
#include "cast/cast_remuxer.h"
#include "cast/one_shot.h"
#include "cast/unavailable_sender_kit.h"
#include "common/detached_task.h"
#include "common/dropped_failure.h"
#include "common/translation.h"

#include <QCoroTimer>
#include <QTimer>
#include <chrono>

namespace vindrel::cast {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// Suspends the coroutine and lets the event loop run on, where a blocking sleep would freeze the
// UI thread. The timer lives in the coroutine's frame until it has fired.
QCoro::Task<void> pause(milliseconds interval) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(interval);
    co_await timer;
}

} // namespace

// services_ is declared before clock_, so it is already filled when clock_ reads it. A clock
// handed in is kept by reference and must outlive the controller.
CastController::CastController(CastServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      clock_(services_.clock ? *services_.clock : Clock::system()) {
    // Fills in whatever the caller left null, so the other methods use kit, nowUs and remuxer
    // without a check.
    if (!services_.kit)
        services_.kit = std::make_shared<UnavailableSenderKit>();
    if (!services_.nowUs)
        services_.nowUs = [] {
            using namespace std::chrono;
            return qint64(
                duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
        };
    if (!services_.remuxer)
        services_.remuxer = std::make_shared<CastRemuxer>();
    connect(services_.remuxer.get(), &CastMediaPreparer::progress, this,
            &CastController::onRemuxProgress);
}

CastController::~CastController() {
    cancelReceiverSubscriptions();
    disconnect(discoverySubscription_);
    disconnect(discoveryFailureSubscription_);
}

namespace {

platform::BinaryMessenger*& nativeRelay() {
    static platform::BinaryMessenger* relay = nullptr;
    return relay;
}

} // namespace

void CastController::setNativeRelay(platform::BinaryMessenger* relay) {
    nativeRelay() = relay;
}

CastController& CastController::instance() {
    // The initialiser runs once, at the first call, and takes the relay pointer as it is then; a
    // later setNativeRelay does not reach this remuxer. The kit stays null here, so the
    // constructor puts in UnavailableSenderKit.
    static CastController controller{[] {
        CastServices services;
        RemuxerServices remux;
        remux.relay = nativeRelay();
        services.remuxer = std::make_shared<CastRemuxer>(std::move(remux));
        return services;
    }()};
    return controller;
}

// Every state is published, an equal one too: a listener may count on each
// report of the receiver (a position that did not move is still a report).
void CastController::publish(CastState state) {
    state_ = std::move(state);
    emit stateChanged(state_);
}

void CastController::setCurrentSource(std::optional<catalog::PlaybackSource> source) {
    const bool had = currentSource_.has_value();
    currentSource_ = std::move(source);
    // Silent only when there was no source and there is none now, so repeated stops do not signal
    // again.
    if (had || currentSource_)
        emit currentSourceChanged();
}

// Discovery.

QCoro::Task<void> CastController::refreshTargets() {
    // Raising the counter outdates the listeners of the previous search. If a newer refresh or
    // abandonDiscovery raises it again during the await, this refresh ends without touching the
    // lists.
    const int g = ++discoveryGeneration_;
    co_await resetDiscovery();
    if (discoveryGeneration_ != g)
        co_return;
    // An empty list is published before the new search begins, so screens from the last search do
    // not linger.
    googleCastDevices_.clear();
    targetSearchFailed_ = false;
    rebuildTargets();
    startDiscovery();
}

QCoro::Task<void> CastController::resetDiscovery() {
    // Without the kit nothing was started, so there is nothing to forget.
    if (castingAvailableOn(services_.os)) {
        // The listeners go first, so nothing the kit signals while it stops is taken for a result.
        disconnect(discoverySubscription_);
        disconnect(discoveryFailureSubscription_);
        services_.kit->stopDiscovery();
    }
    co_return;
}

void CastController::abandonDiscovery() {
    // The counter is raised before the reset, so a suspended refresh stops at its check even if
    // the detached reset has yet to finish.
    ++discoveryGeneration_;
    startDetached(resetDiscovery(), lcCast(), QStringLiteral("cast: reset discovery"));
}

void CastController::startDiscovery() {
    if (!castingAvailableOn(services_.os))
        return;
    // The listeners keep the counter's value from the start of their search and ignore reports
    // once it has moved on.
    const int g = discoveryGeneration_;
    discoverySubscription_ =
        connect(services_.kit.get(), &CastSenderKit::devicesFound, this,
                [this, g](const QList<CastDevice>& devices) {
                    if (g != discoveryGeneration_)
                        return;
                    // Reports are merged by id: a known device is replaced in place and a new one
                    // appended, so the order stays stable. A device absent from a later report
                    // remains until the next refresh.
                    for (const CastDevice& device : devices) {
                        auto it =
                            std::find_if(googleCastDevices_.begin(), googleCastDevices_.end(),
                                         [&](const CastDevice& d) { return d.id == device.id; });
                        if (it == googleCastDevices_.end())
                            googleCastDevices_.append(device);
                        else
                            *it = device;
                    }
                    rebuildTargets();
                });
    discoveryFailureSubscription_ =
        connect(services_.kit.get(), &CastSenderKit::discoveryFailed, this, [this, g] {
            if (g != discoveryGeneration_)
                return;
            targetSearchFailed_ = true;
            // The list itself has not changed; the signal prompts listeners to read
            // targetSearchFailed() again.
            emit targetsChanged(targets_);
        });
    services_.kit->startDiscovery();
}

void CastController::rebuildTargets() {
    QList<CastTarget> targets;
    for (const CastDevice& device : googleCastDevices_)
        targets.append(
            {device.id, device.friendlyName, CastProtocol::googleCast, device.modelName});
    targets_ = std::move(targets);
    emit targetsChanged(targets_);
}

// Sending.

QCoro::Task<void> CastController::sendToScreen(catalog::PlaybackSource source, Duration duration,
                                               Duration start, std::optional<CastTarget> target) {
    // A refusal of the form leaves a running cast as it is.
    if (auto refusal = castFormatRefusal(source))
        throw CastError(*refusal);
    co_await castWithGoogleCast(std::move(source), std::move(target), start, duration);
    // Reached only after a confirmed cast, since a failure throws out of the await above.
    co_await services_.remuxer->requestNotificationPermission();
}

QCoro::Task<void> CastController::castWithGoogleCast(catalog::PlaybackSource source,
                                                     std::optional<CastTarget> target,
                                                     Duration start, Duration duration) {
    // The old session ends before the checks below, so a send without a usable target also ends a
    // running cast.
    co_await stopSession();
    if (!castingAvailableOn(services_.os))
        throw CastError(translate(QStringLiteral("Google Cast solo está disponible en Android.")));
    if (!target)
        throw CastError(
            translate(QStringLiteral("Selecciona primero un dispositivo Google Cast.")));
    // The target is only a handle for the picker; the kit needs the device behind it, which a
    // refresh may have removed since the user chose.
    auto device = std::find_if(googleCastDevices_.cbegin(), googleCastDevices_.cend(),
                               [&](const CastDevice& d) { return d.id == target->id; });
    if (device == googleCastDevices_.cend())
        throw CastError(translate(QStringLiteral("El dispositivo ya no está disponible.")));
    // A copy: the device list may change while the session starts.
    const CastDevice chosen = *device; // NOLINT(performance-unnecessary-copy-initialization)
    co_await services_.kit->startSession(chosen);
    co_await waitForConnection();

    QString url = castCandidateUrls(source).constFirst();
    const bool mkv = castUrlExtension(url) == u"mkv";
    setCurrentSource(source);
    currentUrl_ = url;
    knownDuration_ = duration;
    // A remuxed file begins at the start position, so the receiver counts from zero and onPosition
    // must add this offset back. Other files keep their own timeline and need none.
    offset_ = mkv ? start : Duration{0};
    remuxing_ = mkv;
    CastState preparing;
    preparing.active = true;
    preparing.position = start;
    preparing.duration = duration;
    preparing.preparing = mkv;
    if (mkv)
        preparing.statusText = translate(QStringLiteral("Preparando contenido..."));
    publish(preparing);
    // From here on, a different session_ means that a stop ran while this send was suspended.
    const int session = session_;

    // The failure is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and the cleanup has to await.
    std::exception_ptr failure;
    try {
        if (mkv)
            url = co_await prepareMkv(source, start);
        expectSession(session);
        // A duration under one tick counts as unknown. For an mkv the remuxer is asked, and only
        // after prepare has run; otherwise it becomes zero and loadMedia sends no duration.
        if (duration < Duration{1}) {
            duration = mkv ? services_.remuxer->learnedDuration() : Duration{0};
            knownDuration_ = duration;
            if (duration > Duration{0})
                publish(state_.copyWith({.duration = duration}));
        }
        co_await loadMedia(source, url, duration, start, mkv, session);
        // Connected only after the load is confirmed. Earlier, an idle status left over from other
        // media could reach onMediaStatus and stop the session being set up.
        listenReceiver();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Takes back the preparing state published above before the caller sees the failure.
        co_await stopSession();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> CastController::waitForConnection() {
    // Polls against the monotonic clock, so a change of the system time neither stretches nor cuts
    // the wait. A connection that already stands returns without a pause.
    const qint64 deadline = clock_.monotonicMs() + services_.timings.connectTimeout.count();
    while (clock_.monotonicMs() < deadline) {
        if (services_.kit->currentConnection() == ConnectionState::connected)
            co_return;
        co_await pause(services_.timings.connectPoll);
    }
    throw CastError(translate(QStringLiteral("No se pudo completar la conexión con la pantalla.")));
}

QCoro::Task<QString> CastController::prepareMkv(catalog::PlaybackSource source, Duration start) {
    bool failed = false;
    QString url;
    try {
        url = co_await services_.remuxer->prepare(std::move(source), start);
    } catch (...) {
        // The user sees one text for every remux failure.
        logDroppedFailure(lcCast(), "cast: prepare the MKV");
        failed = true;
    }
    if (failed)
        throw CastError(
            translate(QStringLiteral("No se pudo preparar este MKV para Google Cast.")));
    co_return url;
}

void CastController::expectSession(int session) const {
    if (session != session_)
        throw CastError(translate(QStringLiteral("No se pudo enviar a la pantalla.")));
}

QCoro::Task<void> CastController::loadMedia(catalog::PlaybackSource source, QString url,
                                            Duration duration, Duration start, bool remuxed,
                                            int session) {
    // The microsecond time makes an id for this load, such as "vindrel-1700000000000000", so that
    // a status for earlier media is not taken as its confirmation.
    const QString id = QStringLiteral("vindrel-") + QString::number(services_.nowUs());
    const bool live = source.content_type == catalog::ContentType::live;
    auto confirmation = std::make_shared<OneShot>();
    CastSenderKit* kit = services_.kit.get();
    // Connected before the load is sent, so a status or failure that arrives while load is still
    // suspended is not lost.
    const auto statuses = connect(kit, &CastSenderKit::mediaStatusChanged, confirmation.get(),
                                  [confirmation, id](const std::optional<MediaStatus>& status) {
                                      if (status && status->media && status->media->contentId == id)
                                          confirmation->complete();
                                  });
    const auto errors = connect(
        kit, &CastSenderKit::mediaStreamFailed, confirmation.get(),
        [confirmation](const QString& reason) {
            confirmation->fail(std::make_exception_ptr(std::runtime_error(reason.toStdString())));
        });

    LoadRequest request;
    request.media.contentId = id;
    request.media.streamType = live ? StreamType::live : StreamType::buffered;
    request.media.mimeType = castMimeType(url, source.content_type);
    request.media.title = source.title;
    // A remuxed file holds only what follows the start: 7200 s started at 600 s is announced as
    // 6600 s. The floor of 1 ms keeps the value positive when the start is at or past the end.
    if (duration >= Duration{1}) {
        const auto whole = duration_cast<milliseconds>(duration);
        request.media.duration =
            remuxed ? std::max(whole - duration_cast<milliseconds>(start), milliseconds{1}) : whole;
    }
    request.media.contentUrl = url;
    // A remuxed file already begins at the start; live has no position.
    request.startPosition = (!live && !remuxed) ? duration_cast<seconds>(start) : seconds{0};

    std::exception_ptr failure;
    bool confirmed = false;
    try {
        co_await kit->load(request);
        confirmed = co_await waitFor(confirmation, services_.timings.loadConfirmTimeout);
    } catch (...) {
        failure = std::current_exception();
    }
    // Each lambda holds the confirmation and each connection holds its lambda. Without these
    // disconnects the confirmation would stay alive and go on hearing later statuses.
    disconnect(statuses);
    disconnect(errors);
    // A stop may have run during the load or the wait, so even a confirmed playback is refused
    // then. An earlier failure keeps its own error.
    if (!failure && session != session_)
        failure = std::make_exception_ptr(
            CastError(translate(QStringLiteral("No se pudo enviar a la pantalla."))));
    if (confirmed && !failure) {
        publish(state_.copyWith({.active = true,
                                 .position = start,
                                 .playing = true,
                                 .preparing = false,
                                 .clearStatus = true}));
        co_return;
    }
    // Reached after a failed load, a missing confirmation or an overtaken send. Only a remuxed
    // send has a conversion to stop.
    if (remuxed)
        co_await services_.remuxer->stop();
    if (failure)
        std::rethrow_exception(failure);
    throw CastError(translate(
        QStringLiteral("La pantalla se conectó, pero no confirmó la reproducción del contenido.")));
}

void CastController::listenReceiver() {
    // Old connections are dropped first, so a receiver report is never handled twice.
    cancelReceiverSubscriptions();
    CastSenderKit* kit = services_.kit.get();
    sessionSubscription_ = connect(kit, &CastSenderKit::sessionStateChanged, this,
                                   [this](const std::optional<ConnectionState>& state) {
                                       // No session state at all counts as disconnected. The slot
                                       // cannot await, so the stop runs detached.
                                       if (!state || *state == ConnectionState::disconnected)
                                           startDetached(stopSession(), lcCast(),
                                                         QStringLiteral("cast: receiver left"));
                                   });
    statusSubscription_ =
        connect(kit, &CastSenderKit::mediaStatusChanged, this, &CastController::onMediaStatus);
    positionSubscription_ =
        connect(kit, &CastSenderKit::positionChanged, this, &CastController::onPosition);
}

void CastController::cancelReceiverSubscriptions() {
    // The members are emptied before the disconnects, so a repeated call works on empty handles
    // and does nothing.
    const auto status = std::exchange(statusSubscription_, {});
    const auto position = std::exchange(positionSubscription_, {});
    const auto session = std::exchange(sessionSubscription_, {});
    disconnect(status);
    disconnect(position);
    disconnect(session);
}

void CastController::onMediaStatus(const std::optional<MediaStatus>& status) {
    if (!status || !state_.active)
        return;
    // Idle ends the cast only with the reason finished or error. Idle for another reason falls
    // through and is published as neither playing nor preparing.
    if (status->playerState == PlayerState::idle &&
        (status->idleReason == IdleReason::finished || status->idleReason == IdleReason::error)) {
        startDetached(stopSession(), lcCast(), QStringLiteral("cast: receiver ended"));
        return;
    }
    const bool buffering = status->playerState == PlayerState::buffering;
    CastState::Changes changes;
    changes.playing = status->playerState == PlayerState::playing;
    // Loading and buffering both count as preparing, but only buffering brings a text; any other
    // player state clears it.
    changes.preparing = buffering || status->playerState == PlayerState::loading;
    if (buffering)
        changes.statusText = translate(QStringLiteral("Cargando en la pantalla..."));
    else
        changes.clearStatus = true;
    publish(state_.copyWith(changes));
}

void CastController::onPosition(milliseconds position) {
    if (!state_.active)
        return;
    Duration p = position;
    // With an offset of 600 s, a reported 30 s becomes 630 s. If the known duration is 7200 s, a
    // reported 6650 s adds up to 7250 s and is held at 7200 s; a known duration of zero sets no
    // limit.
    if (remuxing_)
        p = offset_ + p;
    if (knownDuration_ > Duration{0} && knownDuration_ < p)
        p = knownDuration_;
    publish(state_.copyWith({.position = p}));
}

void CastController::onRemuxProgress(Duration converted) {
    // Progress counts only for an active mkv cast still marked as preparing, so reports during
    // normal playback are dropped.
    if (!remuxing_ || !state_.active || !state_.preparing)
        return;
    // Fractions are cut off, not rounded: 12.9 s is shown as 12.
    const auto whole = duration_cast<seconds>(converted).count();
    publish(state_.copyWith(
        {.statusText = translate(QStringLiteral("Preparando {seconds} s..."),
                                 {{QStringLiteral("seconds"), qlonglong(whole)}})}));
}

// Stopping.

QCoro::Task<void> CastController::stopSession() {
    // Raised before the first await, so a suspended send finds itself overtaken however long the
    // remuxer takes to stop.
    ++session_;
    co_await services_.remuxer->stop();
    cancelReceiverSubscriptions();
    setCurrentSource(std::nullopt);
    currentUrl_.reset();
    knownDuration_ = Duration{0};
    offset_ = Duration{0};
    remuxing_ = false;
    // Published last, when source, offset and duration are already reset, so a listener that reads
    // the controller does not meet values of the ended cast.
    publish(CastState{});
}

QCoro::Task<void> CastController::stopCasting() {
    co_await stopSession();
    co_await stopSession();
}

} // namespace vindrel::cast

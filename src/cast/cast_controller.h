#pragma once
// The one process-wide owner of sending to a screen: the screens found, the
// session with one receiver, the media loaded on it and the observable state
// that the overlay and the picker follow. Everything runs on the UI thread.
#include "cast/cast_media_preparer.h"
#include "cast/cast_sender_kit.h"
#include "cast/cast_state.h"
#include "cast/cast_timings.h"
#include "cast/host_platform.h"
#include "catalog/core/records.h"
#include "common/clock.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::platform {
class BinaryMessenger;
}

namespace vindrel::cast {

struct CastServices {
    std::shared_ptr<CastSenderKit> kit;
    std::shared_ptr<CastMediaPreparer> remuxer;
    HostOs os = currentHostOs();
    const Clock* clock = nullptr;
    // Wall-clock microseconds since the epoch, for the media's content id;
    // none: the system clock's (Clock counts in milliseconds only).
    std::function<qint64()> nowUs;
    CastTimings timings;
};

class CastController : public QObject {
    Q_OBJECT
  public:
    explicit CastController(CastServices services, QObject* parent = nullptr);
    ~CastController() override;

    // The process-wide controller, made at first use with the platform's kit
    // (none here: nothing is found) and the ffmpeg remuxer.
    static CastController& instance();
    // The native side that the process-wide controller's media server tells
    // when it serves; set before its first use.
    static void setNativeRelay(platform::BinaryMessenger* relay);

    const CastState& state() const { return state_; }
    const QList<CastTarget>& targets() const { return targets_; }
    // The search for screens failed; cleared by the next refresh.
    bool targetSearchFailed() const { return targetSearchFailed_; }
    const std::optional<catalog::PlaybackSource>& currentSource() const { return currentSource_; }

    // Completes once the receiver confirmed playback; fails with CastError
    // (or another failure) otherwise.
    QCoro::Task<void> sendToScreen(catalog::PlaybackSource source, Duration duration,
                                   Duration start, std::optional<CastTarget> target);
    QCoro::Task<void> refreshTargets();
    QCoro::Task<void> resetDiscovery();
    // The picker's disposal: a refresh still running publishes nothing.
    void abandonDiscovery();
    // Stops everything and publishes the default state.
    QCoro::Task<void> stopCasting();

  signals:
    void stateChanged(const vindrel::cast::CastState& state);
    void targetsChanged(const QList<vindrel::cast::CastTarget>& targets);
    void currentSourceChanged();

  private:
    void publish(CastState state);
    void rebuildTargets();
    void startDiscovery();
    QCoro::Task<void> castWithGoogleCast(catalog::PlaybackSource source,
                                         std::optional<CastTarget> target, Duration start,
                                         Duration duration);
    QCoro::Task<void> waitForConnection();
    QCoro::Task<QString> prepareMkv(catalog::PlaybackSource source, Duration start);
    QCoro::Task<void> loadMedia(catalog::PlaybackSource source, QString url, Duration duration,
                                Duration start, bool remuxed, int session);
    // A stop while a send waits ends that send.
    void expectSession(int session) const;
    void listenReceiver();
    void cancelReceiverSubscriptions();
    void onMediaStatus(const std::optional<MediaStatus>& status);
    void onPosition(std::chrono::milliseconds position);
    void onRemuxProgress(Duration converted);
    QCoro::Task<void> stopSession();
    void setCurrentSource(std::optional<catalog::PlaybackSource> source);

    CastServices services_;
    const Clock& clock_;
    QList<CastDevice> googleCastDevices_;
    QList<CastTarget> targets_;
    CastState state_;
    int discoveryGeneration_ = 0;
    QMetaObject::Connection statusSubscription_;
    QMetaObject::Connection positionSubscription_;
    QMetaObject::Connection sessionSubscription_;
    QMetaObject::Connection discoverySubscription_;
    QMetaObject::Connection discoveryFailureSubscription_;
    bool targetSearchFailed_ = false;
    std::optional<catalog::PlaybackSource> currentSource_;
    std::optional<QString> currentUrl_;
    Duration knownDuration_{0};
    Duration offset_{0};
    bool remuxing_ = false;
    // Counts stops, so a send overtaken by one does not bring its cast back.
    int session_ = 0;
};

} // namespace vindrel::cast

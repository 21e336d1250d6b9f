#pragma once
// The sender kit as the controller uses it: discovery of screens, one session
// with a screen, and the screen's media client (load, statuses, positions).
// The real kit is a platform library that this build does not have; tests and
// platforms without it use their own implementation of this seam.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

namespace vindrel::cast {

struct CastDevice {
    QString id;
    QString friendlyName;
    std::optional<QString> modelName;
};

enum class ConnectionState { disconnected, connecting, connected, disconnecting };

enum class PlayerState { idle, playing, paused, buffering, loading };
enum class IdleReason { none, finished, cancelled, interrupted, error };
enum class StreamType { buffered, live };

struct MediaInformation {
    QString contentId;
    StreamType streamType = StreamType::buffered;
    QString mimeType;
    QString title; // movie metadata
    std::optional<std::chrono::milliseconds> duration;
    QString contentUrl;
};

struct LoadRequest {
    MediaInformation media;
    bool autoplay = true;
    std::chrono::seconds startPosition{0};
    double playbackRate = 1.0;
};

struct MediaStatus {
    PlayerState playerState = PlayerState::idle;
    IdleReason idleReason = IdleReason::none;
    std::optional<MediaInformation> media;
};

class CastSenderKit : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Discovery reports what it finds through devicesFound.
    virtual void startDiscovery() = 0;
    virtual void stopDiscovery() = 0;

    // Its answer says little about the session: the connection state decides.
    virtual QCoro::Task<bool> startSession(CastDevice device) = 0;
    virtual std::optional<ConnectionState> currentConnection() const = 0;
    virtual QCoro::Task<void> load(LoadRequest request) = 0;

  signals:
    void devicesFound(QList<vindrel::cast::CastDevice> devices);
    // The search itself failed (no network, no permission).
    void discoveryFailed();
    // Empty: the session went away without a state.
    void sessionStateChanged(std::optional<vindrel::cast::ConnectionState> state);
    void mediaStatusChanged(std::optional<vindrel::cast::MediaStatus> status);
    void mediaStreamFailed(QString reason);
    void positionChanged(std::chrono::milliseconds position);
};

} // namespace vindrel::cast

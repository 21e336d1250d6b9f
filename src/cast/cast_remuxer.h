#pragma once
// Turns a Matroska source, while it downloads, into a fragmented MP4 in a
// private folder of the temporary folder, and serves that growing file to the
// receiver from the local media server. One preparation at a time; each
// prepare and stop starts a new generation, and callbacks, requests and waits
// of an older one do nothing.
#include "cast/cast_media_preparer.h"
#include "cast/cast_media_server.h"
#include "cast/media_converter.h"
#include "cast/one_shot.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::platform {
class BinaryMessenger;
}

namespace vindrel::cast {

struct RemuxerTimings {
    std::chrono::milliseconds readyWait{45000};
    MediaServerTimings server;
};

struct RemuxerServices {
    // None: the ffmpeg program.
    std::shared_ptr<MediaConverter> converter;
    // The address that the receiver reaches this device at; none: the first
    // private IPv4 address of the network interfaces.
    std::function<QString()> lanAddress;
    // None: the system's temporary folder.
    QString tempRoot;
    // The native relay ("vindrel/cast_relay"); none: there is no native side.
    platform::BinaryMessenger* relay = nullptr;
    RemuxerTimings timings;
};

class CastRemuxer final : public CastMediaPreparer {
    Q_OBJECT
  public:
    explicit CastRemuxer(RemuxerServices services = {}, QObject* parent = nullptr);
    ~CastRemuxer() override;

    QCoro::Task<QString> prepare(catalog::PlaybackSource source, Duration start) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> requestNotificationPermission() override;
    Duration learnedDuration() const override { return learnedDuration_; }

    // This session's folder, while there is one.
    const std::optional<QString>& tempDir() const { return tempDir_; }

  private:
    void onStatistics(int g, std::chrono::milliseconds written);
    void onLog(int g, const QString& line);
    void onCompleted(int g, std::optional<int> code);
    bool outputReadyForSize(qint64 minimumBytes) const;
    QCoro::Task<void> setRelayActive(bool on);
    QCoro::Task<void> invokeRelay(QString method);

    RemuxerServices services_;
    std::unique_ptr<CastMediaServer> server_;
    std::optional<int> ffmpegSessionId_;
    int generation_ = 0;
    QString token_;
    std::optional<QString> tempDir_;
    std::optional<QString> outputFile_;
    bool finished_ = false;
    bool failed_ = false;
    Duration converted_{0};
    Duration learnedDuration_{0};
    std::shared_ptr<OneShot> ready_;
    bool relayActive_ = false;
    bool notificationAsked_ = false;
};

} // namespace vindrel::cast

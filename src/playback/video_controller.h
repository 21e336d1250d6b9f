#pragma once
// One facade player: created for a URL with its request headers, initialised
// once, then played, paused and sought. Its value changes on every engine
// event, the position as the platform reports it.
#include "playback/player_timings.h"
#include "playback/video_platform.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>
#include <optional>

namespace vindrel::playback {

struct VideoValue {
    qint64 durationMs = 0;
    qint64 positionMs = 0;
    qint64 bufferedMs = 0;
    bool playing = false;
    bool buffering = false;
    bool initialized = false;
    bool completed = false;
    std::optional<QString> errorDescription;
    // Grows with every error event, so a repeated error is seen as new.
    int errorCount = 0;
    QSize size;
};

// Initialisation ran out of time.
class OpenTimeoutError : public std::runtime_error {
  public:
    OpenTimeoutError() : std::runtime_error("the source did not start in time") {}
};

// The controller failed with the engine's error description.
class VideoError : public std::runtime_error {
  public:
    explicit VideoError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromStdString(what()); }
};

// How a source is to be read. The facade takes it; the media-engine adapter
// opens every URL the same way and lets the engine find out.
enum class VideoFormatHint { none, hls };
// The kind of view a controller draws into; the adapter has one kind for all.
enum class VideoViewKind { texture, platformView };

struct VideoOpenOptions {
    VideoFormatHint formatHint = VideoFormatHint::none;
    VideoViewKind viewKind = VideoViewKind::texture;
    // Where the file starts (ms), when it is to start past its beginning; it
    // may still be on its way.
    std::optional<QFuture<qint64>> startMs;
};

// HLS when the URL's path, lower-cased, ends with ".m3u8" (the query does not count).
VideoFormatHint formatHintFor(const QString& url);

class VideoController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* videoSource READ videoSource NOTIFY videoSourceChanged)
  public:
    VideoController(VideoPlatform& platform, QString url, catalog::HeaderMap headers,
                    QObject* parent = nullptr, VideoOpenOptions options = {});
    ~VideoController() override;

    const VideoValue& value() const { return value_; }
    const QString& url() const { return url_; }
    const catalog::HeaderMap& headers() const { return headers_; }
    // None until initialize() has created the platform player.
    std::optional<int> playerId() const { return playerId_; }
    QObject* videoSource() const { return videoSource_; }
    VideoFormatHint formatHint() const { return options_.formatHint; }
    VideoViewKind viewKind() const { return options_.viewKind; }
    // The platform opened the file at the start position itself: no seek is needed.
    bool openedAtStart() const { return openedAtStart_; }

    // Creates and opens the player and waits for its initialised event.
    // Fails with VideoError (the engine's description), OpenTimeoutError
    // after `limit`, or the open's own failure.
    QCoro::Task<void> initialize(std::chrono::milliseconds limit);
    QCoro::Task<void> play();
    QCoro::Task<void> pause();
    QCoro::Task<void> seekTo(qint64 positionMs);
    QCoro::Task<qint64> position();
    QCoro::Task<QList<AudioTrack>> audioTracks();
    QCoro::Task<void> selectAudioTrack(QString id);
    QList<SubtitleTrack> subtitleTracks();
    QCoro::Task<void> selectSubtitle(std::optional<QString> id);
    QString currentSubtitleText();
    // Releases the platform player; the controller sends nothing afterwards.
    QCoro::Task<void> dispose();

  signals:
    void valueChanged();
    void videoSourceChanged();
    // Initialisation ended one way or the other (internal).
    void initSettled();

  private:
    void onEvent(const PlayerEvent& event);
    void setValue(const VideoValue& value);
    QCoro::Task<void> runOpen();
    void settle();
    QCoro::Task<void> applyFixedSettings();

    VideoPlatform& platform_;
    QString url_;
    catalog::HeaderMap headers_;
    VideoOpenOptions options_;
    std::optional<int> playerId_;
    QPointer<QObject> videoSource_;
    VideoValue value_;
    bool disposed_ = false;
    bool settled_ = false;
    bool timedOut_ = false;
    bool openedAtStart_ = false;
    std::exception_ptr openFailure_;
};

} // namespace vindrel::playback

#pragma once
// The facade's platform implementation on the media engine: one AdapterPlayer
// per facade player. It decides when a stream counts as initialised, when an
// end is a completion or a failure, how HTTP failures read, and which
// subtitle tracks the engine decodes.
#include "playback/media_engine.h"
#include "playback/player_timings.h"
#include "playback/video_platform.h"

#include <QMap>
#include <QTimer>
#include <functional>
#include <memory>

namespace vindrel::playback {

// Completions with more than this left of a known duration are failures.
inline constexpr qint64 kCompletionSlackUs = 30'000'001;

bool isBitmapSubtitleCodec(const catalog::OptText& codec);

class AdapterPlayer : public QObject {
    Q_OBJECT
  public:
    AdapterPlayer(std::unique_ptr<MediaEnginePlayer> engine, QString url,
                  catalog::HeaderMap headers, const PlayerTimings& timings);
    ~AdapterPlayer() override;

    MediaEnginePlayer& engine() { return *engine_; }
    std::unique_ptr<MediaEnginePlayer> takeEngine() { return std::move(engine_); }
    const QString& url() const { return url_; }
    const catalog::HeaderMap& headers() const { return headers_; }
    // Where the file is to start (ms), once known; none from the beginning.
    std::optional<QFuture<qint64>> startPosition;
    void setListener(PlayerEventListener listener);
    void closeEvents();
    // The fallback never fires for a player that is going.
    void stopReadyTimer();

    void checkReady(bool force = false);
    QList<SubtitleTrack> subtitleTracks() const;
    QCoro::Task<void> selectSubtitle(std::optional<QString> id);
    QString currentSubtitleText() const;
    QList<AudioTrack> audioTracks() const;

    const std::optional<QString>& lastHttpCode() const { return lastHttpCode_; }
    const std::optional<QString>& primarySubtitleId() const { return primarySubtitleId_; }
    const std::optional<QString>& secondarySubtitleId() const { return secondarySubtitleId_; }
    bool initialized() const { return initialized_; }

  private:
    void pickSubtitles();
    QCoro::Task<void> onCompleted();
    void onLog(const QString& text);
    void emitError();
    void send(PlayerEvent event);
    void reportPosition();
    QSize currentSize() const;
    qint64 currentDurationMs() const;

    std::unique_ptr<MediaEnginePlayer> engine_;
    QString url_;
    catalog::HeaderMap headers_;
    const PlayerTimings& timings_;
    PlayerEventListener listener_;
    QList<PlayerEvent> queued_;
    bool eventsClosed_ = false;
    std::optional<QString> lastHttpCode_;
    bool initialized_ = false;
    QTimer* readyTimer_ = nullptr;
    bool readyTimerUsed_ = false;
    QSize reportedSize_;
    qint64 reportedDurationMs_ = 0;
    // The position the engine told last, the one passed on last, and whether
    // a newer one waits for the report interval to end.
    qint64 enginePositionMs_ = 0;
    std::optional<qint64> reportedPositionMs_;
    bool positionWaiting_ = false;
    QTimer positionTimer_;
    std::optional<QString> primarySubtitleId_;
    std::optional<QString> secondarySubtitleId_;
    std::optional<QString> selectedSubtitleId_;
};

using EngineFactory = std::function<std::unique_ptr<MediaEnginePlayer>()>;

class VideoPlatformAdapter final : public VideoPlatform {
  public:
    explicit VideoPlatformAdapter(EngineFactory factory, PlayerTimings timings = {});
    ~VideoPlatformAdapter() override;

    int createPlayer(QString url, catalog::HeaderMap headers) override;
    bool setStartPosition(int id, QFuture<qint64> startMs) override;
    QCoro::Task<void> open(int id) override;
    void setEventListener(int id, PlayerEventListener listener) override;
    QObject* view(int id) override;
    QCoro::Task<void> play(int id) override;
    QCoro::Task<void> pause(int id) override;
    QCoro::Task<void> seekTo(int id, qint64 positionMs) override;
    QCoro::Task<qint64> position(int id) override;
    QCoro::Task<void> setVolume(int id, double volume) override;
    QCoro::Task<void> setPlaybackSpeed(int id, double speed) override;
    QCoro::Task<void> setLooping(int id, bool looping) override;
    QCoro::Task<QList<AudioTrack>> audioTracks(int id) override;
    QCoro::Task<void> selectAudioTrack(int id, QString trackId) override;
    QList<SubtitleTrack> subtitleTracks(int id) override;
    QCoro::Task<void> selectSubtitle(int id, std::optional<QString> trackId) override;
    QString currentSubtitleText(int id) override;
    QCoro::Task<void> dispose(int id) override;

    AdapterPlayer* player(int id) const { return players_.value(id); }
    // A closed player's engine is kept for a player created right after it
    // (a channel change on the same page) instead of a new one being started.
    void setReusesEngines(bool on) { reusesEngines_ = on; }

  private:
    AdapterPlayer& require(int id) const;
    void keepSpare(std::unique_ptr<MediaEnginePlayer> engine);
    void dropSpare();

    EngineFactory factory_;
    PlayerTimings timings_;
    QMap<int, AdapterPlayer*> players_;
    int nextId_ = 0;
    bool reusesEngines_ = true;
    std::unique_ptr<MediaEnginePlayer> spare_;
};

// The platform that new video controllers use; none until one is installed.
VideoPlatform* installedVideoPlatform();
void installVideoPlatform(VideoPlatform* platform);

// Initialises the media engine (its log anchor first) and installs the
// process-wide adapter on it.
void registerVideoPlatform();
// True when the installed platform is the media-engine adapter.
bool isVideoPlatformAdapterActive();

} // namespace vindrel::playback

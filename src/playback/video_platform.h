#pragma once
// The video playback facade's platform interface: players identified by an
// integer id, their events, and the track operations the player screen uses.
// The application installs the media-engine adapter; tests install a fake.
#include "catalog/core/records.h"

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace vindrel::playback {

// The request marker a live source carries to the adapter; it never reaches the provider.
inline const QString kLiveMarkerHeader = QStringLiteral("X-Vindrel-Live");

struct AudioTrack {
    QString id;
    catalog::OptText label;
    catalog::OptText language;
    bool selected = false;
    std::optional<int> bitrate;
    std::optional<int> sampleRate;
    std::optional<int> channelCount;
    catalog::OptText codec;
    bool operator==(const AudioTrack&) const = default;
};

struct SubtitleTrack {
    QString id;
    catalog::OptText title;
    catalog::OptText language;
    bool selected = false;
    bool forced = false;
    bool supported = true;
    bool bitmap = false;
    bool operator==(const SubtitleTrack&) const = default;
};

struct PlayerEvent {
    enum class Kind {
        initialized,
        completed,
        bufferedRange,
        bufferingStarted,
        bufferingEnded,
        playingChanged,
        videoSizeChanged,
        durationChanged,
        positionChanged,
        error
    };
    Kind kind = Kind::initialized;
    qint64 durationMs = 0; // initialized, durationChanged
    QSize size;            // initialized, videoSizeChanged
    qint64 bufferedMs = 0; // bufferedRange: from 0 to here
    qint64 positionMs = 0; // positionChanged
    bool playing = false;  // playingChanged
    QString errorCode;     // error: "VideoError"
    QString errorMessage;  // error

    static PlayerEvent of(Kind kind) {
        PlayerEvent event;
        event.kind = kind;
        return event;
    }
};

using PlayerEventListener = std::function<void(const PlayerEvent&)>;

class VideoPlatform {
  public:
    virtual ~VideoPlatform() = default;

    // A new player for the URL; nothing is opened until open(). Ids are never reused.
    virtual int createPlayer(QString url, catalog::HeaderMap headers) = 0;
    // Opens the player's URL. Fails when the engine refuses it.
    virtual QCoro::Task<void> open(int id) = 0;
    // Before open(): the file opens at this position (ms, none at or below 0)
    // once it is known, waited for just before the file loads, so that no
    // frame before it is ever shown. False when the platform cannot: the
    // caller seeks once the player is open.
    virtual bool setStartPosition(int, QFuture<qint64>) { return false; }
    // Events sent before a listener is set wait for it.
    virtual void setEventListener(int id, PlayerEventListener listener) = 0;
    // What a video item draws for this player; none when the platform has no view.
    virtual QObject* view(int id) = 0;

    virtual QCoro::Task<void> play(int id) = 0;
    virtual QCoro::Task<void> pause(int id) = 0;
    virtual QCoro::Task<void> seekTo(int id, qint64 positionMs) = 0;
    virtual QCoro::Task<qint64> position(int id) = 0;
    virtual QCoro::Task<void> setVolume(int id, double volume) = 0;
    virtual QCoro::Task<void> setPlaybackSpeed(int id, double speed) = 0;
    virtual QCoro::Task<void> setLooping(int id, bool looping) = 0;

    virtual QCoro::Task<QList<AudioTrack>> audioTracks(int id) = 0;
    virtual QCoro::Task<void> selectAudioTrack(int id, QString trackId) = 0;
    virtual QList<SubtitleTrack> subtitleTracks(int id) = 0;
    virtual QCoro::Task<void> selectSubtitle(int id, std::optional<QString> trackId) = 0;
    virtual QString currentSubtitleText(int id) = 0;

    // Releases the player; an unknown id is ignored.
    virtual QCoro::Task<void> dispose(int id) = 0;
};

} // namespace vindrel::playback

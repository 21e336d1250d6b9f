#pragma once
// What the video adapter needs of one media-engine player. The libmpv player
// implements it; tests drive the adapter's rules through a fake.
#include "catalog/core/records.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <optional>

namespace vindrel::playback {

struct EngineTrack {
    QString id;   // "auto" and "no" are the engine's pseudo tracks
    QString type; // "video", "audio" or "sub"
    catalog::OptText title;
    catalog::OptText language;
    catalog::OptText codec;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> bitrate;
    std::optional<int> sampleRate;
    std::optional<int> channelCount;
    bool selected = false;
};

inline bool isRealTrack(const EngineTrack& track) {
    return track.id != QLatin1String("auto") && track.id != QLatin1String("no");
}

class MediaEnginePlayer : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Observed state, current on the UI thread.
    virtual QList<EngineTrack> tracks() const = 0;
    // Seconds; 0 while unknown and for live streams.
    virtual double duration() const = 0;
    // The engine's display size, when it has one.
    virtual std::optional<int> videoWidth() const = 0;
    virtual std::optional<int> videoHeight() const = 0;
    virtual QString subtitleText(bool secondary) const = 0;

    // Seconds, read from the engine when asked.
    virtual QCoro::Task<double> position() = 0;
    virtual QCoro::Task<void> setProperty(QString name, QString value) = 0;
    // Several settings, applied in order; fails on the first one refused. An
    // engine that can take them all at once (one wait, not one per setting)
    // does so. An engine that goes meanwhile is asked nothing more.
    virtual QCoro::Task<void> setProperties(QList<QPair<QString, QString>> values) {
        QPointer<MediaEnginePlayer> self(this);
        for (const auto& [name, value] : values) {
            co_await setProperty(name, value);
            if (!self)
                co_return;
        }
    }
    // Opens the URL with these request headers (names as sent).
    virtual QCoro::Task<void> open(QString url, catalog::HeaderMap headers) = 0;
    virtual QCoro::Task<void> play() = 0;
    virtual QCoro::Task<void> pause() = 0;
    virtual QCoro::Task<void> seek(double seconds) = 0;
    // Stops the engine; completes once it has let go of its resources.
    virtual QCoro::Task<void> shutdown() = 0;
    // Ends the current file and closes its stream, keeping the engine for the
    // next one; false when the engine cannot be kept (it must then be shut down).
    virtual QCoro::Task<bool> closeForReuse() { co_return false; }
    // Whether a kept engine can take another file now (its view still attached).
    virtual bool reusable() const { return false; }
    // Before a kept engine takes its next file: what the last one set is undone.
    virtual void prepareForNextFile() {}
    // What a video item draws from; none for engines without video output.
    virtual QObject* videoSource() { return nullptr; }

  signals:
    void tracksChanged();
    void durationChanged();
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void bufferedPositionChanged(double seconds);
    // The playback position moved (seconds), as often as the engine tells.
    void positionChanged(double seconds);
    void completedChanged(bool completed);
    void videoSizeChanged();
    // Engine log text: may hold credentialed URLs, never print it.
    void logLine(const QString& text);
    void errorMessage();
};

} // namespace vindrel::playback

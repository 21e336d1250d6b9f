#pragma once
// The media-engine player on libmpv: asynchronous commands and property sets
// whose replies resolve awaited futures, observed properties, and events
// drained on the UI thread after libmpv's wakeup callback.
#include "playback/media_engine.h"
#include "playback/mpv_core.h"
#include "playback/mpv_log_anchor.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <atomic>
#include <memory>
#include <optional>

struct mpv_event;

namespace vindrel::playback {

struct MpvEngineOptions {
    // Video through the render API (an item must attach before the file opens);
    // false: no video output at all.
    bool videoOutput = true;
    bool audioOutput = true;
    QString hwdec = QStringLiteral("auto-copy-safe");
    // Software decoding threads. One per core made every open set up (and fault in)
    // a decoder state per thread; four decode 1080p as fast as one per core did.
    int decoderThreads = 4;
};

// The options new players get; tests switch audio and hardware decoding off.
MpvEngineOptions& defaultMpvEngineOptions();

class MpvEnginePlayer final : public MediaEnginePlayer, public MpvLogListener {
    Q_OBJECT
  public:
    explicit MpvEnginePlayer(MpvEngineOptions options);
    ~MpvEnginePlayer() override;

    QList<EngineTrack> tracks() const override { return tracks_; }
    double duration() const override { return duration_; }
    std::optional<int> videoWidth() const override { return width_; }
    std::optional<int> videoHeight() const override { return height_; }
    QString subtitleText(bool secondary) const override {
        return secondary ? secondarySubText_ : subText_;
    }

    QCoro::Task<double> position() override;
    QCoro::Task<void> setProperty(QString name, QString value) override;
    QCoro::Task<void> setProperties(QList<QPair<QString, QString>> values) override;
    QCoro::Task<void> open(QString url, catalog::HeaderMap headers) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> seek(double seconds) override;
    QCoro::Task<void> shutdown() override;
    QCoro::Task<bool> closeForReuse() override;
    bool reusable() const override;
    void prepareForNextFile() override;
    QObject* videoSource() override { return target_; }

    // The engine's own current value of an option; none when it has no such option.
    std::optional<QString> optionValue(const QString& name) const;
    // Any engine property as text (lists and maps as JSON); none when it has none.
    std::optional<QString> propertyValue(const QString& name) const;

    // A log line the anchor routed here: while open with a file.
    bool takesRoutedLog() const override { return isLive() && hasFile(); }
    void deliverRoutedLog(const QString& text) override { emit logLine(text); }
    bool isLive() const { return core_ != nullptr; }
    // A file is being opened or played (from its load to its end).
    bool hasFile() const { return fileOpen_; }
    // Takes commands: neither closed nor closing.
    bool usable() const { return core_ && !closing_; }

  signals:
    // The engine ended the file and closed its stream.
    void fileClosed();
    // Playback began again after a discontinuity: a seek has finished.
    void playbackRestarted();

  private:
    struct Reply {
        int error = 0;
        double number = 0;
    };
    QFuture<Reply> newRequest(quint64& id);
    QCoro::Task<void> expectSuccess(QFuture<Reply> reply, const char* what);
    void queueDrain();
    void drain();
    void handle(const mpv_event& event);
    void failPending();
    // Ends the open file and waits for the engine to close its stream; false
    // when it did not in time.
    QCoro::Task<bool> closeFile();
    void setPropertyAsync(const char* name, const QByteArray& value);
    // Sends one setting; its reply comes later. Throws when the engine refuses to take it.
    QFuture<Reply> sendProperty(const QString& name, const QString& value);

    MpvEngineOptions options_;
    MpvCorePtr core_;
    QPointer<MpvRenderTarget> target_;
    std::atomic_bool drainQueued_{false};
    quint64 nextRequest_ = 1000;
    QHash<quint64, std::shared_ptr<QPromise<Reply>>> pending_;

    QList<EngineTrack> tracks_;
    double duration_ = 0;
    std::optional<int> width_;
    std::optional<int> height_;
    QString subText_;
    QString secondarySubText_;
    double lastPosition_ = 0;
    bool paused_ = true;
    bool buffering_ = false;
    bool eof_ = false;
    // Seeks the engine has finished, counted so a wait never misses one.
    quint64 restarts_ = 0;
    // A file was handed to the engine and has not ended yet.
    bool fileOpen_ = false;
    // The engine announced the file's start and has not ended it yet.
    bool fileStarted_ = false;
    bool closing_ = false;
    // Engine properties set for the current file, undone before a next one.
    QSet<QByteArray> setForFile_;
};

std::unique_ptr<MediaEnginePlayer>
createMpvEnginePlayer(MpvEngineOptions options = defaultMpvEngineOptions());

} // namespace vindrel::playback

#pragma once
// A media-engine player whose state the test sets; it records what the
// adapter asks of it.
#include "playback/media_engine.h"
#include "support/gate.h"

#include <QCoroSignal>
#include <QPair>
#include <QStringList>
#include <memory>

namespace vindrel::test {

class FakeEngine final : public playback::MediaEnginePlayer {
  public:
    QList<playback::EngineTrack> trackList;
    double durationSeconds = 0;
    double positionSeconds = 0;
    std::optional<int> width;
    std::optional<int> height;
    QString primaryText;
    QString secondaryText;
    QList<QPair<QString, QString>> properties;
    QString openedUrl;
    catalog::HeaderMap openedHeaders;
    bool shutDown = false;
    // When set, shutting down waits for the gate, as a real engine takes its time.
    Gate* shutdownGate = nullptr;
    // When set, every setting waits for the gate before it is answered.
    Gate* propertyGate = nullptr;
    // Every setting's name and "open", kept where it outlives the engine.
    std::shared_ptr<QStringList> journal;

    QList<playback::EngineTrack> tracks() const override { return trackList; }
    double duration() const override { return durationSeconds; }
    std::optional<int> videoWidth() const override { return width; }
    std::optional<int> videoHeight() const override { return height; }
    QString subtitleText(bool secondary) const override {
        return secondary ? secondaryText : primaryText;
    }
    QCoro::Task<double> position() override { co_return positionSeconds; }
    QCoro::Task<void> setProperty(QString name, QString value) override {
        if (journal)
            journal->append(name);
        properties.append({name, value});
        // Nothing of the engine is touched once the answer has come: it may be gone.
        if (propertyGate)
            co_await qCoro(propertyGate, &Gate::opened);
    }
    QCoro::Task<void> open(QString url, catalog::HeaderMap headers) override {
        if (journal)
            journal->append(QStringLiteral("open"));
        openedUrl = url;
        openedHeaders = headers;
        co_return;
    }
    QCoro::Task<void> play() override { co_return; }
    QCoro::Task<void> pause() override { co_return; }
    QCoro::Task<void> seek(double seconds) override {
        positionSeconds = seconds;
        co_return;
    }
    QCoro::Task<void> shutdown() override {
        shutDown = true;
        if (shutdownGate)
            co_await qCoro(shutdownGate, &Gate::opened);
    }

    QString lastValueOf(const QString& name) const {
        for (auto it = properties.crbegin(); it != properties.crend(); ++it)
            if (it->first == name)
                return it->second;
        return {};
    }
    void setTracks(QList<playback::EngineTrack> tracks) {
        trackList = std::move(tracks);
        emit tracksChanged();
    }
    void setPosition(double seconds) {
        positionSeconds = seconds;
        emit positionChanged(seconds);
    }
    void setDuration(double seconds) {
        durationSeconds = seconds;
        emit durationChanged();
    }
};

inline playback::EngineTrack track(QString id, QString type, catalog::OptText language = {},
                                   catalog::OptText codec = {}) {
    playback::EngineTrack t;
    t.id = std::move(id);
    t.type = std::move(type);
    t.language = std::move(language);
    t.codec = std::move(codec);
    return t;
}

} // namespace vindrel::test

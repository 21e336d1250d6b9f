#pragma once
// A video platform whose opens follow a script: each open takes the next
// outcome ("ok", "timeout" = never initialises, "error:<text>"). Without a
// script every open succeeds with a 100 s duration.
#include "playback/video_platform.h"

#include <QMap>
#include <QStringList>

namespace vindrel::test {

class FakeVideoPlatform final : public playback::VideoPlatform {
  public:
    struct Player {
        QString url;
        catalog::HeaderMap headers;
        playback::PlayerEventListener listener;
        bool playing = false;
        bool disposed = false;
        qint64 positionMs = 0;
        qint64 durationMs = 100000;
        QList<qint64> seeks;
    };

    QStringList script;
    QList<Player> players;
    qint64 durationMs = 100000;
    // Tracks every player reports; the selection is recorded per platform.
    QList<playback::AudioTrack> audio;
    QList<playback::SubtitleTrack> subtitles;
    // The line each subtitle id shows.
    QMap<QString, QString> subtitleLines;
    std::optional<QString> selectedSubtitle;
    QStringList audioSelections;

    int createPlayer(QString url, catalog::HeaderMap headers) override {
        Player p;
        p.url = std::move(url);
        p.headers = std::move(headers);
        p.durationMs = durationMs;
        players.append(p);
        return int(players.size()) - 1;
    }
    QCoro::Task<void> open(int id) override {
        const QString outcome = script.isEmpty() ? QStringLiteral("ok") : script.takeFirst();
        Player& p = players[id];
        if (outcome == QLatin1String("ok")) {
            auto event = playback::PlayerEvent::of(playback::PlayerEvent::Kind::initialized);
            event.durationMs = p.durationMs;
            event.size = QSize(1280, 720);
            send(id, event);
        } else if (outcome.startsWith(QLatin1String("error:"))) {
            auto event = playback::PlayerEvent::of(playback::PlayerEvent::Kind::error);
            event.errorCode = QStringLiteral("VideoError");
            event.errorMessage = outcome.mid(6);
            send(id, event);
        }
        co_return;
    }
    void setEventListener(int id, playback::PlayerEventListener listener) override {
        players[id].listener = std::move(listener);
    }
    QObject* view(int) override { return nullptr; }
    QCoro::Task<void> play(int id) override {
        players[id].playing = true;
        send(id, playing(true));
        co_return;
    }
    QCoro::Task<void> pause(int id) override {
        players[id].playing = false;
        send(id, playing(false));
        co_return;
    }
    QCoro::Task<void> seekTo(int id, qint64 positionMs) override {
        players[id].seeks.append(positionMs);
        players[id].positionMs = positionMs;
        co_return;
    }
    QCoro::Task<qint64> position(int id) override { co_return players[id].positionMs; }
    QCoro::Task<void> setVolume(int, double) override { co_return; }
    QCoro::Task<void> setPlaybackSpeed(int, double) override { co_return; }
    QCoro::Task<void> setLooping(int, bool) override { co_return; }
    // A copy: QCoro moves from what co_return names.
    QCoro::Task<QList<playback::AudioTrack>> audioTracks(int) override {
        co_return QList<playback::AudioTrack>(audio);
    }
    QCoro::Task<void> selectAudioTrack(int, QString id) override {
        audioSelections << id;
        for (auto& track : audio)
            track.selected = track.id == id;
        co_return;
    }
    QList<playback::SubtitleTrack> subtitleTracks(int) override {
        QList<playback::SubtitleTrack> out = subtitles;
        for (auto& track : out)
            track.selected = selectedSubtitle == track.id;
        return out;
    }
    QCoro::Task<void> selectSubtitle(int, std::optional<QString> id) override {
        selectedSubtitle = id;
        co_return;
    }
    QString currentSubtitleText(int) override {
        return selectedSubtitle ? subtitleLines.value(*selectedSubtitle) : QString();
    }
    QCoro::Task<void> dispose(int id) override {
        players[id].disposed = true;
        players[id].listener = {};
        co_return;
    }

    // Sends an event to a live player, as the engine would.
    void send(int id, const playback::PlayerEvent& event) {
        if (id >= 0 && id < players.size() && players[id].listener) {
            auto listener = players[id].listener;
            listener(event);
        }
    }
    int last() const { return int(players.size()) - 1; }
    QStringList urls() const {
        QStringList out;
        for (const auto& p : players)
            out << p.url;
        return out;
    }
    int liveCount() const {
        int n = 0;
        for (const auto& p : players)
            n += p.disposed ? 0 : 1;
        return n;
    }

  private:
    static playback::PlayerEvent playing(bool on) {
        auto event = playback::PlayerEvent::of(playback::PlayerEvent::Kind::playingChanged);
        event.playing = on;
        return event;
    }
};

} // namespace vindrel::test

#pragma once
// A video platform whose opens follow a script: each open takes the next
// outcome ("ok", "timeout" = never initialises, "error:<text>"). Without a
// script every open succeeds with a 100 s duration. The steps named in
// `held` ("open", "seek", "position", "audioTracks", "selectAudio",
// "selectSubtitle", "play", "pause", "dispose") wait at the gate until the test lets them through.
#include "playback/video_platform.h"
#include "support/gate.h"

#include <QCoroSignal>
#include <QMap>
#include <QSet>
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
    // A duration of its own for a URL, which then tells its saves apart.
    QMap<QString, qint64> durationByUrl;
    // Tracks every player reports; the selection is recorded per platform.
    QList<playback::AudioTrack> audio;
    QList<playback::SubtitleTrack> subtitles;
    // The line each subtitle id shows.
    QMap<QString, QString> subtitleLines;
    std::optional<QString> selectedSubtitle;
    QStringList audioSelections;
    QSet<QString> held;
    Gate gate;
    // The held step reached last, and how many held steps have gone on since.
    QString waitingAt;
    int passed = 0;
    // The most players alive at one time.
    int mostAlive = 0;

    // Lets every held step go on, and holds nothing more.
    void releaseAll() {
        held.clear();
        gate.release();
    }

    int createPlayer(QString url, catalog::HeaderMap headers) override {
        Player p;
        p.url = std::move(url);
        p.headers = std::move(headers);
        p.durationMs = durationByUrl.value(p.url, durationMs);
        players.append(p);
        mostAlive = std::max(mostAlive, liveCount());
        return int(players.size()) - 1;
    }
    QCoro::Task<void> open(int id) override {
        co_await hold(QStringLiteral("open"));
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
        co_await hold(QStringLiteral("play"));
        players[id].playing = true;
        send(id, playing(true));
        co_return;
    }
    QCoro::Task<void> pause(int id) override {
        co_await hold(QStringLiteral("pause"));
        players[id].playing = false;
        send(id, playing(false));
        co_return;
    }
    QCoro::Task<void> seekTo(int id, qint64 positionMs) override {
        co_await hold(QStringLiteral("seek"));
        players[id].seeks.append(positionMs);
        players[id].positionMs = positionMs;
        co_return;
    }
    QCoro::Task<qint64> position(int id) override {
        co_await hold(QStringLiteral("position"));
        co_return players[id].positionMs;
    }
    QCoro::Task<void> setVolume(int, double) override { co_return; }
    QCoro::Task<void> setPlaybackSpeed(int, double) override { co_return; }
    QCoro::Task<void> setLooping(int, bool) override { co_return; }
    // A copy: QCoro moves from what co_return names.
    QCoro::Task<QList<playback::AudioTrack>> audioTracks(int) override {
        co_await hold(QStringLiteral("audioTracks"));
        co_return QList<playback::AudioTrack>(audio);
    }
    QCoro::Task<void> selectAudioTrack(int, QString id) override {
        co_await hold(QStringLiteral("selectAudio"));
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
    QCoro::Task<void> selectSubtitle(int player, std::optional<QString> id) override {
        co_await hold(QStringLiteral("selectSubtitle"));
        // As the engine: a player closed meanwhile refuses.
        if (players[player].disposed)
            throw std::runtime_error("the player is closed");
        selectedSubtitle = id;
        co_return;
    }
    QString currentSubtitleText(int) override {
        return selectedSubtitle ? subtitleLines.value(*selectedSubtitle) : QString();
    }
    QCoro::Task<void> dispose(int id) override {
        players[id].disposed = true;
        players[id].listener = {};
        co_await hold(QStringLiteral("dispose"));
    }

    // The player's position moves, and the player tells, as the engine does.
    void setPosition(int id, qint64 positionMs) {
        players[id].positionMs = positionMs;
        auto event = playback::PlayerEvent::of(playback::PlayerEvent::Kind::positionChanged);
        event.positionMs = positionMs;
        send(id, event);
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

    static playback::PlayerEvent errorEvent(const QString& text) {
        auto event = playback::PlayerEvent::of(playback::PlayerEvent::Kind::error);
        event.errorCode = QStringLiteral("VideoError");
        event.errorMessage = text;
        return event;
    }
    static playback::PlayerEvent completedEvent() {
        return playback::PlayerEvent::of(playback::PlayerEvent::Kind::completed);
    }

  private:
    QCoro::Task<void> hold(QString step) {
        if (!held.contains(step))
            co_return;
        waitingAt = step;
        co_await qCoro(&gate, &Gate::opened);
        ++passed;
    }

    static playback::PlayerEvent playing(bool on) {
        auto event = playback::PlayerEvent::of(playback::PlayerEvent::Kind::playingChanged);
        event.playing = on;
        return event;
    }
};

} // namespace vindrel::test

#pragma once
// Shared pieces of the playback tests: the real engine without audio, video
// or hardware decoding, and an event recorder for facade players.
#include "playback/mpv_engine_player.h"
#include "playback/video_platform_adapter.h"

#include <QList>

namespace vindrel::test {

inline void useQuietEngine(bool video = false) {
    auto& options = playback::defaultMpvEngineOptions();
    options.videoOutput = video;
    options.audioOutput = false;
    options.hwdec = QStringLiteral("no");
    playback::ensureMpvLogAnchor();
}

struct EventLog {
    QList<playback::PlayerEvent> events;
    playback::PlayerEventListener listener() {
        return [this](const playback::PlayerEvent& e) { events.append(e); };
    }
    bool has(playback::PlayerEvent::Kind kind) const { return find(kind) != nullptr; }
    const playback::PlayerEvent* find(playback::PlayerEvent::Kind kind) const {
        for (const auto& e : events)
            if (e.kind == kind)
                return &e;
        return nullptr;
    }
    // What the events have told of the duration and the size so far.
    qint64 durationMs() const {
        qint64 duration = 0;
        for (const auto& e : events)
            if (e.kind == playback::PlayerEvent::Kind::initialized ||
                e.kind == playback::PlayerEvent::Kind::durationChanged)
                duration = e.durationMs;
        return duration;
    }
    QSize size() const {
        QSize size;
        for (const auto& e : events)
            if (e.kind == playback::PlayerEvent::Kind::initialized ||
                e.kind == playback::PlayerEvent::Kind::videoSizeChanged)
                size = e.size;
        return size;
    }
};

} // namespace vindrel::test

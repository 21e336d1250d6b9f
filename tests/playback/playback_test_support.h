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
};

} // namespace vindrel::test

#pragma once
// The engine's track list as the adapter reads it.
#include "playback/media_engine.h"

#include <QList>

struct mpv_node;

namespace vindrel::playback {

// The tracks of an observed "track-list" node; none for anything else.
QList<EngineTrack> parseMpvTrackList(const mpv_node* list);

} // namespace vindrel::playback

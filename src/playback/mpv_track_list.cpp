/*
 * Turns the engine's node tree into a list of tracks, going through each entry's keys once. Values
 * pass through format checks before their union is read, and entries of an unexpected shape are
 * skipped without a report. Strings are copied, so the result does not depend on the node's
 * lifetime.
 */
#include "playback/mpv_track_list.h"

#include "playback/mpv_names.h"

#include <mpv/client.h>

namespace vindrel::playback {

namespace {

QString nodeText(const mpv_node& node) {
    return node.format == MPV_FORMAT_STRING ? QString::fromUtf8(node.u.string) : QString();
}

// Accepts both number formats, since only the matching union member may be read; a double is cut
// toward zero, so 2.9 gives 2.
std::optional<int> nodeInt(const mpv_node& node) {
    if (node.format == MPV_FORMAT_INT64)
        return int(node.u.int64);
    if (node.format == MPV_FORMAT_DOUBLE)
        return int(node.u.double_);
    return std::nullopt;
}

} // namespace

QList<EngineTrack> parseMpvTrackList(const mpv_node* list) {
    QList<EngineTrack> tracks;
    if (!list || list->format != MPV_FORMAT_NODE_ARRAY)
        return tracks;
    for (int i = 0; i < list->u.list->num; ++i) {
        const mpv_node& entry = list->u.list->values[i];
        // One odd entry does not end the list; the ones after it are still read.
        if (entry.format != MPV_FORMAT_NODE_MAP)
            continue;
        EngineTrack track;
        const mpv_node_list* map = entry.u.list;
        for (int k = 0; k < map->num; ++k) {
            const QLatin1String key(map->keys[k]);
            const mpv_node& value = map->values[k];
            // Empty text counts as absent: a title of "" becomes nullopt.
            auto text = [&]() -> catalog::OptText {
                const QString t = nodeText(value);
                return t.isEmpty() ? std::nullopt : std::optional(t);
            };
            // The numeric id is kept as text, 3 as "3"; a value that is not a number gives "0".
            // Keys not listed here are ignored, and a field whose key is missing keeps its
            // default.
            if (key == mpv::track::kId)
                track.id = QString::number(nodeInt(value).value_or(0));
            else if (key == mpv::track::kType)
                track.type = nodeText(value);
            else if (key == mpv::track::kTitle)
                track.title = text();
            else if (key == mpv::track::kLanguage)
                track.language = text();
            else if (key == mpv::track::kCodec)
                track.codec = text();
            else if (key == mpv::track::kWidth)
                track.width = nodeInt(value);
            else if (key == mpv::track::kHeight)
                track.height = nodeInt(value);
            else if (key == mpv::track::kBitrate)
                track.bitrate = nodeInt(value);
            else if (key == mpv::track::kSampleRate)
                track.sampleRate = nodeInt(value);
            else if (key == mpv::track::kChannelCount)
                track.channelCount = nodeInt(value);
            else if (key == mpv::track::kSelected)
                track.selected = value.format == MPV_FORMAT_FLAG && value.u.flag;
        }
        // Appended even when keys were missing, in the engine's order.
        tracks.append(track);
    }
    return tracks;
}

} // namespace vindrel::playback

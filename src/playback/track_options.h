#pragma once
// The options of the track dialog's two columns, and how they are built from
// the tracks: labels, numbers for repeated labels, unusable subtitle formats.
#include "playback/video_platform.h"
#include "shell/kit/row_list_model.h"

#include <optional>

namespace vindrel::playback {

struct TrackOption {
    // Empty for the subtitles' "Ninguno".
    QString id;
    QString label;
    bool selected = false;
    // Without an action the option is shown disabled.
    bool enabled = true;
    bool operator==(const TrackOption&) const = default;
};

QList<TrackOption> audioTrackOptions(const QList<AudioTrack>& tracks);
// "Ninguno" first, then one option per track.
QList<TrackOption> subtitleTrackOptions(const QList<SubtitleTrack>& tracks,
                                        const std::optional<QString>& selectedId);

// A column of the track dialog: roles optionId, label, selected, usable.
using TrackOptionListModel = shell::RowList<TrackOption>;
TrackOptionListModel trackOptionListModel();

} // namespace vindrel::playback

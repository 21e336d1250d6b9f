/*
 * Turns the tracks a player reports into the rows of the track dialog. Both builders first make a
 * label for each track, then number the labels that repeat, which needs the complete list, and
 * last emit one option per track. Labels and tracks are matched by index, so no step may drop or
 * reorder an entry.
 */
#include "playback/track_options.h"

#include "common/translation.h"
#include "playback/track_labels.h"

namespace vindrel::playback {

QList<TrackOption> audioTrackOptions(const QList<AudioTrack>& tracks) {
    QStringList labels;
    for (const AudioTrack& track : tracks)
        labels << trackLabel(translate(QStringLiteral("Audio")), track.label, track.language);
    labels = numberDuplicateLabels(labels);
    QList<TrackOption> out;
    for (int i = 0; i < tracks.size(); ++i)
        out << TrackOption{tracks[i].id, labels[i], tracks[i].selected, true};
    return out;
}

QList<TrackOption> subtitleTrackOptions(const QList<SubtitleTrack>& tracks,
                                        const std::optional<QString>& selectedId) {
    QList<TrackOption> out;
    out << TrackOption{QString(), translate(QStringLiteral("Ninguno")), !selectedId, true};
    QStringList labels;
    for (const SubtitleTrack& track : tracks)
        labels << trackLabel(translate(QStringLiteral("Subtítulos")), track.title, track.language,
                             track.forced);
    // Numbered before the reason is appended, so usable and unusable tracks count together: two
    // tracks labelled "Inglés" become "Inglés 1" and "Inglés 2 (formato gráfico)".
    labels = numberDuplicateLabels(labels);
    for (int i = 0; i < tracks.size(); ++i) {
        const SubtitleTrack& track = tracks[i];
        if (!track.supported || track.bitmap) {
            const QString why = track.bitmap ? translate(QStringLiteral("formato gráfico"))
                                             : translate(QStringLiteral("no compatible"));
            out << TrackOption{track.id, labels[i] + QStringLiteral(" (") + why + QLatin1Char(')'),
                               false, false};
            continue;
        }
        // With no selection the optional is empty and equals no id, which leaves "Ninguno" as the
        // one selected row.
        out << TrackOption{track.id, labels[i], selectedId == track.id, true};
    }
    return out;
}

TrackOptionListModel trackOptionListModel() {
    return TrackOptionListModel(
        std::vector<TrackOptionListModel::Role>{
            {"optionId", [](const TrackOption& o) -> QVariant { return o.id; }},
            {"label", [](const TrackOption& o) -> QVariant { return o.label; }},
            {"selected", [](const TrackOption& o) -> QVariant { return o.selected; }},
            {"usable", [](const TrackOption& o) -> QVariant { return o.enabled; }},
        },
        [](const TrackOption& o) { return o.id; });
}

} // namespace vindrel::playback

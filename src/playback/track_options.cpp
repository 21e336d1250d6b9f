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
        out << TrackOption{track.id, labels[i], selectedId == track.id, true};
    }
    return out;
}

void TrackOptionListModel::setRows(QList<TrackOption> rows) {
    bool sameIds = rows.size() == rows_.size();
    for (int i = 0; sameIds && i < rows.size(); ++i)
        sameIds = rows[i].id == rows_[i].id;
    if (!sameIds) {
        const bool countChanges = rows.size() != rows_.size();
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        if (countChanges)
            emit countChanged();
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i] == rows_[i])
            continue;
        rows_[i] = rows[i];
        emit dataChanged(index(i), index(i));
    }
}

int TrackOptionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant TrackOptionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const TrackOption& row = rows_.at(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case LabelRole:
        return row.label;
    case SelectedRole:
        return row.selected;
    case EnabledRole:
        return row.enabled;
    default:
        return {};
    }
}

QHash<int, QByteArray> TrackOptionListModel::roleNames() const {
    return {{IdRole, "optionId"},
            {LabelRole, "label"},
            {SelectedRole, "selected"},
            {EnabledRole, "usable"}};
}

} // namespace vindrel::playback

#pragma once
// The options of the track dialog's two columns, and how they are built from
// the tracks: labels, numbers for repeated labels, unusable subtitle formats.
#include "playback/video_platform.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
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

// Roles: optionId, label, selected, usable.
class TrackOptionListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the player screen fills it")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
  public:
    enum Role { IdRole = Qt::UserRole + 1, LabelRole, SelectedRole, EnabledRole };
    using QAbstractListModel::QAbstractListModel;

    // The same ids in the same order: only the changed rows report a change.
    void setRows(QList<TrackOption> rows);
    const QList<TrackOption>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  private:
    QList<TrackOption> rows_;
};

} // namespace vindrel::playback

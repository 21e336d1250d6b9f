#include "playback/channel_guide.h"

#include "playback/playback_time.h"

namespace vindrel::playback {

bool isNowProgram(const catalog::EpgProgram& program, const QDateTime& now) {
    if (!program.start && !program.end)
        return false;
    if (program.start && *program.start > now)
        return false;
    return !program.end || *program.end > now;
}

QList<catalog::EpgProgram> orderGuide(const QList<catalog::EpgProgram>& programs,
                                      const QDateTime& now) {
    QList<catalog::EpgProgram> current;
    QList<catalog::EpgProgram> ended;
    for (const auto& program : programs) {
        if (!program.end || *program.end >= now)
            current << program;
        else
            ended.prepend(program);
    }
    return current + ended;
}

void GuideListModel::setRows(QList<GuideRow> rows) {
    bool sameKeys = rows.size() == rows_.size();
    for (int i = 0; sameKeys && i < rows.size(); ++i)
        sameKeys = rows[i].program.start == rows_[i].program.start &&
                   rows[i].program.title == rows_[i].program.title;
    if (!sameKeys) {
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

int GuideListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant GuideListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const GuideRow& row = rows_.at(index.row());
    switch (role) {
    case TimeTextRole:
        return guideTimeText(row.program.start) + QStringLiteral(" - ") +
               guideTimeText(row.program.end);
    case TitleRole:
        return row.program.title;
    case IsNowRole:
        return row.isNow;
    case CatchUpRole:
        return row.catchUpAvailable;
    default:
        return {};
    }
}

QHash<int, QByteArray> GuideListModel::roleNames() const {
    return {{TimeTextRole, "timeText"},
            {TitleRole, "title"},
            {IsNowRole, "isNow"},
            {CatchUpRole, "catchUpAvailable"}};
}

} // namespace vindrel::playback

#pragma once
// The guide panel's rows: what is on and coming first, then what has ended,
// most recent first; the current programme is marked.
#include "catalog/core/records.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace vindrel::playback {

// Start (if known) not after now, end (if known) after now, one of them known.
bool isNowProgram(const catalog::EpgProgram& program, const QDateTime& now);
// Current and coming in their order, then the ended ones in reverse order.
QList<catalog::EpgProgram> orderGuide(const QList<catalog::EpgProgram>& programs,
                                      const QDateTime& now);

struct GuideRow {
    catalog::EpgProgram program;
    bool isNow = false;
    bool catchUpAvailable = false;
    bool operator==(const GuideRow&) const = default;
};

// Rows as roles: timeText, title, description, isNow, catchUpAvailable.
class GuideListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the player screen fills it")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
  public:
    enum Role { TimeTextRole = Qt::UserRole + 1, TitleRole, IsNowRole, CatchUpRole };
    using QAbstractListModel::QAbstractListModel;

    // Same programmes in the same order: only the changed rows report a change.
    void setRows(QList<GuideRow> rows);
    const QList<GuideRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  private:
    QList<GuideRow> rows_;
};

} // namespace vindrel::playback

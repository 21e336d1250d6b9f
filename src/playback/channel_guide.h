#pragma once
// The guide panel's rows: what is on and coming first, then what has ended,
// most recent first; the current programme is marked.
#include "catalog/core/records.h"
#include "shell/kit/row_list_model.h"

#include <QDateTime>
#include <QList>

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

// Names one programme across refreshes.
QString guideRowKey(const GuideRow& row);

// The guide panel's list: roles timeText, title, isNow, catchUpAvailable, programKey.
using GuideListModel = shell::RowList<GuideRow>;
GuideListModel guideListModel();

} // namespace vindrel::playback

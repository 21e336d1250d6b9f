/*
 * Orders programmes for the guide, tells which are on now and maps each row to the list's roles.
 * guideRowKey serves both as the programKey role and as the key function given to the model, so
 * the two agree.
 */
#include "playback/channel_guide.h"

#include "playback/playback_time.h"

namespace vindrel::playback {

bool isNowProgram(const catalog::EpgProgram& program, const QDateTime& now) {
    if (!program.start && !program.end)
        return false;
    // Start is inclusive and end exclusive: 20:00 to 21:00 is on at 20:00 but not at 21:00.
    if (program.start && *program.start > now)
        return false;
    return !program.end || *program.end > now;
}

QList<catalog::EpgProgram> orderGuide(const QList<catalog::EpgProgram>& programs,
                                      const QDateTime& now) {
    QList<catalog::EpgProgram> current;
    QList<catalog::EpgProgram> ended;
    for (const auto& program : programs) {
        // A programme ending exactly now stays in the first group, although isNowProgram no longer
        // counts it as on. Prepending turns ended ones at 18:00, 19:00 into 19:00, 18:00.
        if (!program.end || *program.end >= now)
            current << program;
        else
            ended.prepend(program);
    }
    return current + ended;
}

// Without times, the title News gives -1|-1|News.
QString guideRowKey(const GuideRow& row) {
    // A channel has one programme per start; the end and title only break ties
    // of programmes without one.
    return QString::number(row.program.start ? row.program.start->toMSecsSinceEpoch() : -1) + u'|' +
           QString::number(row.program.end ? row.program.end->toMSecsSinceEpoch() : -1) + u'|' +
           row.program.title;
}

GuideListModel guideListModel() {
    return GuideListModel(
        std::vector<GuideListModel::Role>{
            {"timeText",
             [](const GuideRow& r) -> QVariant {
                 return guideTimeText(r.program.start) + QStringLiteral(" - ") +
                        guideTimeText(r.program.end);
             }},
            {"title", [](const GuideRow& r) -> QVariant { return r.program.title; }},
            {"isNow", [](const GuideRow& r) -> QVariant { return r.isNow; }},
            {"catchUpAvailable", [](const GuideRow& r) -> QVariant { return r.catchUpAvailable; }},
            {"programKey", [](const GuideRow& r) -> QVariant { return guideRowKey(r); }},
        },
        guideRowKey);
}

} // namespace vindrel::playback

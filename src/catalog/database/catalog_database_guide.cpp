// Reading the epg_programs table: what is on now and a channel's guide.
#include "catalog/database/catalog_database.h"
#include "catalog/database/catalog_database_rows.h"
#include "catalog/database/catalog_database_statements.h"

#include <QHash>

namespace vindrel::catalog {

using namespace std::chrono;
using rows::bindText;

// Gives one or two keys, the item's own id first. A tvg_id equal to the id is left out so that no
// key is looked up twice for the same item.
QStringList epgKeys(const CatalogItem& item) {
    QStringList keys{item.id};
    if (item.tvg_id && !item.tvg_id->isEmpty() && *item.tvg_id != item.id)
        keys << *item.tvg_id;
    return keys;
}

// Keeps up to 24 programs before the current one and up to 56 from it on. The list must be sorted
// by start. With 200 programs and the current one at index 100, the result is 76 to 155; at index
// 10 it is 0 to 65.
QList<EpgProgram> trimGuideWindow(const QList<EpgProgram>& programs, const QDateTime& now) {
    // Stays at the size when every program has ended, so the result is then the last 24 programs.
    qsizetype current = programs.size();
    for (qsizetype i = 0; i < programs.size(); ++i) {
        // A program without an end counts as still running.
        if (!programs[i].end || *programs[i].end > now) {
            current = i;
            break;
        }
    }
    const qsizetype from = std::max<qsizetype>(0, current - 24);
    const qsizetype to = std::min<qsizetype>(programs.size(), current + 56);
    return programs.mid(from, to - from);
}

// The result is keyed by item id; an item without a fresh program on now is simply absent.
QFuture<QMap<QString, EpgProgram>>
CatalogDatabase::loadNowRows(QList<CatalogItem> items, std::chrono::milliseconds staleness) {
    const qint64 nowMs = clock_->nowMs();
    return runConnection([items = std::move(items), nowMs,
                          staleness](CatalogConnection& connection) {
        connection.requireDatabase();
        const qint64 freshSince = nowMs - staleness.count();
        QStringList keys; // first-seen order
        // Several items can share a key, for instance the same tvg_id, so a single guide row may
        // have to serve all of them.
        QHash<QString, QStringList> itemsOfKey;
        for (const auto& item : items) {
            for (const QString& key : epgKeys(item)) {
                auto it = itemsOfKey.find(key);
                if (it == itemsOfKey.end()) {
                    keys << key;
                    it = itemsOfKey.insert(key, {});
                }
                it->append(item.id);
            }
        }
        QMap<QString, EpgProgram> now;
        // The keys are split into groups to bound the number of parameters in one statement; the
        // last group may be shorter.
        for (qsizetype from = 0; from < keys.size(); from += kGuideKeysPerStatement) {
            const auto group = keys.mid(from, kGuideKeysPerStatement);
            // A program counts from its start up to, but not including, its end, so at a change of
            // programs just the new one is on. A missing start or end leaves that side open.
            auto st = connection.statement("SELECT " VINDREL_EPG_COLUMNS
                                           " FROM epg_programs WHERE stream_id IN (" +
                                           placeholders(group.size()) +
                                           ") AND (start_at IS NULL OR start_at <= ?) "
                                           "AND (end_at IS NULL OR end_at > ?) AND saved_at >= ? "
                                           "ORDER BY saved_at DESC");
            int index = 1;
            for (const QString& key : group)
                bindText(*st, index++, key);
            // The placeholders have no numbers, so the same time is bound twice, once for the
            // start and once for the end.
            st->bind(index++, int64_t(nowMs));
            st->bind(index++, int64_t(nowMs));
            st->bind(index++, int64_t(freshSince));
            while (st->executeStep()) {
                const EpgProgram program = rows::epgProgramFromRow(*st);
                // The most recently saved row wins within a group, an earlier group over a later
                // one.
                for (const QString& itemId : itemsOfKey.value(program.stream_id))
                    if (!now.contains(itemId))
                        now.insert(itemId, program);
            }
        }
        return now;
    });
}

QFuture<QList<EpgProgram>> CatalogDatabase::loadChannelGuide(const CatalogItem& item, int days,
                                                             std::chrono::milliseconds staleness) {
    // Read once, so the window, the freshness limit and the later trimming all refer to the same
    // moment.
    const QDateTime now = clock_->now();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    // The days reach back from now and are held between 1 and 14, so 0 acts as 1 and 30 as 14.
    // With 3 days the window runs from 72 hours ago to 48 hours ahead.
    const qint64 windowStart = nowMs - std::clamp(days, 1, 14) * milliseconds(hours(24)).count();
    const qint64 windowEnd = nowMs + milliseconds(hours(48)).count();
    const qint64 freshSince = nowMs - staleness.count();
    return runConnection([keys = epgKeys(item), now, windowStart, windowEnd,
                          freshSince](CatalogConnection& connection) {
        // A row without a start fails the comparison and is left out, unlike in loadNowRows. The
        // sorting by start is what trimGuideWindow relies on to find the current program.
        auto st = connection.statement(
            "SELECT " VINDREL_EPG_COLUMNS " FROM epg_programs WHERE stream_id IN (" +
            placeholders(keys.size()) +
            ") AND start_at >= ? AND start_at < ? AND saved_at >= ? ORDER BY start_at");
        int index = 1;
        for (const QString& key : keys)
            bindText(*st, index++, key);
        st->bind(index++, int64_t(windowStart));
        st->bind(index++, int64_t(windowEnd));
        st->bind(index++, int64_t(freshSince));
        QList<EpgProgram> programs;
        while (st->executeStep())
            programs << rows::epgProgramFromRow(*st);
        return trimGuideWindow(programs, now);
    });
}

} // namespace vindrel::catalog

#pragma once
// The common playlist entry, an "#EXTINF" line and its URL line, read straight from
// their UTF-8 bytes into a staging row: no text of the entry is decoded, re-encoded or
// parsed as a QUrl. Only entries whose every rule can be decided on the bytes take this
// way (plain attributes, a title, an ASCII URL that stays exactly as written once
// normalised); the rest are left to the parser, which produces the same row.
#include "catalog/core/records.h"
#include "catalog/database/staging_rows.h"
#include "catalog/m3u/m3u_parser.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <optional>
#include <string>

namespace vindrel::catalog {

class M3uFastEntries {
  public:
    // Where a taken entry went: its type, its group and its category (valid until the
    // next take).
    struct Taken {
        ContentType type = ContentType::live;
        const QString* group = nullptr;
        const QString* categoryId = nullptr;
        bool firstOfItsCategory = true; // among the entries of its type taken so far
    };

    M3uFastEntries() = default;
    explicit M3uFastEntries(StagingRows& rows) { setRows(rows); }
    M3uFastEntries(const M3uFastEntries&) = delete;
    M3uFastEntries& operator=(const M3uFastEntries&) = delete;

    // Adds the row of the entry made by `extinf` followed by `url` (raw lines, as the
    // splitter hands them over) when nothing pends before them and the header sets no
    // attribute an entry reads. None when the entry needs the parser.
    std::optional<Taken> take(QByteArrayView extinf, QByteArrayView url);

    // Rows for the entries taken from now on; firstOfItsCategory starts afresh. What is
    // learnt of groups is kept (up to a bound), so a thread can reuse one of these for
    // slice after slice.
    void setRows(StagingRows& rows);

    // Whether the header sets none of the attributes an entry reads.
    static bool headerAllows(const M3uAttributes& header);

  private:
    struct Group {
        QString name;
        QString categoryId;
        QByteArray categoryIdUtf8;
        quint64 idHash = 0; // FNV-1a state after the group's bytes and "\n"
        bool seriesWord = false;
        bool vodWord = false;
        unsigned takenTypes = 0; // bit per content type of the entries taken so far
        quint64 takenRound = 0;  // the rows takenTypes is about
    };
    Group& group(QByteArrayView bytes);

    StagingRows* rows_ = nullptr;
    quint64 round_ = 0;
    QHash<QByteArray, Group> groups_;
    std::string nameNorm_;
};

} // namespace vindrel::catalog

#pragma once
// Whether a past programme of a live channel can be replayed, and the replay URLs of
// playlist channels built from their catch-up attributes. The current time is passed in.
#include "catalog/core/records.h"
#include "catalog/sources/playback_sources.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

namespace vindrel::catalog {

// Catch-up modes a playlist channel may name (trimmed, lower-cased, compared exactly).
const QStringList& catchupModes();

// Over, with valid times, flagged by the provider and inside the channel's day limit.
bool canCatchup(ProviderKind provider, const CatalogItem& item, const EpgProgram& programme,
                const QDateTime& now);

// Time texts of replay URLs, all in UTC.
qint64 unixSeconds(const QDateTime& time);
QString timeshiftTimeText(const QDateTime& time); // 2024-03-05:20-00
QString isoUtcText(const QDateTime& time);        // 2024-03-05T20:00:00.000Z

// The replay URL of a playlist channel for a programme: by its catch-up mode and
// template. UserFacingError for missing data or a mode or stream it cannot serve.
// The result has already passed the player's scheme check.
QUrl m3uCatchupUrl(const CatalogItem& item, const EpgProgram& programme, const QDateTime& now);

// .../live/<user>/<password>/<file> -> .../timeshift/<user>/<password>/<minutes>/<time>/<file>
QUrl xtreamStyleCatchupUrl(const QUrl& streamUrl, const QDateTime& start, const QDateTime& end);

// Last path segment replaced by archive-<start>-<seconds><extension>.
QUrl flussonicArchiveUrl(const QUrl& streamUrl, const QDateTime& start, const QDateTime& end);

// Fills the time placeholders of a catch-up template, then appends it to the stream URL
// as query parameters (append) or resolves it against the stream URL as a reference.
QUrl expandCatchupTemplate(const QString& catchupTemplate, const QUrl& streamUrl,
                           const QDateTime& start, const QDateTime& end, const QDateTime& now,
                           bool append);

} // namespace vindrel::catalog

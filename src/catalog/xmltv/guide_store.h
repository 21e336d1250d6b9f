#pragma once
// The guide's rows in the provider's catalog file (table epg_programs), written and
// purged through the database thread.
#include "catalog/core/records.h"
#include "catalog/database/catalog_database.h"
#include "catalog/xmltv/xmltv_parser.h"
#include "common/clock.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <atomic>
#include <memory>

namespace vindrel::catalog {

// The deepest catch-up of the live channels, in days: a catch-up mode that is set (and
// not "none", "off", "disabled" or "0") counts its days or 7; otherwise the days given or
// 0. 0 when there is no live channel.
QFuture<int> maxCatchupDays(CatalogDatabase& database);

// One transaction of insert-or-replace rows keyed by (stream_id, start_at); saved_at is the
// clock's time when the call is made. Nothing happens for an empty list.
QFuture<void> storeEpgPrograms(CatalogDatabase& database, QList<EpgProgram> programs,
                               const Clock& clock = Clock::system());

// Stores queued one behind another without waiting for each: once one of them fails,
// those queued after it store nothing, as if they had never been asked for.
struct GuideStoreChain {
    std::atomic<bool> broken{false};
};
QFuture<void> storeEpgPrograms(CatalogDatabase& database, QList<EpgProgram> programs,
                               const Clock& clock, std::shared_ptr<GuideStoreChain> chain);

// A guide import is gathered before it is stored: its slices go into a table of a private
// temporary database of the connection (in the temporary folder, not the catalog file),
// and only a whole guide replaces the stored one, in one transaction; a guide that fails
// part-way leaves the stored rows as they were.
//   begin: an empty gathering table;
//   gather: one slice (the chain as for storeEpgPrograms), of programmes the window keeps;
//   commit: in one transaction, the window's purge runs and the gathered rows
//           insert-or-replace the stored ones in their order; then the gathering goes;
//   discard: the gathering goes (nothing happens when there is none).
QFuture<void> beginGuideGathering(CatalogDatabase& database);
QFuture<void> gatherEpgPrograms(CatalogDatabase& database, QList<EpgProgram> programs,
                                const Clock& clock, std::shared_ptr<GuideStoreChain> chain);
QFuture<void> commitGatheredGuide(CatalogDatabase& database, const GuideWindow& window);
QFuture<void> discardGatheredGuide(CatalogDatabase& database);

// Deletes exactly the rows the window would not keep (no start, starting at or after its
// end, or ending at or before its start), so the rows an import has just stored survive it.
QFuture<void> purgeEpg(CatalogDatabase& database, const GuideWindow& window);

// Every key the catalog looks guide rows up under: item ids and non-empty tvg ids.
QFuture<QSet<QString>> guideChannelKeys(CatalogDatabase& database);

} // namespace vindrel::catalog

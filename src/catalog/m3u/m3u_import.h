#pragma once
// Import of an M3U playlist into the provider's catalog file: the playlist is parsed
// on a worker and handed over in pieces, written into the staging tables in batches
// of 500 per content type while it downloads, and promoted once it has arrived whole.
// A failure at any point leaves the browsing tables as they were.
#include "catalog/core/import_hooks.h"
#include "catalog/core/provider_config.h"
#include "catalog/database/catalog_database.h"
#include "common/worker_pool.h"

#include <QCoroTask>

namespace vindrel::catalog {

// Entries per staging write of one content type.
inline constexpr qsizetype kStagingBatchItems = 500;

struct M3uImportResult {
    qsizetype entries = 0;
    // The guide to import next: the playlist header's, else the configuration's (also
    // stored as "epg_url"). None or blank: no guide step.
    std::optional<QString> guideUrl;
};

// Clears the staging of every type, reports "Descargando la lista M3U" (0.1), stores the
// entries as they arrive (reporting "Lista M3U: {count} elementos" at each full batch),
// promotes the staging tables and writes the guide URL. The guide step and the final
// "Lista M3U preparada" message are the caller's (m3uReadyProgress).
QCoro::Task<M3uImportResult> importM3uPlaylist(CatalogDatabase& database, M3uConfig config,
                                               ImportProgress progress = {},
                                               ProviderStillActive expectActiveSource = {},
                                               WorkerPool& pool = WorkerPool::shared());

// "Lista M3U preparada ({count} elementos)" with fraction 0.95.
CatalogProgress m3uReadyProgress(qsizetype entries);

} // namespace vindrel::catalog

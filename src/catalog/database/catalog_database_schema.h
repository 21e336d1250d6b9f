#pragma once
// Details shared by the schema steps, the staging promotion and the queries.
#include <SQLiteCpp/Database.h>

#include <string>
#include <vector>

namespace vindrel::catalog {

struct IndexDefinition {
    std::string name;
    std::string create;
};

// Every index of `streams` besides its key, with the statement that creates it.
const std::vector<IndexDefinition>& streamsSecondaryIndexes();

// The unique (content_type, id) index that keys `streams` once a promotion has swapped
// the twins (files made before keep the table's own primary key until then).
inline constexpr const char* kStreamsKeyIndex = "idx_streams_key";

// A new, empty `streams_staging` without key, with the columns of `streams` in their
// order, types, NOT NULL and defaults (so the twins keep matching in files whose
// columns were added by upgrades, or by later releases).
void createStagingLikeStreams(SQLite::Database& db);

class CatalogConnection;

// Learns the totals and page positions of the unfiltered pages of every type, so the
// first pages after a promotion need no walk (database thread only).
void warmBrowsing(CatalogConnection& connection);

// Reads the next slice of the search names of the first type that still lacks some (see
// CatalogConnection::SearchNames); false once every type has them (database thread only).
bool buildSearchNamesSlice(CatalogConnection& connection);

} // namespace vindrel::catalog

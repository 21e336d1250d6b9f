#pragma once
// Details shared by the schema steps, the staging promotion and the queries.
#include <string>
#include <vector>

namespace vindrel::catalog {

struct IndexDefinition {
    std::string name;
    std::string create;
};

// Every index of `streams` besides its primary key, with the statement that creates it.
const std::vector<IndexDefinition>& streamsSecondaryIndexes();

class CatalogConnection;

// Learns the totals and page positions of the unfiltered pages of every type, so the
// first pages after a promotion need no walk (database thread only).
void warmBrowsing(CatalogConnection& connection);

} // namespace vindrel::catalog

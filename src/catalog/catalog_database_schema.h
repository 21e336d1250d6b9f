#pragma once
// Schema details shared by the schema steps and the staging promotion.
#include <string>
#include <vector>

namespace vindrel::catalog {

struct IndexDefinition {
    std::string name;
    std::string create;
};

// Every index of `streams` besides its primary key, with the statement that creates it.
const std::vector<IndexDefinition>& streamsSecondaryIndexes();

} // namespace vindrel::catalog

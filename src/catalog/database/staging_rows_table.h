#pragma once
// A batch of prepared staging rows seen by SQL as a read-only table, so that one
// INSERT ... SELECT moves the whole batch into the keyed staging table without first
// copying it into a table of SQLite's own. Database thread only.
#include "catalog/database/staging_rows.h"

#include <SQLiteCpp/Database.h>

#include <string>

namespace vindrel::catalog {

// "live", "vod" or "series" as stored, kept for the length of the program.
const std::string& storedTypeText(ContentType type);

// The table `temp.incoming_rows` on this connection (created when missing), with the
// staged columns of an entry (streamsStagedColumns()); rowid is the position in the batch, from 1.
void ensureIncomingRowsTable(SQLite::Database& db);

// While alive, `temp.incoming_rows` shows these rows; before and after, no rows.
class IncomingRowsScope {
  public:
    explicit IncomingRowsScope(const StagingRows& rows);
    ~IncomingRowsScope();
    IncomingRowsScope(const IncomingRowsScope&) = delete;
    IncomingRowsScope& operator=(const IncomingRowsScope&) = delete;
};

} // namespace vindrel::catalog

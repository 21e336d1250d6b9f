/*
 * Implements a SQLite virtual table over a StagingRows batch held in memory. IncomingRowsScope
 * publishes the batch through a thread-local pointer; a cursor picks it up when a scan starts,
 * then walks it by index, passing over oversized entries. Values are handed to SQLite without
 * copying, so the batch must stay alive and unchanged while a statement reads it. The table must
 * exist on the connection before a statement names it, and the scope must be open before that
 * statement's first step.
 */
#include "catalog/database/staging_rows_table.h"
#include "catalog/database/streams_columns.h"

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <array>
#include <string>

namespace vindrel::catalog {

namespace {

// The batch the table shows; set by IncomingRowsScope on the database thread, which is
// the only thread that runs this connection's statements.
thread_local const StagingRows* tIncomingRows = nullptr;

// The staged columns in list order (kStagedColumns).
const std::string& declaration() {
    // Columns are declared by name alone, in the order that column() maps back through
    // kStagedColumns.
    static const std::string text = "CREATE TABLE x(" + streamsStagedColumns() + ")";
    return text;
}

struct Cursor {
    sqlite3_vtab_cursor base; // first, as SQLite expects
    const StagingRows* rows = nullptr;
    std::size_t index = 0;
};

// Entries past their bounds never reach the file (the import counts them).
void skipOversized(Cursor& c) {
    while (c.rows && c.index < c.rows->items().size() && c.rows->items()[c.index].oversized)
        ++c.index;
}

// Serves as both xCreate and xConnect, since the table has no storage of its own to set up. SQLite
// owns the new object until it calls disconnect.
int connect(sqlite3* db, void*, int, const char* const*, sqlite3_vtab** table, char**) {
    const int rc = sqlite3_declare_vtab(db, declaration().c_str());
    if (rc != SQLITE_OK)
        return rc;
    *table = new sqlite3_vtab{};
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* table) {
    delete table;
    return SQLITE_OK;
}

int bestIndex(sqlite3_vtab*, sqlite3_index_info* info) {
    // One plan: every row, in rowid order.
    info->estimatedCost = 1e6;
    // Rows come out by rising index, so an ascending sort on rowid alone (column -1) is already
    // met and SQLite can skip its sorter. Constraints are not claimed, so SQLite tests them
    // itself.
    if (info->nOrderBy == 1 && info->aOrderBy[0].iColumn == -1 && !info->aOrderBy[0].desc)
        info->orderByConsumed = 1;
    return SQLITE_OK;
}

int openCursor(sqlite3_vtab*, sqlite3_vtab_cursor** cursor) {
    *cursor = &(new Cursor{})->base;
    return SQLITE_OK;
}

int closeCursor(sqlite3_vtab_cursor* cursor) {
    delete reinterpret_cast<Cursor*>(cursor);
    return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
    auto* c = reinterpret_cast<Cursor*>(cursor);
    // The cursor keeps its own pointer from here on, so closing the scope during a scan does not
    // stop that scan. Each new scan reads the pointer again.
    c->rows = tIncomingRows;
    c->index = 0;
    skipOversized(*c);
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* cursor) {
    auto* c = reinterpret_cast<Cursor*>(cursor);
    ++c->index;
    skipOversized(*c);
    return SQLITE_OK;
}

// With no scope open the rows pointer is null and the scan ends at once. This also keeps column()
// from dereferencing it, as SQLite asks for columns only while not at the end.
int eof(sqlite3_vtab_cursor* cursor) {
    const auto* c = reinterpret_cast<Cursor*>(cursor);
    return !c->rows || c->index >= c->rows->items().size();
}

void resultText(sqlite3_context* context, const StagingRows& rows, const StagingRows::Span& span) {
    if (span.length < 0) {
        sqlite3_result_null(context);
        return;
    }
    // A zero-length span still yields a non-null pointer into the buffer, so SQLite receives an
    // empty text and not NULL.
    const std::string_view text = rows.text(span);
    // The rows outlive the statement that reads them.
    sqlite3_result_text(context, text.data(), int(text.size()), SQLITE_STATIC);
}

void resultNumber(sqlite3_context* context, std::int64_t value) {
    if (value == StagingRows::kNullNumber)
        sqlite3_result_null(context);
    else
        sqlite3_result_int64(context, sqlite3_int64(value));
}

int column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int i) {
    const auto* c = reinterpret_cast<Cursor*>(cursor);
    const StagingRows& rows = *c->rows;
    const StagingRows::Item& item = rows.items()[c->index];
    // Two steps lead from the SQL column to the value: column 18 is list entry 18, catchup_days,
    // whose slot is 2, so numbers[2] is returned.
    const std::size_t index = kStagedColumns[std::size_t(i)];
    const auto slot = std::size_t(kStagedSlots[index]);
    switch (stagedAs(kStreamsColumns[index].field)) {
    case StagedAs::type: {
        const std::string& type = storedTypeText(item.type);
        sqlite3_result_text(context, type.data(), int(type.size()), SQLITE_STATIC);
        break;
    }
    case StagedAs::text:
        resultText(context, rows, item.texts[slot]);
        break;
    case StagedAs::number:
        resultNumber(context, item.numbers[slot]);
        break;
    case StagedAs::none: // not among the staged columns
        break;
    }
    return SQLITE_OK;
}

// Skipped entries still use up their number: if the second of three is oversized, the rowids are 1
// and 3.
int rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* id) {
    *id = sqlite3_int64(reinterpret_cast<Cursor*>(cursor)->index) + 1;
    return SQLITE_OK;
}

const sqlite3_module kModule = {
    0,           // iVersion
    connect,     // xCreate
    connect,     // xConnect
    bestIndex,   // xBestIndex
    disconnect,  // xDisconnect
    disconnect,  // xDestroy
    openCursor,  // xOpen
    closeCursor, // xClose
    filter,      // xFilter
    next,        // xNext
    eof,         // xEof
    column,      // xColumn
    rowid,       // xRowid
    nullptr,     // xUpdate: read-only
    nullptr,     // xBegin
    nullptr,     // xSync
    nullptr,     // xCommit
    nullptr,     // xRollback
    nullptr,     // xFindFunction
    nullptr,     // xRename
    nullptr,     // xSavepoint
    nullptr,     // xRelease
    nullptr,     // xRollbackTo
    nullptr,     // xShadowName
};

} // namespace

// Indexed by the enum's value, so the array must follow its order; a value past the third throws
// std::out_of_range. The static strings let column() pass them as SQLITE_STATIC.
const std::string& storedTypeText(ContentType type) {
    static const std::array<std::string, 3> texts{
        contentTypeText(ContentType::live).toStdString(),
        contentTypeText(ContentType::vod).toStdString(),
        contentTypeText(ContentType::series).toStdString()};
    return texts.at(std::size_t(type));
}

void ensureIncomingRowsTable(SQLite::Database& db) {
    sqlite3* handle = db.getHandle();
    // Temp tables belong to one connection, so this check is per connection. The module must be
    // registered before the CREATE that names it.
    SQLite::Statement exists(db, "SELECT 1 FROM temp.sqlite_master WHERE name = 'incoming_rows'");
    if (exists.executeStep())
        return;
    const int rc =
        sqlite3_create_module_v2(handle, "vindrel_incoming_rows", &kModule, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw SQLite::Exception(handle, rc);
    db.exec("CREATE VIRTUAL TABLE temp.incoming_rows USING vindrel_incoming_rows");
}

IncomingRowsScope::IncomingRowsScope(const StagingRows& rows) {
    tIncomingRows = &rows;
}

// Resets to null, not to an earlier batch, so scopes on one thread must not nest.
IncomingRowsScope::~IncomingRowsScope() {
    tIncomingRows = nullptr;
}

} // namespace vindrel::catalog

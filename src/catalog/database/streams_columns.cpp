/*
 * Builds the SQL column lists from kStreamsColumns, so that their order and names follow that one
 * table. The lists returned by reference are built on first use and kept, which is sound because
 * the table is a compile-time constant.
 */
#include "catalog/database/streams_columns.h"

namespace vindrel::catalog {

namespace {

// The folded name is staged but not read back, so itemColumns() has one column fewer than
// streamsStagedColumns(): 18 against 19.
bool isRead(const StreamsColumn& column) {
    return !std::holds_alternative<FoldedName>(column.field) &&
           !std::holds_alternative<ListPosition>(column.field);
}

// The separator goes in once text is non-empty, so write must append something for each kept
// column.
template <typename Keep, typename Write> std::string joined(Keep keep, Write write) {
    std::string text;
    for (const StreamsColumn& column : kStreamsColumns) {
        if (!keep(column))
            continue;
        if (!text.empty())
            text += ", ";
        write(text, column);
    }
    return text;
}

} // namespace

std::string streamsColumnDefinitions() {
    std::string text = "\n";
    for (std::size_t i = 0; i < kStreamsColumns.size(); ++i) {
        text +=
            std::string("    ") + kStreamsColumns[i].name + " " + kStreamsColumns[i].declaration;
        // No comma after the last column, which SQLite would reject.
        text += i + 1 < kStreamsColumns.size() ? ",\n" : "\n";
    }
    return text;
}

const std::string& streamsStagedColumns() {
    static const std::string text =
        joined([](const StreamsColumn& column) { return stagedAs(column.field) != StagedAs::none; },
               [](std::string& out, const StreamsColumn& column) { out += column.name; });
    return text;
}

const std::string& itemColumns() {
    static const std::string text =
        joined(isRead, [](std::string& out, const StreamsColumn& column) { out += column.name; });
    return text;
}

const std::string& itemColumnsOfS() {
    static const std::string text =
        joined(isRead, [](std::string& out, const StreamsColumn& column) {
            out += std::string("s.") + column.name + " AS " + column.name;
        });
    return text;
}

} // namespace vindrel::catalog

#pragma once
// The columns of the `streams` table, once: the schema, the staging rows, the statements
// that move them and the row reader are all made from this list. A new column of an
// entry is one row here and its field in CatalogItem.
#include "catalog/core/records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace vindrel::catalog {

// The folded search name: staged as a text made from the entry's name, never read back.
struct FoldedName {};
// The entry's position in its list: made from the staging rowid, neither staged nor read.
struct ListPosition {};

// Where a column's value comes from and goes to. Texts are staged as texts (QString and
// OptText fields), flags and numbers as numbers (bool and std::optional<int> fields).
using StreamsField =
    std::variant<ContentType CatalogItem::*, QString CatalogItem::*, OptText CatalogItem::*,
                 bool CatalogItem::*, std::optional<int> CatalogItem::*, FoldedName, ListPosition>;

struct StreamsColumn {
    const char* name;
    // As the schema declares it: type, NOT NULL and default.
    const char* declaration;
    StreamsField field;
};

// In the order of the files this release writes (a file upgraded from an older release
// may hold them in another order; statements always name them).
inline constexpr std::array kStreamsColumns{
    StreamsColumn{"content_type", "TEXT NOT NULL", &CatalogItem::content_type},
    StreamsColumn{"id", "TEXT NOT NULL", &CatalogItem::id},
    StreamsColumn{"name", "TEXT NOT NULL", &CatalogItem::name},
    StreamsColumn{"name_norm", "TEXT NOT NULL", FoldedName{}},
    StreamsColumn{"icon", "TEXT", &CatalogItem::icon},
    StreamsColumn{"category_id", "TEXT", &CatalogItem::category_id},
    StreamsColumn{"description", "TEXT", &CatalogItem::description},
    StreamsColumn{"rating", "TEXT", &CatalogItem::rating},
    StreamsColumn{"runtime", "TEXT", &CatalogItem::runtime},
    StreamsColumn{"extension", "TEXT", &CatalogItem::extension},
    StreamsColumn{"direct_source", "TEXT", &CatalogItem::direct_source},
    StreamsColumn{"tvg_id", "TEXT", &CatalogItem::tvg_id},
    StreamsColumn{"user_agent", "TEXT", &CatalogItem::user_agent},
    StreamsColumn{"referrer", "TEXT", &CatalogItem::referrer},
    StreamsColumn{"archive_enabled", "INTEGER NOT NULL DEFAULT 0", &CatalogItem::archive_enabled},
    StreamsColumn{"archive_duration_days", "INTEGER", &CatalogItem::archive_duration_days},
    StreamsColumn{"catchup_mode", "TEXT", &CatalogItem::catchup_mode},
    StreamsColumn{"catchup_source", "TEXT", &CatalogItem::catchup_source},
    StreamsColumn{"catchup_days", "INTEGER", &CatalogItem::catchup_days},
    StreamsColumn{"sort_order", "INTEGER NOT NULL DEFAULT 0", ListPosition{}},
};

enum class StagedAs { type, text, number, none };

constexpr StagedAs stagedAs(const StreamsField& field) {
    using std::holds_alternative;
    if (holds_alternative<ContentType CatalogItem::*>(field))
        return StagedAs::type;
    if (holds_alternative<QString CatalogItem::*>(field) ||
        holds_alternative<OptText CatalogItem::*>(field) || holds_alternative<FoldedName>(field))
        return StagedAs::text;
    if (holds_alternative<bool CatalogItem::*>(field) ||
        holds_alternative<std::optional<int> CatalogItem::*>(field))
        return StagedAs::number;
    return StagedAs::none;
}

constexpr bool isFlag(const StreamsField& field) {
    return std::holds_alternative<bool CatalogItem::*>(field);
}

// The column's place among the staged texts or numbers of a row, in list order.
constexpr int stagedSlot(std::size_t column) {
    int slot = 0;
    for (std::size_t i = 0; i < column; ++i)
        if (stagedAs(kStreamsColumns[i].field) == stagedAs(kStreamsColumns[column].field))
            ++slot;
    return slot;
}

inline constexpr auto kStagedSlots = [] {
    std::array<int, kStreamsColumns.size()> places{};
    for (std::size_t i = 0; i < places.size(); ++i)
        places[i] = stagedSlot(i);
    return places;
}();

constexpr int stagedCount(StagedAs kind) {
    int count = 0;
    for (const StreamsColumn& column : kStreamsColumns)
        if (stagedAs(column.field) == kind)
            ++count;
    return count;
}

// Every column an import stages, by its index in the list: column i of a staged row (and of
// streamsStagedColumns()) is kStreamsColumns[kStagedColumns[i]].
inline constexpr auto kStagedColumns = [] {
    std::array<std::size_t, std::size_t(stagedCount(StagedAs::type) + stagedCount(StagedAs::text) +
                                        stagedCount(StagedAs::number))>
        columns{};
    std::size_t next = 0;
    for (std::size_t i = 0; i < kStreamsColumns.size(); ++i)
        if (stagedAs(kStreamsColumns[i].field) != StagedAs::none)
            columns[next++] = i;
    return columns;
}();

// The staged slot of a named column of that kind; a name not in the list does not compile.
constexpr int stagedSlotOf(std::string_view name, StagedAs kind) {
    for (std::size_t i = 0; i < kStreamsColumns.size(); ++i)
        if (kStreamsColumns[i].name == name && stagedAs(kStreamsColumns[i].field) == kind)
            return stagedSlot(i);
    throw "no staged column of that name and kind";
}

// "\n    content_type TEXT NOT NULL,\n    ...\n": the body of both twins' CREATE TABLE.
std::string streamsColumnDefinitions();
// Every column an import stages (all but the list position), comma-separated.
const std::string& streamsStagedColumns();
// The columns rows::itemFromRow reads, for statements on streams alone.
const std::string& itemColumns();
// The same columns under the table alias s ("s.id AS id, ..."), for joins.
const std::string& itemColumnsOfS();

} // namespace vindrel::catalog

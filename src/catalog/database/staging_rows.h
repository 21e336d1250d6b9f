#pragma once
// Catalog entries and categories in the form the staging tables store them: UTF-8
// texts back to back in one buffer and the folded search name already made. Built on
// whichever thread prepares a batch, so that the database thread only binds and steps,
// and a batch of thousands of rows is a handful of allocations to move and to free.
#include "catalog/core/records.h"
#include "catalog/database/streams_columns.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vindrel::catalog {

class StagingRows {
  public:
    // With the entry bounds of catalogLimits(): an entry past them is kept out of the file
    // (marked oversized when added, and counted).
    StagingRows();

    // The staged texts and numbers of an entry, in the order of kStreamsColumns; the
    // names here are those code outside the list fills by hand.
    enum Text : int {
        Id = stagedSlotOf("id", StagedAs::text),
        Name = stagedSlotOf("name", StagedAs::text),
        NameNorm = stagedSlotOf("name_norm", StagedAs::text),
        Icon = stagedSlotOf("icon", StagedAs::text),
        CategoryId = stagedSlotOf("category_id", StagedAs::text),
        Description = stagedSlotOf("description", StagedAs::text),
        Rating = stagedSlotOf("rating", StagedAs::text),
        Runtime = stagedSlotOf("runtime", StagedAs::text),
        Extension = stagedSlotOf("extension", StagedAs::text),
        DirectSource = stagedSlotOf("direct_source", StagedAs::text),
        TvgId = stagedSlotOf("tvg_id", StagedAs::text),
        UserAgent = stagedSlotOf("user_agent", StagedAs::text),
        Referrer = stagedSlotOf("referrer", StagedAs::text),
        CatchupMode = stagedSlotOf("catchup_mode", StagedAs::text),
        CatchupSource = stagedSlotOf("catchup_source", StagedAs::text),
        TextCount = stagedCount(StagedAs::text)
    };
    enum Number : int {
        ArchiveEnabled = stagedSlotOf("archive_enabled", StagedAs::number),
        ArchiveDurationDays = stagedSlotOf("archive_duration_days", StagedAs::number),
        CatchupDays = stagedSlotOf("catchup_days", StagedAs::number),
        NumberCount = stagedCount(StagedAs::number)
    };

    struct Span {
        std::size_t offset = 0;
        std::int64_t length = -1; // -1: NULL
    };
    static constexpr std::int64_t kNullNumber = INT64_MIN;

    // Flags start off (0), numbers NULL.
    static constexpr std::array<std::int64_t, NumberCount> kNumberDefaults = [] {
        std::array<std::int64_t, NumberCount> numbers{};
        for (std::size_t i = 0; i < kStreamsColumns.size(); ++i)
            if (stagedAs(kStreamsColumns[i].field) == StagedAs::number)
                numbers[std::size_t(stagedSlot(i))] =
                    isFlag(kStreamsColumns[i].field) ? 0 : kNullNumber;
        return numbers;
    }();

    struct Item {
        ContentType type = ContentType::live;
        std::array<Span, TextCount> texts;
        std::array<std::int64_t, NumberCount> numbers = kNumberDefaults;
        // Past the bounds on one entry: skipped when the batch is written.
        bool oversized = false;
    };
    struct Category {
        ContentType type = ContentType::live;
        Span id;
        Span name;
    };

    void addCategory(ContentType type, const CatalogCategory& category);
    // The item as an entry of `type` (the type being imported, whatever the item says).
    void addItem(ContentType type, const CatalogItem& item);
    // Texts of an entry in column order, already UTF-8; none is NULL.
    using Utf8Texts = std::array<std::optional<std::string_view>, TextCount>;
    // An entry given as its texts (name_norm among them), archive off.
    void addItemUtf8(ContentType type, const Utf8Texts& texts,
                     std::int64_t catchupDays = kNullNumber);
    // A copy of another batch's entry at `index`.
    void addItemFrom(const StagingRows& other, qsizetype index);
    // Every entry and category of another batch after those of this one: one copy of
    // its texts instead of one per field.
    void append(const StagingRows& other);

    // Room for this many more entries and bytes of text, so that filling a batch of a
    // known size does not copy it while it grows.
    void reserve(qsizetype items, qsizetype textBytes);

    qsizetype itemCount() const { return qsizetype(items_.size()); }
    // Entries marked oversized.
    qsizetype oversizedCount() const { return oversized_; }
    bool isEmpty() const { return items_.empty() && categories_.empty(); }

    const std::vector<Item>& items() const { return items_; }
    const std::vector<Category>& categories() const { return categories_; }
    // Null spans give an empty view; callers test `length` first.
    std::string_view text(const Span& span) const {
        return span.length < 0
                   ? std::string_view()
                   : std::string_view(texts_.data() + span.offset, std::size_t(span.length));
    }

  private:
    // Marks an entry whose texts or URL pass the bounds: a few such entries would otherwise
    // fill memory, the file and every page read, while one of them must not cost the
    // provider its whole catalog.
    void checkEntrySize(Item& row);
    // checkEntrySize, and an oversized entry's texts (stored from textsStart on) dropped.
    void keepOrDropTexts(Item& row, std::size_t textsStart);
    Span store(const QString& text);
    Span store(const OptText& text) { return text ? store(*text) : Span(); }

    std::string texts_;
    std::vector<Item> items_;
    std::vector<Category> categories_;
    qsizetype oversized_ = 0;
    std::int64_t entryTextBytes_;
    std::int64_t urlBytes_;
};

} // namespace vindrel::catalog

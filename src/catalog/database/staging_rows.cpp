/*
 * Packs entries and categories into rows whose texts are offset and length pairs into one shared
 * byte buffer, so the buffer can grow or join another without breaking a row. An entry's texts go
 * to the end of the buffer, its size is checked, then its row is pushed. Rows copied from another
 * batch skip the check and bring their oversized mark along, so the count must be raised with
 * them.
 */
#include "catalog/database/staging_rows.h"

#include "catalog/core/catalog_limits.h"
#include "catalog/database/catalog_database.h"
#include "common/errors.h"

#include <QStringEncoder>
#include <type_traits>
#include <variant>

namespace vindrel::catalog {

StagingRows::StagingRows() {
    const CatalogLimits limits = catalogLimits();
    entryTextBytes_ = limits.entryTextBytes;
    urlBytes_ = limits.urlBytes;
}

// The folded name is left out of the total because it derives from the name. NULL texts have
// length -1 and add nothing. The bounds are inclusive: with a limit of 1000 bytes, 1000 passes and
// 1001 is marked.
void StagingRows::checkEntrySize(Item& row) {
    std::int64_t total = 0;
    for (int i = 0; i < TextCount; ++i)
        if (i != NameNorm && row.texts[std::size_t(i)].length > 0)
            total += row.texts[std::size_t(i)].length;
    if (total > entryTextBytes_ || row.texts[DirectSource].length > urlBytes_ ||
        row.texts[CatchupSource].length > urlBytes_) {
        row.oversized = true;
        ++oversized_;
    }
}

StagingRows::Span StagingRows::store(const QString& text) {
    thread_local QStringEncoder encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const std::size_t offset = texts_.size();
    const std::size_t room = std::size_t(encoder.requiredSpace(text.size()));
    // At least doubles, since reserving the exact need could copy the buffer for each text:
    // capacity 1000 with 990 used and room 30 becomes 2000, not 1020.
    if (texts_.capacity() < offset + room)
        texts_.reserve(std::max(2 * texts_.capacity(), offset + room));
    // requiredSpace is an upper bound, so the buffer is opened to it and then cut back to the
    // bytes written.
    texts_.resize(offset + room);
    char* begin = texts_.data() + offset;
    char* end = encoder.appendToBuffer(begin, text);
    texts_.resize(offset + std::size_t(end - begin));
    return Span{offset, std::int64_t(end - begin)};
}

void StagingRows::reserve(qsizetype items, qsizetype textBytes) {
    items_.reserve(items_.size() + std::size_t(std::max<qsizetype>(items, 0)));
    texts_.reserve(texts_.size() + std::size_t(std::max<qsizetype>(textBytes, 0)));
}

void StagingRows::addCategory(ContentType type, const CatalogCategory& category) {
    Category row;
    row.type = type;
    row.id = store(category.id);
    row.name = store(category.name);
    categories_.push_back(row);
}

// The cut relies on this entry's texts being the last in the buffer. Clearing the spans makes them
// all NULL, so none points past the cut.
void StagingRows::keepOrDropTexts(Item& row, std::size_t textsStart) {
    checkEntrySize(row);
    if (!row.oversized)
        return;
    // Its texts are not wanted: only the mark stays.
    texts_.resize(textsStart);
    row.texts = {};
}

void StagingRows::addItem(ContentType type, const CatalogItem& item) {
    const std::size_t textsStart = texts_.size();
    Item row;
    row.type = type;
    // The field's type picks the branch at compile time. The content type and list position match
    // none: the first is set above, the second is not staged.
    for (std::size_t i = 0; i < kStreamsColumns.size(); ++i) {
        const auto slot = std::size_t(kStagedSlots[i]);
        std::visit(
            [&](const auto& field) {
                using Field = std::decay_t<decltype(field)>;
                if constexpr (std::is_same_v<Field, QString CatalogItem::*> ||
                              std::is_same_v<Field, OptText CatalogItem::*>)
                    row.texts[slot] = store(item.*field);
                else if constexpr (std::is_same_v<Field, FoldedName>)
                    row.texts[slot] = store(normalizeName(item.name));
                else if constexpr (std::is_same_v<Field, bool CatalogItem::*>)
                    row.numbers[slot] = item.*field ? 1 : 0;
                else if constexpr (std::is_same_v<Field, std::optional<int> CatalogItem::*>) {
                    // An absent value keeps the kNullNumber default.
                    if (item.*field)
                        row.numbers[slot] = *(item.*field);
                }
            },
            kStreamsColumns[i].field);
    }
    keepOrDropTexts(row, textsStart);
    items_.push_back(row);
}

void StagingRows::addItemUtf8(ContentType type, const Utf8Texts& texts, std::int64_t catchupDays) {
    std::size_t total = 0;
    for (const auto& text : texts)
        if (text)
            total += text->size();
    const std::size_t offset = texts_.size();
    if (texts_.capacity() < offset + total)
        texts_.reserve(std::max(2 * texts_.capacity(), offset + total));
    Item row;
    row.type = type;
    row.numbers[CatchupDays] = catchupDays;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!texts[i])
            continue;
        // Taken before the append, while the size is still this text's start. A present but empty
        // text gets length 0, distinct from NULL.
        row.texts[i] = Span{texts_.size(), std::int64_t(texts[i]->size())};
        texts_.append(*texts[i]);
    }
    keepOrDropTexts(row, offset);
    items_.push_back(row);
}

void StagingRows::addItemFrom(const StagingRows& other, qsizetype index) {
    Item row = other.items_.at(std::size_t(index));
    for (Span& span : row.texts) {
        if (span.length < 0)
            continue;
        const std::size_t offset = texts_.size();
        texts_.append(other.texts_, span.offset, std::size_t(span.length));
        span.offset = offset;
    }
    if (row.oversized)
        ++oversized_;
    items_.push_back(row);
}

void StagingRows::append(const StagingRows& other) {
    const std::size_t shift = texts_.size();
    texts_.append(other.texts_);
    // Offsets move by the bytes already here: with 100 held, a span at 20 becomes 120. NULL spans
    // stay unchanged.
    const auto moved = [shift](Span span) {
        if (span.length >= 0)
            span.offset += shift;
        return span;
    };
    // Grown by doubling: a batch is the sum of many slices.
    const std::size_t needed = items_.size() + other.items_.size();
    if (items_.capacity() < needed)
        items_.reserve(std::max(2 * items_.capacity(), needed));
    for (Item row : other.items_) {
        for (Span& span : row.texts)
            span = moved(span);
        items_.push_back(row);
    }
    oversized_ += other.oversized_;
    for (Category row : other.categories_) {
        row.id = moved(row.id);
        row.name = moved(row.name);
        categories_.push_back(row);
    }
}

} // namespace vindrel::catalog

/*
 * Serves tiles to a view in two modes: a plain list held in rows_, or a paged grid of count_ rows
 * of which only some pages are cached. In paged mode reading a row is also what asks for its page:
 * itemAsked emits pageWanted, storePage later takes the answer, and dataChanged makes the view
 * read the tiles again. setRows and setContentType switch between the modes.
 */
#include "screens/tile_list_model.h"

namespace vindrel::screens {

int TileListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    return paged_ ? count_ : int(rows_.size());
}

QVariant TileListModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= rowCount())
        return {};
    if (!paged_)
        return tileRoleValue(rows_[row], role);
    const catalog::CatalogItem* item = itemAsked(row);
    // Answered before the placeholder is used, so a tile can tell a missing item from a real one.
    if (role == LoadedRole)
        return item != nullptr;
    if (!item)
        return tileRoleValue(placeholderTileRow(type_), role);
    return tileRoleValue(
        tileRow(*item, pages_.nowPlaying(item->id), favorites_.contains(item->id), item->id), role);
}

const catalog::CatalogItem* TileListModel::itemAsked(int index) const {
    // Asking for a page changes no row: the answer comes later, through storePage.
    auto* self = const_cast<TileListModel*>(this);
    const int page = index / kPageSize;
    // Emitted on each paged read, one per role and tile, so the receiver must cope with repeats.
    emit self->pageWanted(page);
    const catalog::CatalogItem* item = pages_.item(index);
    // Row 35 is slot 35 of page 0 and also asks for page 1. item is still used afterwards, so a
    // directly connected slot must not change pages_.
    if (item && index % kPageSize >= SectionPageCache::kPrefetchSlot)
        emit self->pageWanted(page + 1);
    return item;
}

void TileListModel::setRows(QList<TileRow> rows) {
    const bool hadPages = paged_ && count_ > 0;
    // rowCount answers from count_ while paged_ is set, so paged mode must end before the plain
    // rows are replaced.
    if (paged_) {
        beginResetModel();
        paged_ = false;
        count_ = 0;
        pages_.clear();
        endResetModel();
    }
    replaceRows(
        rows_, std::move(rows), [](const TileRow& row) { return row.key; },
        [](const TileRow& before, const TileRow& after) {
            QList<int> changed;
            for (int role = KeyRole; role <= ItemTypeRole; ++role)
                if (tileRoleValue(before, role) != tileRoleValue(after, role))
                    changed << role;
            return changed;
        });
    if (hadPages)
        emit countChanged();
}

void TileListModel::clearPages() {
    pages_.clear();
    if (count_ == 0)
        return;
    beginResetModel();
    count_ = 0;
    endResetModel();
    emit countChanged();
}

void TileListModel::setCount(int rows) {
    rows = std::max(0, rows);
    if (rows == count_)
        return;
    // Rows come and go at the end, so the tiles shown keep their delegates.
    if (rows > count_) {
        // Qt takes inclusive bounds: growing from 40 to 100 inserts rows 40 to 99.
        beginInsertRows({}, count_, rows - 1);
        count_ = rows;
        endInsertRows();
    } else {
        beginRemoveRows({}, rows, count_ - 1);
        count_ = rows;
        endRemoveRows();
    }
    emit countChanged();
}

void TileListModel::reportRows(int first, int last, const QList<int>& roles) {
    // With 85 rows, page 2 covers 80 to 119 and is cut to 80 to 84. A range wholly past the end is
    // not reported.
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    if (first > last)
        return;
    emit dataChanged(index(first), index(last), roles);
}

void TileListModel::setContentType(catalog::ContentType type) {
    type_ = type;
    // In paged mode only the placeholders' type changes; cached pages and count stay.
    if (paged_)
        return;
    beginResetModel();
    paged_ = true;
    rows_.clear();
    forgetKeys();
    endResetModel();
}

void TileListModel::storePage(int page, catalog::CatalogPage answer) {
    // Read before answer is moved away.
    const int total = answer.total;
    const QList<int> dropped = pages_.store(page, std::move(answer));
    // The count comes first, because reportRows clips to it. Rows of dropped pages are reported so
    // that they turn back into placeholders.
    setCount(total);
    for (int gone : dropped)
        reportRows(gone * kPageSize, gone * kPageSize + kPageSize - 1);
    reportRows(page * kPageSize, page * kPageSize + kPageSize - 1);
}

void TileListModel::applyNowPlaying(const QList<catalog::CatalogItem>& asked,
                                    const QMap<QString, catalog::EpgProgram>& answer) {
    for (int row : pages_.rowsOf(pages_.applyNowPlaying(asked, answer)))
        reportRows(row, row, {ProgramLineRole});
}

void TileListModel::setFavorites(const QSet<QString>& ids) {
    favorites_ = ids;
    // Rows without a cached item are placeholders and do not use favorites_, so they need no
    // report.
    for (int page : pages_.pages())
        reportRows(page * kPageSize, page * kPageSize + kPageSize - 1, {IsFavoriteRole});
}

void TileListModel::showAgain() {
    // In paged mode a view that reads LoadedRole again goes through itemAsked, which asks once
    // more for the pages of its tiles.
    reportRows(0, rowCount() - 1, {LoadedRole});
}

} // namespace vindrel::screens

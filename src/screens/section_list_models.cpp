/*
 * Both models keep only a row count and read the contents from the owning screen when a view asks.
 * The owner therefore has to report its changes: refresh for the categories, clear, setCount and
 * rowsChanged for the items.
 */
#include "screens/section_list_models.h"

#include "screens/catalog_section_model.h"

namespace vindrel::screens {

void SectionCategoriesModel::refresh() {
    beginResetModel();
    // The count is held until the next refresh, which must follow a change of the owner's list
    // before rows are read again.
    rows_ = 1 + int(owner_.categoryList().size());
    endResetModel();
}

int SectionCategoriesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

QVariant SectionCategoriesModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= rows_)
        return {};
    const bool all = row == 0;
    switch (role) {
    case LabelRole:
        // Row 0 is the all-items entry, so row 1 reads category 0.
        return all ? owner_.allItemsLabel() : owner_.categoryList().at(row - 1).name;
    case IsAllRole:
        return all;
    case CategoryIdRole:
        return all ? QString() : owner_.categoryList().at(row - 1).id;
    }
    return {};
}

QHash<int, QByteArray> SectionCategoriesModel::roleNames() const {
    return {{LabelRole, "label"}, {IsAllRole, "isAll"}, {CategoryIdRole, "categoryId"}};
}

void SectionItemsModel::clear() {
    if (rows_ == 0)
        return;
    beginResetModel();
    rows_ = 0;
    endResetModel();
    emit countChanged();
}

void SectionItemsModel::setCount(int rows) {
    rows = std::max(0, rows);
    if (rows == rows_)
        return;
    // Rows come and go at the end, so the tiles shown keep their delegates.
    if (rows > rows_) {
        // Both ends are inclusive: growing from 40 to 100 rows inserts 40 to 99, and shrinking
        // back removes the same range.
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    emit countChanged();
}

void SectionItemsModel::rowsChanged(int first, int last, const QList<int>& roles) {
    // Clamped to the rows present: with 50 rows, a change of 40 to 79 is announced as 40 to 49,
    // and one beyond the end not at all.
    first = std::max(first, 0);
    last = std::min(last, rows_ - 1);
    if (first > last)
        return;
    emit dataChanged(index(first), index(last), roles);
}

int SectionItemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

QVariant SectionItemsModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= rows_)
        return {};
    const catalog::CatalogItem* item = owner_.buildItem(row);
    // Answered before the placeholder, so a row whose item is null reports false here and still
    // gives tile values for the other roles.
    if (role == LoadedRole)
        return item != nullptr;
    if (!item)
        return tileRoleValue(placeholderTileRow(owner_.contentType()), role);
    return tileRoleValue(
        tileRow(*item, owner_.nowPlayingFor(item->id), owner_.isFavorite(item->id), item->id),
        role);
}

QHash<int, QByteArray> SectionItemsModel::roleNames() const {
    return tileRoleNames();
}

} // namespace vindrel::screens

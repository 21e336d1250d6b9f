/*
 * Keeps its own copy of the label and the categories, and answers the grid from them with one
 * extra row in front.
 */
#include "screens/section_categories_model.h"

namespace vindrel::screens {

void SectionCategoriesModel::setCategories(const QString& allItemsLabel,
                                           QList<catalog::CatalogCategory> categories) {
    // Label and list change inside one reset, so views drop their old rows and read both anew.
    beginResetModel();
    allItemsLabel_ = allItemsLabel;
    categories_ = std::move(categories);
    endResetModel();
}

int SectionCategoriesModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children. Three categories give four rows; an empty list still gives one.
    return parent.isValid() ? 0 : 1 + int(categories_.size());
}

QVariant SectionCategoriesModel::data(const QModelIndex& index, int role) const {
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= rowCount())
        return {};
    const bool all = row == 0;
    switch (role) {
    case LabelRole:
        return all ? allItemsLabel_ : categories_.at(row - 1).name;
    case IsAllRole:
        return all;
    case CategoryIdRole:
        // The all-items row has no id, so readers tell it apart by IsAllRole.
        return all ? QString() : categories_.at(row - 1).id;
    }
    return {};
}

QHash<int, QByteArray> SectionCategoriesModel::roleNames() const {
    return {{LabelRole, "label"}, {IsAllRole, "isAll"}, {CategoryIdRole, "categoryId"}};
}

} // namespace vindrel::screens

#pragma once
// The section screen's category grid as a list model: the all-items entry first, then
// the categories of the section, as the screen last gave them.
#include "catalog/core/records.h"

#include <QAbstractListModel>

namespace vindrel::screens {

class SectionCategoriesModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { LabelRole = Qt::UserRole + 1, IsAllRole, CategoryIdRole };

    using QAbstractListModel::QAbstractListModel;

    // The category list changed as a whole.
    void setCategories(const QString& allItemsLabel, QList<catalog::CatalogCategory> categories);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  private:
    QString allItemsLabel_;
    QList<catalog::CatalogCategory> categories_;
};

} // namespace vindrel::screens

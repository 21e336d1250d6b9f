#pragma once
// The two grids of the section screen as list models: the category entries
// (the all-items entry first) and the items of the chosen category. The item
// model holds no row objects: a tile row (tile_rows.h) is made from the
// screen's page cache when the grid asks for it, which is also when the
// missing page is requested.
#include "catalog/core/records.h"
#include "screens/tile_rows.h"

#include <QAbstractListModel>

namespace vindrel::screens {

class CatalogSectionModel;

class SectionCategoriesModel : public QAbstractListModel {
    Q_OBJECT
  public:
    enum Role { LabelRole = Qt::UserRole + 1, IsAllRole, CategoryIdRole };

    SectionCategoriesModel(const CatalogSectionModel& owner, QObject* parent)
        : QAbstractListModel(parent), owner_(owner) {}

    // The category list changed as a whole.
    void refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  private:
    const CatalogSectionModel& owner_;
    int rows_ = 0;
};

class SectionItemsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
  public:
    SectionItemsModel(CatalogSectionModel& owner, QObject* parent)
        : QAbstractListModel(parent), owner_(owner) {}

    int count() const { return rows_; }
    // A new result set: every row goes.
    void clear();
    // The total of matches as the last page said.
    void setCount(int rows);
    void rowsChanged(int first, int last, const QList<int>& roles = {});

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  private:
    CatalogSectionModel& owner_;
    int rows_ = 0;
};

} // namespace vindrel::screens

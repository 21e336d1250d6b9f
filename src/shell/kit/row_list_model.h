#pragma once
// A list that a repeater or a view shows: rows of one struct, each field a role.
// setRows keeps the delegates of the rows that stay, so the focus stays where it
// is: a changed row reports dataChanged with the roles that changed, rows that
// come or go are inserted or removed, and only a new order resets the list.
#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <utility>
#include <vector>

namespace vindrel::shell {

class RowListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists are made by the screens' models.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }
    // The row's roles by name, for code outside a delegate.
    Q_INVOKABLE QVariantMap get(int row) const;
    // The first row whose role has the value, or -1.
    Q_INVOKABLE int find(const QString& role, const QVariant& value) const;

  signals:
    void countChanged();

  protected:
    // Puts rows in place of current (the model's rows), each named by key(row): rows
    // whose keys are gone are removed, new ones inserted, a kept row that differs
    // reports the roles changedRoles(old, new) gives; a new order of the kept rows or
    // a repeated key resets the list.
    template <class Row, class Key, class ChangedRoles>
    void replaceRows(QList<Row>& current, QList<Row> rows, const Key& key,
                     const ChangedRoles& changedRoles) {
        QStringList keys;
        for (const Row& row : rows)
            keys << key(row);
        const int countBefore = int(current.size());
        const bool kept = moveToKeys(
            keys,
            [this, &current](int from, int to) {
                beginRemoveRows({}, from, to);
                current.remove(from, to - from + 1);
                keys_.remove(from, to - from + 1);
                endRemoveRows();
            },
            [this, &current, &rows, &keys](int at, int newIndex) {
                beginInsertRows({}, at, at);
                current.insert(at, rows[newIndex]);
                keys_.insert(at, keys[newIndex]);
                endInsertRows();
            });
        if (!kept) {
            beginResetModel();
            current = std::move(rows);
            keys_ = std::move(keys);
            endResetModel();
        } else {
            for (int i = 0; i < rows.size(); ++i) {
                if (current[i] == rows[i])
                    continue;
                const QList<int> changed = changedRoles(current[i], rows[i]);
                current[i] = std::move(rows[i]);
                reportChangedRoles(i, changed);
            }
        }
        if (int(current.size()) != countBefore)
            emit countChanged();
    }
    // Drops every key (the rows went by a reset of the caller's own).
    void forgetKeys() { keys_.clear(); }

  private:
    // Applies a new list of row keys: removes the rows whose keys are gone and
    // inserts the new ones; false (nothing done) when the kept rows change order.
    bool moveToKeys(const QStringList& keys, const std::function<void(int from, int to)>& remove,
                    const std::function<void(int at, int newIndex)>& insert);
    void reportChangedRoles(int row, const QList<int>& roles);
    QStringList keys_;
};

template <class Row> class RowList final : public RowListModel {
  public:
    struct Role {
        QByteArray name;
        std::function<QVariant(const Row&)> value;
    };

    // key names a row across updates (an id); roles are Qt::UserRole onwards.
    RowList(std::vector<Role> roles, std::function<QString(const Row&)> key,
            QObject* parent = nullptr)
        : RowListModel(parent), roles_(std::move(roles)), key_(std::move(key)) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const int r = role - Qt::UserRole;
        if (!index.isValid() || index.row() >= rows_.size() || r < 0 || r >= int(roles_.size()))
            return {};
        return roles_[size_t(r)].value(rows_[index.row()]);
    }
    QHash<int, QByteArray> roleNames() const override {
        QHash<int, QByteArray> names;
        for (size_t i = 0; i < roles_.size(); ++i)
            names.insert(Qt::UserRole + int(i), roles_[i].name);
        return names;
    }

    const QList<Row>& rows() const { return rows_; }

    void setRows(QList<Row> rows) {
        replaceRows(rows_, std::move(rows), key_, [this](const Row& before, const Row& after) {
            QList<int> changed;
            for (size_t r = 0; r < roles_.size(); ++r)
                if (roles_[r].value(before) != roles_[r].value(after))
                    changed << Qt::UserRole + int(r);
            return changed;
        });
    }

  private:
    std::vector<Role> roles_;
    std::function<QString(const Row&)> key_;
    QList<Row> rows_;
};

} // namespace vindrel::shell

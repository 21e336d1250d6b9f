/*
 * Gives lookups by role name over any row model and works out the smallest set of row changes
 * between two key lists. The callbacks of moveToKeys must update keys_ themselves, because its
 * loops read keys_ again after each call.
 */
#include "shell/kit/row_list_model.h"

#include <QSet>

namespace vindrel::shell {

QVariantMap RowListModel::get(int row) const {
    QVariantMap values;
    if (row < 0 || row >= rowCount())
        return values;
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.begin(); it != names.end(); ++it)
        values.insert(QString::fromUtf8(it.value()), data(index(row), it.key()));
    return values;
}

int RowListModel::find(const QString& role, const QVariant& value) const {
    // QHash::key searches by value, so an unknown role name gives -1.
    const int r = roleNames().key(role.toUtf8(), -1);
    if (r < 0)
        return -1;
    for (int row = 0; row < rowCount(); ++row)
        if (data(index(row), r) == value)
            return row;
    return -1;
}

bool RowListModel::moveToKeys(const QStringList& keys,
                              const std::function<void(int from, int to)>& remove,
                              const std::function<void(int at, int newIndex)>& insert) {
    // The kept rows must keep their order; otherwise the caller resets the list.
    QStringList kept;
    for (const QString& key : std::as_const(keys_))
        if (keys.contains(key))
            kept << key;
    QStringList keptInNewOrder;
    for (const QString& key : keys)
        if (keys_.contains(key))
            keptInNewOrder << key;
    if (kept != keptInNewOrder || keys.size() != QSet<QString>(keys.begin(), keys.end()).size())
        return false;
    // Backwards, so that a removal shifts only rows already checked.
    for (int i = int(keys_.size()) - 1; i >= 0; --i)
        if (!keys.contains(keys_[i]))
            remove(i, i);
    // What is left is a subsequence of keys, so each mismatch is a new row: [a, c] against [a, x,
    // c] inserts x at 1.
    for (int i = 0; i < keys.size(); ++i)
        if (i >= keys_.size() || keys_[i] != keys[i])
            insert(i, i);
    return true;
}

void RowListModel::reportChangedRoles(int row, const QList<int>& roles) {
    emit dataChanged(index(row), index(row), roles);
}

} // namespace vindrel::shell

/*
 * Holds the route stack as a flat list model, with the last row on top. Pushing appends a row; pop
 * and remove share one path that announces the removal, drops the row and then reports it. Routes
 * are addressed by id because rows shift when a lower route goes.
 */
#include "shell/kit/navigator.h"

namespace vindrel::shell {

int Navigator::push(const QUrl& source, const QVariantMap& properties, bool opaque,
                    bool blocksBack) {
    const int row = int(routes_.size());
    beginInsertRows({}, row, row);
    // Ids only count up and are not reused, so a stale id cannot hit a newer route.
    routes_.append({nextId_++, source, properties, opaque, blocksBack});
    endInsertRows();
    emit depthChanged();
    return routes_.last().id;
}

bool Navigator::pop() {
    if (routes_.isEmpty())
        return false;
    return remove(routes_.last().id);
}

bool Navigator::remove(int routeId) {
    const auto rowOf = [this, routeId] {
        for (int row = 0; row < routes_.size(); ++row)
            if (routes_[row].id == routeId)
                return row;
        return -1;
    };
    if (rowOf() < 0)
        return false;
    emit routeRemoving(routeId);
    const int row = rowOf(); // a handler may have moved or removed it
    // The handler's own nested remove has already dropped the row and emitted the signals, so the
    // route counts as removed and nothing is emitted twice.
    if (row < 0)
        return true;
    beginRemoveRows({}, row, row);
    routes_.removeAt(row);
    endRemoveRows();
    // Emitted after the row is gone, so handlers read the new depth and coveringIndex.
    emit depthChanged();
    emit routeRemoved(routeId);
    return true;
}

// For page, page, dialog the search skips row 2, which is not opaque, and returns 1.
int Navigator::coveringIndex() const {
    for (int row = int(routes_.size()) - 1; row >= 0; --row)
        if (routes_[row].opaque)
            return row;
    return -1;
}

int Navigator::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(routes_.size());
}

QVariant Navigator::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= routes_.size())
        return {};
    const Route& r = routes_[index.row()];
    switch (role) {
    case SourceRole:
        return r.source;
    case PropertiesRole:
        return r.properties;
    case OpaqueRole:
        return r.opaque;
    case BlocksBackRole:
        return r.blocksBack;
    case RouteIdRole:
        return r.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> Navigator::roleNames() const {
    return {{SourceRole, "source"},
            {PropertiesRole, "routeProperties"},
            {OpaqueRole, "opaque"},
            {BlocksBackRole, "blocksBack"},
            {RouteIdRole, "routeId"}};
}

} // namespace vindrel::shell

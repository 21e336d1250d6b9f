/*
 * A flat model that gives QML one row per saved provider, with its name, kind label and icon.
 * setProviders swaps the whole list inside a model reset, and data reads from the stored copy.
 */
#include "transfer/provider_tile_list.h"

#include "screens/provider_kind.h"

namespace vindrel::transfer {

void ProviderTileList::setProviders(QList<catalog::SavedProvider> providers) {
    // An equal list causes no reset, so views keep their delegates and scroll position.
    if (providers == providers_)
        return;
    beginResetModel();
    providers_ = std::move(providers);
    endResetModel();
}

int ProviderTileList::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(providers_.size());
}

QVariant ProviderTileList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= providers_.size())
        return {};
    const catalog::SavedProvider& p = providers_.at(index.row());
    switch (role) {
    case NameRole:
        return p.name;
    case KindRole:
        return screens::providerKindLabel(p.source);
    case IconRole:
        return screens::providerKindIcon(p.source);
    default:
        return {};
    }
}

QHash<int, QByteArray> ProviderTileList::roleNames() const {
    return {{NameRole, "name"}, {KindRole, "kind"}, {IconRole, "icon"}};
}

} // namespace vindrel::transfer

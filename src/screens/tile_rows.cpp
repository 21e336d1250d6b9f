/*
 * Turns catalog items into the flat rows that the grids show, and answers a model's role requests
 * from those rows. One table, tileRoles, serves both directions: tileRoleNames numbers its entries
 * from KeyRole up, and tileRoleValue subtracts KeyRole to find the entry again. The table must
 * therefore keep the order of the TileRole enum.
 */
#include "screens/tile_rows.h"

#include "screens/tile_text.h"

namespace vindrel::screens {

const std::vector<TileRowList::Role>& tileRoles() {
    static const std::vector<TileRowList::Role> roles{
        {"key", [](const TileRow& r) { return QVariant(r.key); }},
        {"loaded", [](const TileRow& r) { return QVariant(r.loaded); }},
        {"itemId", [](const TileRow& r) { return QVariant(r.itemId); }},
        {"name", [](const TileRow& r) { return QVariant(r.name); }},
        {"image", [](const TileRow& r) { return QVariant(r.image); }},
        {"ratingText", [](const TileRow& r) { return QVariant(r.ratingText); }},
        {"programLine", [](const TileRow& r) { return QVariant(r.programLine); }},
        {"isFavorite", [](const TileRow& r) { return QVariant(r.isFavorite); }},
        {"itemType", [](const TileRow& r) { return QVariant(r.itemType); }},
        {"posterTag", [](const TileRow& r) { return QVariant(r.posterTag); }}};
    return roles;
}

QHash<int, QByteArray> tileRoleNames() {
    QHash<int, QByteArray> names;
    const auto& roles = tileRoles();
    for (size_t i = 0; i < roles.size(); ++i)
        names.insert(KeyRole + int(i), roles[i].name);
    return names;
}

QVariant tileRoleValue(const TileRow& row, int role) {
    const auto& roles = tileRoles();
    // ItemIdRole is KeyRole + 2, so it reads entry 2, itemId. A built-in role such as
    // Qt::DisplayRole (0) gives a negative index and an invalid QVariant.
    const int at = role - KeyRole;
    return at >= 0 && at < int(roles.size()) ? roles[size_t(at)].value(row) : QVariant();
}

TileRow tileRow(const catalog::CatalogItem& item, const catalog::EpgProgram* now, bool favorite,
                QString key) {
    // Filled by position, in TileRow's field order, where itemType precedes isFavorite, the
    // reverse of the role table. Two swapped QString fields would still compile.
    return TileRow{std::move(key),
                   true,
                   item.id,
                   item.name,
                   item.icon.value_or(QString()).trimmed(),
                   formatRating(item.rating).value_or(QString()),
                   now ? programLine(*now) : QString(),
                   catalog::contentTypeText(item.content_type),
                   favorite,
                   item.content_type == catalog::ContentType::series ? posterTransitionTag(item)
                                                                     : QString()};
}

TileRow placeholderTileRow(catalog::ContentType type) {
    // The key stays empty, so placeholders of one type compare equal.
    TileRow row;
    row.loaded = false;
    row.itemType = catalog::contentTypeText(type);
    return row;
}

} // namespace vindrel::screens

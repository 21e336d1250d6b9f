#pragma once
// A catalog tile as the grids show it, one row type for every grid of
// tiles (the section screen's and the favorites'): the row made from an
// item, and its roles as the tile reads them. A field added here and shown
// in CatalogTile.qml reaches every grid.
#include "catalog/core/records.h"
#include "shell/kit/row_list_model.h"

#include <QString>
#include <vector>

namespace vindrel::screens {

struct TileRow {
    QString key;        // names the tile across updates
    bool loaded = true; // false: a placeholder whose item has not arrived
    QString itemId;
    QString name;
    QString image;
    QString ratingText;
    QString programLine;
    QString itemType; // "live", "vod" or "series"; a placeholder's is its grid's
    bool isFavorite = false;
    QString posterTag; // a series poster's transition tag; empty for the others
    bool operator==(const TileRow&) const = default;
};

// The roles in the order of tileRoles, from Qt::UserRole.
enum TileRole : int {
    KeyRole = Qt::UserRole,
    LoadedRole,
    ItemIdRole,
    NameRole,
    ImageRole,
    RatingTextRole,
    ProgramLineRole,
    IsFavoriteRole,
    ItemTypeRole,
    PosterTagRole,
};

using TileRowList = shell::RowList<TileRow>;
const std::vector<TileRowList::Role>& tileRoles();
QHash<int, QByteArray> tileRoleNames();
QVariant tileRoleValue(const TileRow& row, int role);

// The tile of an item, with what plays now on it (a channel) or none.
TileRow tileRow(const catalog::CatalogItem& item, const catalog::EpgProgram* now, bool favorite,
                QString key);
// A cell whose item has not arrived yet, in a grid of items of type.
TileRow placeholderTileRow(catalog::ContentType type);

} // namespace vindrel::screens

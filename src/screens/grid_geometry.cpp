/*
 * Works out column count, cell size and gaps for a kind of grid at a given width, and hands them
 * to QML as a map. gridGeometry does the arithmetic; TileGrid's methods turn QML's texts and page
 * width into its arguments. Nothing is stored, so each call depends on its arguments alone.
 */
#include "screens/grid_geometry.h"

#include <algorithm>
#include <cmath>

namespace vindrel::screens {

GridGeometry gridGeometry(GridKind kind, qreal availableWidth, qreal layoutWidth) {
    GridGeometry g;
    const qreal width = std::max<qreal>(0, availableWidth);
    switch (kind) {
    case GridKind::categories:
        g.width = std::min<qreal>(width, 1200);
        g.columns = g.width >= 700 ? 2 : 1;
        g.cellHeight = 72;
        g.rowSpacing = g.columnSpacing = 12;
        break;
    case GridKind::channels:
        g.width = std::min<qreal>(width, 1440);
        g.columns = g.width >= 900 ? 2 : 1;
        g.cellHeight = kChannelRowHeight;
        g.rowSpacing = 8;
        g.columnSpacing = 10;
        break;
    case GridKind::posters:
        g.width = std::min<qreal>(width, 1440);
        // About one column per 200 of width: 1000 gives 5, while 1440 gives 7.2, floored to 7.
        g.columns = g.width < 600 ? 3 : std::clamp(int(std::floor(g.width / 200)), 3, 7);
        g.rowSpacing = g.columnSpacing = 10;
        break;
    }
    // A negative layoutWidth means no second limit. It narrows the width only after the columns
    // are chosen, so margins shrink the cells but never change the column count.
    if (layoutWidth >= 0)
        g.width = std::min(g.width, layoutWidth);
    // Seven posters in 1392 leave (1392 - 60) / 7, about 190.3 each. The lower bound stops a width
    // smaller than the gaps from giving negative cells.
    g.cellWidth = std::max<qreal>(0, (g.width - (g.columns - 1) * g.columnSpacing) / g.columns);
    if (kind == GridKind::posters)
        g.cellHeight = g.cellWidth / kPosterAspect;
    return g;
}

GridKind itemGridKind(catalog::ContentType type) {
    return type == catalog::ContentType::live ? GridKind::channels : GridKind::posters;
}

GridKind gridKindFromText(const QString& text) {
    if (text == u"categories")
        return GridKind::categories;
    return text == u"channels" ? GridKind::channels : GridKind::posters;
}

QVariantMap gridGeometryMap(const GridGeometry& g) {
    return {{QStringLiteral("width"), g.width},
            {QStringLiteral("columns"), g.columns},
            {QStringLiteral("cellWidth"), g.cellWidth},
            {QStringLiteral("cellHeight"), g.cellHeight},
            {QStringLiteral("rowSpacing"), g.rowSpacing},
            {QStringLiteral("columnSpacing"), g.columnSpacing}};
}

QVariantMap TileGrid::geometry(const QString& grid, qreal availableWidth, qreal layoutWidth) const {
    return gridGeometryMap(gridGeometry(gridKindFromText(grid), availableWidth, layoutWidth));
}

qreal TileGrid::itemsWidth(qreal pageWidth) const {
    return gridGeometry(GridKind::posters, pageWidth, pageWidth - 2 * kGridPageMargin).width;
}

QString TileGrid::itemGrid(const QString& type) const {
    return type == u"live" ? QStringLiteral("channels") : QStringLiteral("posters");
}

} // namespace vindrel::screens

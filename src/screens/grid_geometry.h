#pragma once
// The geometry of the screens' grids, in one place: the category entries of
// the section screen, the channel rows and the posters of the section and
// favorites grids. The columns follow the width available to the body (the
// page's width, capped); the cells share the width they are laid out in,
// which the page's side margins may make narrower.
#include "catalog/core/records.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vindrel::screens {

enum class GridKind { categories, channels, posters };

struct GridGeometry {
    qreal width = 0; // after the width cap, within the layout width
    int columns = 1;
    qreal cellWidth = 0;
    qreal cellHeight = 0;
    qreal rowSpacing = 0;
    qreal columnSpacing = 0;
};

// The margin on each side of a page's grids.
inline constexpr qreal kGridPageMargin = 24;
// A channel row's height and a poster's width to height.
inline constexpr qreal kChannelRowHeight = 88;
inline constexpr qreal kPosterAspect = 0.68;

GridGeometry gridGeometry(GridKind kind, qreal availableWidth, qreal layoutWidth = -1);
// Channel rows for live items, posters for the others.
GridKind itemGridKind(catalog::ContentType type);
// "categories", "channels" or "posters" (anything else reads as posters).
GridKind gridKindFromText(const QString& text);
// The geometry as QML reads it: {width, columns, cellWidth, cellHeight, rowSpacing, columnSpacing}.
QVariantMap gridGeometryMap(const GridGeometry& geometry);

// For QML: TileGrid.geometry("posters", page.width, page.width - 2 * TileGrid.pageMargin).
class TileGrid : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal pageMargin READ pageMargin CONSTANT)
  public:
    explicit TileGrid(QObject* parent = nullptr) : QObject(parent) {}
    qreal pageMargin() const { return kGridPageMargin; }
    Q_INVOKABLE QVariantMap geometry(const QString& grid, qreal availableWidth,
                                     qreal layoutWidth) const;
    // The width the item grids of a page take: capped, inside the margins.
    Q_INVOKABLE qreal itemsWidth(qreal pageWidth) const;
    // "channels" for "live", else "posters".
    Q_INVOKABLE QString itemGrid(const QString& type) const;
};

} // namespace vindrel::screens

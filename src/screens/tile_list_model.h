#pragma once
// The tiles of a grid as one list model (roles of tile_rows.h) that owns what it
// shows, in one of two forms:
//  - a whole list (each favorites section): setRows gives every tile at once; a tile
//    that stays keeps its delegate, tiles that come or go are inserted or removed;
//  - a paged result set (the section grid): the count of matches as the last page
//    said and the pages of 40 held (SectionPageCache), with what plays now on the
//    channels and which items are favorites. A cell whose page is not held shows a
//    placeholder and asks for the page (pageWanted), and a cell near the end of a
//    held page asks for the next one; whoever loads pages listens.
#include "catalog/core/records.h"
#include "screens/section_page_cache.h"
#include "screens/tile_rows.h"
#include "shell/kit/row_list_model.h"

#include <QSet>

namespace vindrel::screens {

class TileListModel final : public shell::RowListModel {
    Q_OBJECT
  public:
    static constexpr int kPageSize = SectionPageCache::kPageSize;

    explicit TileListModel(QObject* parent = nullptr) : RowListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override { return tileRoleNames(); }

    // The whole list.
    const QList<TileRow>& rows() const { return rows_; }
    void setRows(QList<TileRow> rows);

    // Makes the list a paged result set, whose placeholders are of type's grid.
    void setContentType(catalog::ContentType type);
    // What is held and asked for, to decide on requests and read items.
    const SectionPageCache& pages() const { return pages_; }
    SectionPageCache& pages() { return pages_; }
    // A new result set: every row and page goes (failed pages stay marked).
    void clearPages();
    // A page arrived: it is held, the count follows its total, and the cells of the
    // page and of the pages dropped to make room show what they hold now.
    void storePage(int page, catalog::CatalogPage answer);
    // What plays now on the channels asked; the cells whose programme changed show it.
    void applyNowPlaying(const QList<catalog::CatalogItem>& asked,
                         const QMap<QString, catalog::EpgProgram>& answer);
    void setFavorites(const QSet<QString>& ids);
    // Every cell reads its tile again, and asks for its page when it is not held
    // (after failed pages were cleared).
    void showAgain();

  signals:
    // A cell shown needs this page.
    void pageWanted(int page);

  private:
    void setCount(int rows);
    void reportRows(int first, int last, const QList<int>& roles = {});
    const catalog::CatalogItem* itemAsked(int index) const;

    // The whole list.
    QList<TileRow> rows_;
    bool paged_ = false;
    // The paged result set.
    catalog::ContentType type_ = catalog::ContentType::vod;
    int count_ = 0;
    SectionPageCache pages_;
    QSet<QString> favorites_;
};

} // namespace vindrel::screens

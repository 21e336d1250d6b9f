#pragma once
// The catalog section screen of one content type: the category level (the
// all-items entry and the categories) and the item level (search and a grid
// read a page of 40 at a time from a small cache, with prefetch ahead of the
// user and, for live channels, what plays now). Every change of the result
// set starts a new generation; answers of older generations are dropped.
// The pages are kept by SectionPageCache, the focus rules are SectionFocus's
// (section_focus.h), and opening an item is in catalog_section_open.cpp.
#include "catalog/core/records.h"
#include "common/clock.h"
#include "screens/focus_dwell.h"
#include "screens/grid_geometry.h"
#include "screens/play_flow.h"
#include "screens/screen_services.h"
#include "screens/section_categories_model.h"
#include "screens/section_focus.h"
#include "screens/section_page_cache.h"
#include "screens/tile_list_model.h"
#include "shell/kit/navigator.h"
#include "shell/kit/row_list_model.h"
#include "shell/session/player_page_request.h"
#include "shell/session/screen_context.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>

namespace vindrel::screens {

// Time limits of the screen; tests shorten them.
struct SectionTimings {
    std::chrono::milliseconds searchDebounce{160};
    std::chrono::milliseconds liveGuideCheck{30000};
    std::chrono::milliseconds messageBar{4000};
};

// One chip of the section switcher.
struct SectionChipRow {
    QString type;
    QString title;
    QString color;
    bool selected = false;
    bool operator==(const SectionChipRow&) const = default;
};

class CatalogSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Set by the page: the catalog, the navigator, the player opener and the
    // clock come from it.
    Q_PROPERTY(vindrel::shell::ScreenContext* services READ services WRITE setServices NOTIFY
                   servicesChanged)
    // "live", "vod" or "series".
    Q_PROPERTY(
        QString contentType READ contentTypeText WRITE setContentTypeText NOTIFY contentTypeChanged)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY contentTypeChanged)
    Q_PROPERTY(QString allItemsLabel READ allItemsLabel NOTIFY contentTypeChanged)
    Q_PROPERTY(QString typeColor READ typeColor NOTIFY contentTypeChanged)
    Q_PROPERTY(bool rowLayout READ rowLayout NOTIFY contentTypeChanged)
    // [{type, title, color, selected}] of the section switcher.
    Q_PROPERTY(vindrel::shell::RowListModel* sectionChips READ sectionChips CONSTANT)

    Q_PROPERTY(bool loadingCategories READ loadingCategories NOTIFY categoriesChanged)
    Q_PROPERTY(QAbstractListModel* categories READ categories CONSTANT)
    Q_PROPERTY(bool insideCategory READ insideCategory NOTIFY levelChanged)
    Q_PROPERTY(QString categoryTitle READ categoryTitle NOTIFY levelChanged)

    // The search field's text as the screen sets it (emptied on every level change).
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchTextChanged)
    Q_PROPERTY(
        bool searchEditing READ searchEditing WRITE setSearchEditing NOTIFY searchEditingChanged)
    Q_PROPERTY(QString query READ query NOTIFY resultsChanged)
    Q_PROPERTY(int generation READ generation NOTIFY resultsChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY resultsChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY resultsChanged)
    Q_PROPERTY(QAbstractListModel* items READ items CONSTANT)
    // Item level: "retry" (the retry panel alone), else "spinner", "empty" or "grid".
    Q_PROPERTY(QString itemBody READ itemBody NOTIFY resultsChanged)
    // Category level: "spinner", "error" or "grid".
    Q_PROPERTY(QString categoryBody READ categoryBody NOTIFY categoriesChanged)

    Q_PROPERTY(QString messageText READ messageText NOTIFY messageTextChanged)

  public:
    static constexpr int kPageSize = SectionPageCache::kPageSize;
    static constexpr qreal kScrollPrefetchDistance = 900;

    explicit CatalogSectionModel(QObject* parent = nullptr);
    ~CatalogSectionModel() override;

    shell::ScreenContext* services() const { return services_; }
    void setServices(shell::ScreenContext* services);
    // For tests and pages built without a screen context.
    void setCatalog(catalog::CatalogRoles catalog) { catalog_ = std::move(catalog); }
    void setNavigator(shell::Navigator* navigator) { navigator_ = navigator; }
    void setPlayerPageOpener(shell::PlayerPageOpener opener) { opener_ = std::move(opener); }
    void setClock(const Clock& clock);
    void setTimings(const SectionTimings& timings);

    catalog::ContentType contentType() const { return type_; }
    QString contentTypeText() const { return catalog::contentTypeText(type_); }
    void setContentTypeText(const QString& text);
    QString sectionTitle() const;
    QString allItemsLabel() const;
    QString typeColor() const;
    bool rowLayout() const { return type_ == catalog::ContentType::live; }
    shell::RowListModel* sectionChips() { return &sectionChips_; }

    bool loadingCategories() const { return loadingCategories_; }
    const QList<catalog::CatalogCategory>& categoryList() const { return categoryList_; }
    QAbstractListModel* categories() { return &categoriesModel_; }
    bool insideCategory() const { return insideCategory_; }
    QString categoryTitle() const;
    const std::optional<QString>& selectedCategoryId() const { return selectedCategoryId_; }

    QString searchText() const { return searchText_; }
    bool searchEditing() const { return searchEditing_; }
    void setSearchEditing(bool editing);
    QString query() const { return query_; }
    int generation() const { return generation_; }
    int totalCount() const { return totalCount_; }
    QString errorText() const { return errorText_.value_or(QString()); }
    TileListModel* itemsModel() { return &tiles_; }
    QAbstractListModel* items() { return &tiles_; }
    QString itemBody() const;
    QString categoryBody() const;
    QString messageText() const { return messageText_; }

    // The cache, as the tests and the grid read it.
    QList<int> cachedPages() const { return tiles_.pages().pages(); }
    bool pageInFlight(int page) const { return tiles_.pages().inFlight(page, generation_); }
    bool isFavorite(const QString& id) const { return favoriteIds_.contains(id); }
    const QSet<QString>& favoriteIds() const { return favoriteIds_; }
    int nowPlayingCount() const { return tiles_.pages().nowPlayingCount(); }
    std::optional<catalog::CatalogItem> itemAt(int index) const;

    // Loads categories and favorites once (the page calls it after its first frame).
    Q_INVOKABLE void start();
    QCoro::Task<void> loadCategories();
    // Entry 0 is the all-items entry, entry i is category i - 1.
    Q_INVOKABLE void enterCategoryAt(int entry);
    void enterCategory(std::optional<QString> categoryId);
    Q_INVOKABLE void leaveCategory();
    Q_INVOKABLE void onSearchChanged(const QString& text);
    void applyQuery(const QString& text);
    void requestPage(int page);
    Q_INVOKABLE void onScroll(qreal remainingDistance);
    QCoro::Task<void> refreshFavoriteIds();
    QCoro::Task<bool> toggleFavorite(catalog::CatalogItem item);
    Q_INVOKABLE void retryFailedPages();
    void refreshLiveGuide();

    // Selecting a tile: the details dialog for a movie, the player for a
    // channel, the series page for a series.
    Q_INVOKABLE void openItem(int index);
    QCoro::Task<void> openItemFlow(catalog::CatalogItem item);
    QCoro::Task<void> showMovieDetails(catalog::CatalogItem item);
    QCoro::Task<void> playItem(catalog::CatalogItem item);
    // Focus resting on a series tile: its episodes are fetched ahead.
    Q_INVOKABLE void onFocusDwell(int index);
    // A tile has gained (resting) or lost the focus or the pointer; a series
    // tile that keeps it for the dwell time runs onFocusDwell once.
    Q_INVOKABLE void onTileResting(int index, bool resting);
    FocusDwell& focusDwell() { return dwell_; }
    // The page's close request (back key): inside a category it only leaves it.
    // Returns whether the page may close.
    Q_INVOKABLE bool onCloseRequested();
    // "Inicio": closes every route above the home screen.
    Q_INVOKABLE void goHome();
    // A section chip: another type starts afresh at its category level.
    Q_INVOKABLE void selectSection(const QString& type);

    // Where the focus goes (section_focus.h), from the screen's state and
    // the facts the page gives: after a change, the control that takes it
    // (None: it stays); for a key pressed on a control, the control it leads
    // to. press holds the fields of SectionKeyPress by name; arrow down on the
    // search field also ends editing.
    Q_INVOKABLE vindrel::screens::SectionFocus::Target
    focusTarget(vindrel::screens::SectionFocus::Change change,
                vindrel::screens::SectionFocus::Holder holder, bool chipFocused) const;
    Q_INVOKABLE vindrel::screens::SectionFocus::Target keyTarget(const QVariantMap& press);
    SectionFocusFacts focusFacts() const;
    // The back key: inside a category it only leaves it (and is handled).
    Q_INVOKABLE bool onBackKey(bool autoRepeat);
    // A chip chosen: "" (the type shown), "replace" (a new screen of that
    // type replaces this one, where the page can be replaced) or "here".
    Q_INVOKABLE QString chipRoute(const QString& type, bool pageReplaceable) const;
    // Starts editing the search text; false when it was already being edited.
    Q_INVOKABLE bool beginSearchEditing();

    // Category grid scroll positions, kept per type for the process.
    Q_INVOKABLE qreal savedCategoryScroll() const;
    Q_INVOKABLE void saveCategoryScroll(qreal y);

    void showErrorMessageBar(const QString& text);

    // What opening a series does; without one, nothing happens.
    using SeriesPageOpener =
        std::function<QCoro::Task<void>(shell::Navigator&, catalog::CatalogItem)>;
    void setSeriesPageOpener(SeriesPageOpener opener) { seriesOpener_ = std::move(opener); }

  signals:
    void servicesChanged();
    void contentTypeChanged();
    void categoriesChanged();
    void levelChanged();
    void searchTextChanged();
    void searchEditingChanged();
    void resultsChanged();
    void messageTextChanged();
    // The grid goes back to its top.
    void scrollToTopRequested();
    // A page answer (or its failure) was applied; for tests and the benchmark.
    void pageApplied(int page);
    void nowPlayingApplied();
    void favoritesApplied();

  private:
    QCoro::Task<void> loadPage(int page, int generation);
    QCoro::Task<void> loadNowPlaying(QList<catalog::CatalogItem> items, int generation);
    void clearResults();
    void resetResults();
    void notifyFavorites();
    PlayContext playContext();
    void resetForType();

    QPointer<shell::ScreenContext> services_;
    catalog::CatalogRoles catalog_;
    QPointer<shell::Navigator> navigator_;
    shell::PlayerPageOpener opener_;
    SeriesPageOpener seriesOpener_;
    const Clock* clock_ = &Clock::system();

    catalog::ContentType type_ = catalog::ContentType::vod;
    bool started_ = false;
    bool loadingCategories_ = true;
    QList<catalog::CatalogCategory> categoryList_;
    QHash<QString, QString> categoryNames_;
    SectionCategoriesModel categoriesModel_;
    std::optional<QString> selectedCategoryId_;
    bool insideCategory_ = false;
    QString searchText_;
    bool searchEditing_ = false;
    QString query_;
    QString pendingQuery_;
    std::optional<QString> errorText_;
    int totalCount_ = 0;
    int generation_ = 0;
    // Every start of a type counts, so answers for a type left behind are dropped.
    int typeGeneration_ = 0;

    QSet<QString> favoriteIds_;
    // The grid's tiles, with the pages of the result set.
    TileListModel tiles_;
    shell::RowList<SectionChipRow> sectionChips_;
    QList<SectionChipRow> chipRows() const;

    FocusDwell dwell_;
    QTimer searchDebounce_;
    QTimer liveRefreshTimer_;
    QTimer messageTimer_;
    QString messageText_;
};

} // namespace vindrel::screens

/*
 * Drives a catalog section with two levels: a list of categories, then the paged items of one
 * category with a search. start() loads the categories and favorites; entering a category,
 * searching or scrolling asks for pages, which land in tiles_, and live items then get what plays
 * now. Answers arrive through coroutines, so two counters mark the stale ones: generation_ moves
 * when the results are reset, typeGeneration_ when the content type changes. A coroutine compares
 * its counter and checks that the model still exists before it applies an answer. Focus decisions
 * are made by outside functions from a snapshot of this state.
 */
#include "screens/catalog_section_model.h"

#include "common/detached_task.h"
#include "common/errors.h"
#include "common/text.h"
#include "common/translation.h"
#include "screens/content_details_dialog_model.h"
#include "screens/screens_logging.h"
#include "screens/section_kinds.h"
#include "screens/series_detail_model.h"
#include "shell/kit/page_route.h"
#include "shell/kit/style/app_theme.h"

#include <cmath>

namespace vindrel::screens {

using catalog::CatalogItem;
using catalog::ContentType;

namespace {

QString t(const char16_t* text) {
    return translate(QString::fromUtf16(text));
}

// Category grid scroll positions per type, for the whole run.
QHash<QString, qreal>& categoryScrolls() {
    // Static, so a position outlives the model that saved it and a new model for the same type
    // finds it again.
    static QHash<QString, qreal> positions;
    return positions;
}

} // namespace

// Wires the parts together but loads nothing; loading waits for start(). The chip rows get one
// reader per role, and the type text serves as their key.
CatalogSectionModel::CatalogSectionModel(QObject* parent)
    : QObject(parent), categoriesModel_(this), tiles_(this),
      sectionChips_(
          {{"type", [](const SectionChipRow& r) { return QVariant(r.type); }},
           {"title", [](const SectionChipRow& r) { return QVariant(r.title); }},
           {"color", [](const SectionChipRow& r) { return QVariant(r.color); }},
           {"selected", [](const SectionChipRow& r) { return QVariant(r.selected); }}},
          [](const SectionChipRow& r) { return r.type; }, this) {
    sectionChips_.setRows(chipRows());
    searchDebounce_.setSingleShot(true);
    // pendingQuery_ is read when the timer fires, not when it starts, so the latest text is the
    // one applied.
    connect(&searchDebounce_, &QTimer::timeout, this,
            [this] { applyQuery(trimText(pendingQuery_)); });
    liveRefreshTimer_.setSingleShot(false);
    connect(&liveRefreshTimer_, &QTimer::timeout, this, &CatalogSectionModel::refreshLiveGuide);
    messageTimer_.setSingleShot(true);
    connect(&messageTimer_, &QTimer::timeout, this, [this] {
        messageText_.clear();
        emit messageTextChanged();
    });
    // Gives the three timers their default intervals; a caller may set others later.
    setTimings(SectionTimings{});
    connect(&dwell_, &FocusDwell::dwelled, this,
            [this](const QString& key) { onFocusDwell(key.toInt()); });
    tiles_.setContentType(type_);
    connect(&tiles_, &TileListModel::pageWanted, this, &CatalogSectionModel::requestPage);
    categoriesModel_.setCategories(allItemsLabel(), categoryList_);
}

void CatalogSectionModel::setClock(const Clock& clock) {
    // Only the address is kept, so the clock must outlive its use here.
    clock_ = &clock;
    dwell_.setClock(clock);
}

CatalogSectionModel::~CatalogSectionModel() = default;

void CatalogSectionModel::setTimings(const SectionTimings& timings) {
    searchDebounce_.setInterval(timings.searchDebounce);
    liveRefreshTimer_.setInterval(timings.liveGuideCheck);
    messageTimer_.setInterval(timings.messageBar);
}

void CatalogSectionModel::setServices(shell::ScreenContext* services) {
    if (services_ == services)
        return;
    services_ = services;
    if (services) {
        const ScreenServices given = screenServicesOf(services);
        catalog_ = given.catalog;
        navigator_ = given.navigator;
        opener_ = given.opener;
        setClock(*given.clock);
        // An opener installed earlier is kept. The default one looks the services up when a series
        // is opened and holds the context weakly, since it may be gone by then.
        if (!seriesOpener_) {
            QPointer<shell::ScreenContext> context(services);
            seriesOpener_ = [context](shell::Navigator& navigator, CatalogItem series) {
                ScreenServices pageServices = screenServicesOf(context);
                // Without a catalog there is no navigator either: nothing opens.
                pageServices.navigator = pageServices.catalog ? &navigator : nullptr;
                return openSeriesPage(std::move(pageServices), std::move(series));
            };
        }
    }
    emit servicesChanged();
}

void CatalogSectionModel::setContentTypeText(const QString& text) {
    const auto type = catalog::contentTypeFromText(text);
    // Unknown text and the current type change nothing. Before start() only the type and the chips
    // change, because there are no results to reset yet.
    if (!type || *type == type_)
        return;
    type_ = *type;
    sectionChips_.setRows(chipRows());
    emit contentTypeChanged();
    if (started_)
        resetForType();
}

QString CatalogSectionModel::sectionTitle() const {
    return sectionKind(type_).title;
}

QString CatalogSectionModel::allItemsLabel() const {
    return sectionKind(type_).allItemsLabel;
}

QString CatalogSectionModel::typeColor() const {
    return sectionKind(type_).accent;
}

QList<SectionChipRow> CatalogSectionModel::chipRows() const {
    QList<SectionChipRow> chips;
    // The type is dereferenced, so each kind listed here must have one. The chip whose type equals
    // type_ is the selected one.
    for (const SectionKind& kind : catalogSectionKinds())
        chips << SectionChipRow{catalog::contentTypeText(*kind.contentType), kind.title,
                                kind.accent, kind.contentType == type_};
    return chips;
}

QString CatalogSectionModel::categoryTitle() const {
    // No id means the entry for all items. An id without a known name, as while the names are
    // still loading, gets a general title.
    if (!selectedCategoryId_)
        return allItemsLabel();
    const auto it = categoryNames_.constFind(*selectedCategoryId_);
    return it != categoryNames_.constEnd() ? *it : t(u"Categoría");
}

void CatalogSectionModel::setSearchEditing(bool editing) {
    if (searchEditing_ == editing)
        return;
    searchEditing_ = editing;
    emit searchEditingChanged();
}

QString CatalogSectionModel::itemBody() const {
    // The order matters. An error takes over the view only while no page is held: if a later page
    // fails, the tiles already loaded stay on screen. "empty" needs both loads to be at rest;
    // until then a total of 0 may just mean that no answer has come, so the spinner shows.
    if (errorText_ && tiles_.pages().isEmpty())
        return QStringLiteral("retry");
    if (totalCount_ > 0)
        return QStringLiteral("grid");
    if (!tiles_.pages().anyInFlight() && !loadingCategories_)
        return QStringLiteral("empty");
    return QStringLiteral("spinner");
}

QString CatalogSectionModel::categoryBody() const {
    if (loadingCategories_)
        return QStringLiteral("spinner");
    // Loading is tested first, and an error counts only without categories, so a failed page of
    // items does not hide a list that was loaded.
    if (errorText_ && categoryList_.isEmpty())
        return QStringLiteral("error");
    return QStringLiteral("grid");
}

void CatalogSectionModel::start() {
    // A second call would load the categories twice.
    if (started_)
        return;
    started_ = true;
    if (type_ == ContentType::live)
        liveRefreshTimer_.start();
    startDetached(loadCategories(), lcScreens(), QStringLiteral("section: categories"));
}

QCoro::Task<void> CatalogSectionModel::loadCategories() {
    // Used after each wait, because the model can be destroyed while the coroutine is suspended.
    QPointer<CatalogSectionModel> self(this);
    // The counter and the type are copied before the first wait, so both requests ask for the same
    // type even if the user switches in between.
    const int typeGeneration = typeGeneration_;
    const ContentType type = type_;
    QList<catalog::CatalogCategory> categories;
    QList<catalog::FavoriteEntry> favorites;
    std::exception_ptr failure;
    try {
        if (!catalog_)
            throw StateError(catalog::kNoActiveProviderText);
        categories = co_await catalog_.browsing->loadCategories(type);
        if (!self)
            co_return;
        favorites = co_await catalog_.library->loadFavorites(type);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the type changes from live to movies during the wait, typeGeneration_ is one higher than
    // the copy. The live answer is dropped here, and loadingCategories_ stays true for the newer
    // load.
    if (!self || self->typeGeneration_ != typeGeneration)
        co_return;
    self->loadingCategories_ = false;
    // Categories and favorites are applied together: if the favorites fail after the categories
    // arrived, neither is stored and the error is shown.
    if (failure) {
        qCWarning(lcScreens) << "section: the categories could not be loaded";
        self->errorText_ = describeError(failure);
    } else {
        self->categoryList_ = categories;
        self->categoryNames_.clear();
        for (const auto& c : categories)
            self->categoryNames_.insert(c.id, c.name);
        self->favoriteIds_.clear();
        for (const auto& f : favorites)
            self->favoriteIds_.insert(f.stream_id);
        self->tiles_.setFavorites(self->favoriteIds_);
    }
    self->categoriesModel_.setCategories(self->allItemsLabel(), self->categoryList_);
    emit self->categoriesChanged();
    emit self->levelChanged();
    // A category entered while the list was loading had its first page held back by enterCategory;
    // it is requested now.
    if (self->insideCategory_)
        self->requestPage(0);
    emit self->resultsChanged();
}

// Leaves generation_ and the signals to its callers. They raise the counter first, so that a page
// still on its way cannot fill the cleared list, and emit once their state is complete.
void CatalogSectionModel::clearResults() {
    tiles_.clearPages();
    totalCount_ = 0;
    errorText_.reset();
    dwell_.clear();
}

void CatalogSectionModel::enterCategoryAt(int entry) {
    // Entry 0 stands for all items and entry n for category n - 1. With 3 categories, 0 to 3 are
    // valid: 3 opens the last one and 4 is ignored.
    if (entry < 0 || entry > categoryList_.size())
        return;
    enterCategory(entry == 0 ? std::nullopt : std::optional(categoryList_.at(entry - 1).id));
}

void CatalogSectionModel::enterCategory(std::optional<QString> categoryId) {
    // A search still waiting for its timer belongs to the earlier level and would otherwise filter
    // the new category.
    searchDebounce_.stop();
    ++generation_;
    selectedCategoryId_ = std::move(categoryId);
    insideCategory_ = true;
    query_.clear();
    // Noted before the text is cleared, so that the signal goes out only for a real change, and
    // after the new state is in place.
    const bool textChanged = !searchText_.isEmpty();
    searchText_.clear();
    clearResults();
    // While the categories load, the page waits: loadCategories requests it when it ends.
    if (!loadingCategories_)
        requestPage(0);
    emit levelChanged();
    if (textChanged)
        emit searchTextChanged();
    emit resultsChanged();
    emit scrollToTopRequested();
}

// The way back from enterCategory: the same clearing, but no page is requested. The selected id
// stays set until another category is entered or the type changes.
void CatalogSectionModel::leaveCategory() {
    setSearchEditing(false);
    searchDebounce_.stop();
    ++generation_;
    insideCategory_ = false;
    query_.clear();
    const bool textChanged = !searchText_.isEmpty();
    searchText_.clear();
    clearResults();
    emit levelChanged();
    if (textChanged)
        emit searchTextChanged();
    emit resultsChanged();
    emit scrollToTopRequested();
}

void CatalogSectionModel::onSearchChanged(const QString& text) {
    // The shown text follows each keystroke at once; only the query waits.
    if (searchText_ != text) {
        searchText_ = text;
        emit searchTextChanged();
    }
    // Each change restarts the wait, so typing n, ne, new without a pause leads to a single query
    // for new. A blank text skips the wait and brings back the unfiltered items.
    searchDebounce_.stop();
    if (!trimText(text).isEmpty()) {
        pendingQuery_ = text;
        searchDebounce_.start();
    } else {
        applyQuery(QString());
    }
}

void CatalogSectionModel::applyQuery(const QString& text) {
    // Compared after trimming, so adding a blank to new keeps the results and loads nothing.
    if (text == query_)
        return;
    query_ = text;
    resetResults();
}

void CatalogSectionModel::resetResults() {
    // Raised before clearing: answers to the former query no longer match and are dropped.
    ++generation_;
    clearResults();
    if (insideCategory_ && !loadingCategories_)
        requestPage(0);
    emit resultsChanged();
    emit scrollToTopRequested();
}

void CatalogSectionModel::requestPage(int page) {
    // The counter at the time of the request travels with it, through the event queue and the
    // load.
    const int g = generation_;
    if (!tiles_.pages().beginRequest(page, g, totalCount_))
        return;
    // Started from the event loop: this runs while the grid builds its cells.
    QMetaObject::invokeMethod(
        this,
        [this, page, g] {
            // The results were reset while the call was queued: the request is closed under its
            // own generation and nothing is loaded. With this model as context, Qt discards the
            // queued call if the model is destroyed.
            if (generation_ != g) {
                tiles_.pages().endRequest(page, g);
                return;
            }
            startDetached(loadPage(page, g), lcScreens(), QStringLiteral("section: page"));
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> CatalogSectionModel::loadPage(int page, int g) {
    QPointer<CatalogSectionModel> self(this);
    catalog::CatalogPage answer;
    std::exception_ptr failure;
    try {
        if (!catalog_)
            throw StateError(catalog::kNoActiveProviderText);
        // Pages count from 0 and the catalog takes an item offset: page 2 starts at twice
        // kPageSize.
        answer = co_await catalog_.browsing->loadCatalogPage(selectedCategoryId_, page * kPageSize,
                                                             query_, type_);
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before anything is written, so neither the items nor the error of an older query or
    // category reach the current list.
    if (!self || self->generation_ != g)
        co_return;
    self->tiles_.pages().endRequest(page, g);
    if (failure) {
        qCWarning(lcScreens) << "section: a page could not be loaded";
        // The page is marked as failed until retryFailedPages clears the mark. pageApplied is
        // emitted here too, so listeners hear that the page has settled either way.
        self->tiles_.pages().markFailed(page, g);
        self->errorText_ = describeError(failure);
        emit self->resultsChanged();
        emit self->pageApplied(page);
        co_return;
    }
    // Copied before the answer is moved into tiles_, because the now-playing request below still
    // needs the items.
    const QList<CatalogItem> items = answer.items;
    self->totalCount_ = answer.total;
    self->tiles_.storePage(page, std::move(answer));
    emit self->resultsChanged();
    emit self->pageApplied(page);
    // Runs as a task of its own after the tiles are announced, so a slow or failing guide does not
    // hold up the page.
    if (self->type_ == ContentType::live && !items.isEmpty())
        startDetached(self->loadNowPlaying(items, g), lcScreens(),
                      QStringLiteral("section: now playing"));
}

std::optional<CatalogItem> CatalogSectionModel::itemAt(int index) const {
    // A null pointer, for an index without a loaded item, becomes nullopt. The item is copied, so
    // the caller's value survives a reset of the pages.
    const CatalogItem* item = tiles_.pages().item(index);
    return item ? std::optional(*item) : std::nullopt;
}

void CatalogSectionModel::onScroll(qreal remainingDistance) {
    // Nothing is prefetched before a first page is held. With page 1 as the highest one held,
    // coming near the end asks for page 2.
    if (totalCount_ <= 0 || remainingDistance >= kScrollPrefetchDistance ||
        tiles_.pages().isEmpty())
        return;
    requestPage(tiles_.pages().highestPage() + 1);
}

// Callers make sure that catalog_ is set. The items are taken by value because the coroutine
// outlives the call that started it.
QCoro::Task<void> CatalogSectionModel::loadNowPlaying(QList<CatalogItem> items, int g) {
    QPointer<CatalogSectionModel> self(this);
    QMap<QString, catalog::EpgProgram> answer;
    try {
        answer = co_await catalog_.guide->loadNowPlaying(items);
    } catch (...) {
        // Only logged: the tiles stay usable without the guide, so no error text is set.
        qCWarning(lcScreens) << "section: what plays now could not be loaded";
        co_return;
    }
    // The items belong to the results of generation g; after a reset the tiles show others.
    if (!self || self->generation_ != g)
        co_return;
    self->tiles_.applyNowPlaying(items, answer);
    emit self->nowPlayingApplied();
}

void CatalogSectionModel::refreshLiveGuide() {
    if (type_ != ContentType::live || !catalog_)
        return;
    // The timer ticks regularly, but the guide is asked only once a programme shown has ended by
    // the clock.
    if (!tiles_.pages().anyProgrammeEnded(clock_->now()))
        return;
    startDetached(loadNowPlaying(tiles_.pages().items(), generation_), lcScreens(),
                  QStringLiteral("section: now playing"));
}

void CatalogSectionModel::notifyFavorites() {
    tiles_.setFavorites(favoriteIds_);
    emit favoritesApplied();
}

QCoro::Task<void> CatalogSectionModel::refreshFavoriteIds() {
    QPointer<CatalogSectionModel> self(this);
    if (!catalog_)
        co_return;
    QList<catalog::FavoriteEntry> favorites;
    try {
        favorites = co_await catalog_.library->loadFavorites(type_);
    } catch (...) {
        // The ids known so far stay in place, so the marks on the tiles do not vanish on a failed
        // reload.
        qCWarning(lcScreens) << "section: the favorites could not be reloaded";
        co_return;
    }
    if (!self)
        co_return;
    self->favoriteIds_.clear();
    for (const auto& f : favorites)
        self->favoriteIds_.insert(f.stream_id);
    self->notifyFavorites();
}

// Unlike the loads above, a failure is passed on to the awaiting caller, and the marks then stay
// as they were.
QCoro::Task<bool> CatalogSectionModel::toggleFavorite(CatalogItem item) {
    QPointer<CatalogSectionModel> self(this);
    if (!catalog_)
        throw StateError(catalog::kNoActiveProviderText);
    const bool state = co_await catalog_.library->toggleFavorite(item);
    // The new state is the library's answer, not a guess made beforehand. If the model is gone the
    // caller still gets it, and just the update of the marks is skipped.
    if (self) {
        if (state)
            self->favoriteIds_.insert(item.id);
        else
            self->favoriteIds_.remove(item.id);
        self->notifyFavorites();
    }
    co_return state;
}

void CatalogSectionModel::retryFailedPages() {
    errorText_.reset();
    // Marks and error go first, so that the requests below start from a clean state. Page 0 is
    // requested explicitly because the retry view may have no cells to ask for it.
    tiles_.pages().clearFailed();
    if (insideCategory_ && !loadingCategories_)
        requestPage(0);
    // The cells shown ask for their pages again.
    tiles_.showAgain();
    emit resultsChanged();
}

// A snapshot of the state that decides where focus goes; focusTarget and keyTarget both use it, so
// they judge by the same facts.
SectionFocusFacts CatalogSectionModel::focusFacts() const {
    return SectionFocusFacts{
        insideCategory_, loadingCategories_,         searchEditing_, itemBody(), categoryBody(),
        tiles_.count(),  categoriesModel_.rowCount()};
}

SectionFocus::Target CatalogSectionModel::focusTarget(SectionFocus::Change change,
                                                      SectionFocus::Holder holder,
                                                      bool chipFocused) const {
    return sectionFocusTarget(focusFacts(), change, holder, chipFocused);
}

SectionFocus::Target CatalogSectionModel::keyTarget(const QVariantMap& press) {
    SectionKeyPress p;
    p.on = SectionFocus::Target(press.value(QStringLiteral("on")).toInt());
    p.key = SectionFocus::Key(press.value(QStringLiteral("key")).toInt());
    p.autoRepeat = press.value(QStringLiteral("autoRepeat")).toBool();
    p.index = press.value(QStringLiteral("index")).toInt();
    // A missing shownType counts as true, while the other missing entries become 0 or false.
    p.shownType = press.value(QStringLiteral("shownType"), true).toBool();
    p.onScreen = press.value(QStringLiteral("onScreen")).toBool();
    p.cursorAtStart = press.value(QStringLiteral("cursorAtStart")).toBool();
    p.cursorAtEnd = press.value(QStringLiteral("cursorAtEnd")).toBool();
    // The target is worked out before editing ends: the facts include searchEditing_, so the
    // reverse order would judge the key by the wrong state.
    const SectionFocus::Target target = sectionKeyTarget(focusFacts(), p);
    if (p.on == SectionFocus::SearchField && p.key == SectionFocus::Down)
        setSearchEditing(false);
    return target;
}

bool CatalogSectionModel::onBackKey(bool autoRepeat) {
    // False means that the key was not used here. Repeats of a held key are refused, so holding it
    // does not count as a new press.
    if (autoRepeat || !insideCategory_)
        return false;
    leaveCategory();
    return true;
}

QString CatalogSectionModel::chipRoute(const QString& type, bool pageReplaceable) const {
    // The chip of the current type leads nowhere and gives an empty route. For another type the
    // caller learns whether to replace the page or switch the section in place.
    if (type == contentTypeText())
        return {};
    return pageReplaceable ? QStringLiteral("replace") : QStringLiteral("here");
}

bool CatalogSectionModel::beginSearchEditing() {
    // True only for the call that starts the editing, so a repeated request can be told apart.
    if (searchEditing_)
        return false;
    setSearchEditing(true);
    return true;
}

bool CatalogSectionModel::onCloseRequested() {
    // The result has the opposite sense of onBackKey: true lets the page close. Inside a category
    // the request is used up by going back one level.
    if (!insideCategory_)
        return true;
    leaveCategory();
    return false;
}

void CatalogSectionModel::goHome() {
    if (!navigator_)
        return;
    // pop() returning false ends the loop, when there is nothing more to pop.
    while (navigator_->pop()) {
    }
}

void CatalogSectionModel::selectSection(const QString& type) {
    setContentTypeText(type);
}

void CatalogSectionModel::resetForType() {
    searchDebounce_.stop();
    // Both counters move: the first drops pages and guide answers on their way, the second drops
    // categories of the former type.
    ++generation_;
    ++typeGeneration_;
    // Set before the signals below, so that views reading categoryBody then get the spinner and
    // not an empty grid.
    loadingCategories_ = true;
    categoryList_.clear();
    categoryNames_.clear();
    favoriteIds_.clear();
    selectedCategoryId_.reset();
    insideCategory_ = false;
    setSearchEditing(false);
    query_.clear();
    searchText_.clear();
    tiles_.pages().clearFailed();
    tiles_.setContentType(type_);
    tiles_.setFavorites(favoriteIds_);
    clearResults();
    categoriesModel_.setCategories(allItemsLabel(), categoryList_);
    // Only live items have a guide to keep current, so the check runs for that type alone.
    if (type_ == ContentType::live)
        liveRefreshTimer_.start();
    else
        liveRefreshTimer_.stop();
    emit categoriesChanged();
    emit levelChanged();
    emit searchTextChanged();
    emit resultsChanged();
    // Started after the old type's data is gone and announced, so even an answer that comes at
    // once is not wiped.
    startDetached(loadCategories(), lcScreens(), QStringLiteral("section: categories"));
}

qreal CatalogSectionModel::savedCategoryScroll() const {
    // The key joins a fixed prefix and the type text, as in saveCategoryScroll; the two must
    // match. A type with no saved position starts at the top, 0.
    return categoryScrolls().value(QStringLiteral("categories:") + contentTypeText(), 0);
}

void CatalogSectionModel::saveCategoryScroll(qreal y) {
    categoryScrolls().insert(QStringLiteral("categories:") + contentTypeText(), y);
}

} // namespace vindrel::screens

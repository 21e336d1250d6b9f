#include "screens/catalog_section_model.h"

#include "common/detached_task.h"
#include "common/errors.h"
#include "common/logging.h"
#include "common/text.h"
#include "common/translation.h"
#include "screens/content_details_dialog_model.h"
#include "screens/series_detail_model.h"
#include "shell/kit/page_route.h"
#include "shell/kit/style/app_theme.h"
#include "shell/session/catalog_session.h"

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
    static QHash<QString, qreal> positions;
    return positions;
}

QCoro::Task<bool> toggleThrough(QPointer<CatalogSectionModel> screen, CatalogItem item) {
    if (!screen)
        throw StateError(QStringLiteral("the section screen is gone"));
    co_return co_await screen->toggleFavorite(std::move(item));
}

} // namespace

QList<SectionType> sectionTypes() {
    const shell::AppTheme theme = shell::buildAppTheme();
    return {
        {ContentType::live, t(u"TV en directo"), t(u"Todos los canales"), theme.liveAccent.name()},
        {ContentType::vod, t(u"Películas"), t(u"Todas las películas"), theme.movieAccent.name()},
        {ContentType::series, t(u"Series"), t(u"Todas las series"), theme.seriesAccent.name()},
    };
}

QVariantMap gridGeometryMap(const GridGeometry& g) {
    return {{QStringLiteral("width"), g.width},
            {QStringLiteral("columns"), g.columns},
            {QStringLiteral("cellWidth"), g.cellWidth},
            {QStringLiteral("cellHeight"), g.cellHeight},
            {QStringLiteral("rowSpacing"), g.rowSpacing},
            {QStringLiteral("columnSpacing"), g.columnSpacing}};
}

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
        g.cellHeight = 88;
        g.rowSpacing = 8;
        g.columnSpacing = 10;
        break;
    case GridKind::posters:
        g.width = std::min<qreal>(width, 1440);
        g.columns = g.width < 600 ? 3 : std::clamp(int(std::floor(g.width / 200)), 3, 7);
        g.rowSpacing = g.columnSpacing = 10;
        break;
    }
    if (layoutWidth >= 0)
        g.width = std::min(g.width, layoutWidth);
    g.cellWidth = std::max<qreal>(0, (g.width - (g.columns - 1) * g.columnSpacing) / g.columns);
    if (kind == GridKind::posters)
        g.cellHeight = g.cellWidth / 0.68;
    return g;
}

CatalogSectionModel::CatalogSectionModel(QObject* parent)
    : QObject(parent), categoriesModel_(*this, this), itemsModel_(*this, this),
      sectionChips_(
          {{"type", [](const SectionChipRow& r) { return QVariant(r.type); }},
           {"title", [](const SectionChipRow& r) { return QVariant(r.title); }},
           {"color", [](const SectionChipRow& r) { return QVariant(r.color); }},
           {"selected", [](const SectionChipRow& r) { return QVariant(r.selected); }}},
          [](const SectionChipRow& r) { return r.type; }, this) {
    sectionChips_.setRows(chipRows());
    searchDebounce_.setSingleShot(true);
    connect(&searchDebounce_, &QTimer::timeout, this,
            [this] { applyQuery(trimText(pendingQuery_)); });
    liveRefreshTimer_.setSingleShot(false);
    connect(&liveRefreshTimer_, &QTimer::timeout, this, &CatalogSectionModel::refreshLiveGuide);
    messageTimer_.setSingleShot(true);
    connect(&messageTimer_, &QTimer::timeout, this, [this] {
        messageText_.clear();
        emit messageTextChanged();
    });
    setTimings(SectionTimings{});
    connect(&dwell_, &FocusDwell::dwelled, this,
            [this](const QString& key) { onFocusDwell(key.toInt()); });
    categoriesModel_.refresh();
}

void CatalogSectionModel::setClock(const Clock& clock) {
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
        ownedCatalog_ = given.catalog;
        catalog_ = ownedCatalog_.get();
        navigator_ = given.navigator;
        opener_ = given.opener;
        setClock(*given.clock);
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
    if (!type || *type == type_)
        return;
    type_ = *type;
    sectionChips_.setRows(chipRows());
    emit contentTypeChanged();
    if (started_)
        resetForType();
}

QString CatalogSectionModel::sectionTitle() const {
    for (const SectionType& s : sectionTypes())
        if (s.type == type_)
            return s.title;
    return {};
}

QString CatalogSectionModel::allItemsLabel() const {
    for (const SectionType& s : sectionTypes())
        if (s.type == type_)
            return s.allItemsLabel;
    return {};
}

QString CatalogSectionModel::typeColor() const {
    for (const SectionType& s : sectionTypes())
        if (s.type == type_)
            return s.color;
    return {};
}

QList<SectionChipRow> CatalogSectionModel::chipRows() const {
    QList<SectionChipRow> chips;
    for (const SectionType& s : sectionTypes())
        chips << SectionChipRow{catalog::contentTypeText(s.type), s.title, s.color,
                                s.type == type_};
    return chips;
}

QString CatalogSectionModel::categoryTitle() const {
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
    if (errorText_ && pages_.isEmpty())
        return QStringLiteral("retry");
    if (totalCount_ > 0)
        return QStringLiteral("grid");
    if (requested_.isEmpty() && !loadingCategories_)
        return QStringLiteral("empty");
    return QStringLiteral("spinner");
}

QString CatalogSectionModel::categoryBody() const {
    if (loadingCategories_)
        return QStringLiteral("spinner");
    if (errorText_ && categoryList_.isEmpty())
        return QStringLiteral("error");
    return QStringLiteral("grid");
}

const catalog::EpgProgram* CatalogSectionModel::nowPlayingFor(const QString& id) const {
    const auto it = nowPlaying_.constFind(id);
    return it == nowPlaying_.constEnd() ? nullptr : &*it;
}

void CatalogSectionModel::start() {
    if (started_)
        return;
    started_ = true;
    if (type_ == ContentType::live)
        liveRefreshTimer_.start();
    startDetached(loadCategories(), lcScreens(), QStringLiteral("section: categories"));
}

QCoro::Task<void> CatalogSectionModel::loadCategories() {
    QPointer<CatalogSectionModel> self(this);
    const int typeGeneration = typeGeneration_;
    const ContentType type = type_;
    QList<catalog::CatalogCategory> categories;
    QList<catalog::FavoriteEntry> favorites;
    std::exception_ptr failure;
    try {
        if (!catalog_)
            throw StateError(noActiveProviderText());
        categories = co_await catalog_->loadCategories(type);
        if (!self)
            co_return;
        favorites = co_await catalog_->loadFavorites(type);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->typeGeneration_ != typeGeneration)
        co_return;
    self->loadingCategories_ = false;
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
    }
    self->categoriesModel_.refresh();
    emit self->categoriesChanged();
    emit self->levelChanged();
    if (self->insideCategory_)
        self->requestPage(0);
    emit self->resultsChanged();
}

void CatalogSectionModel::clearResults() {
    pages_.clear();
    pageOrder_.clear();
    requested_.clear();
    nowPlaying_.clear();
    totalCount_ = 0;
    errorText_.reset();
    dwell_.clear();
    itemsModel_.clear();
}

void CatalogSectionModel::enterCategoryAt(int entry) {
    if (entry < 0 || entry > categoryList_.size())
        return;
    enterCategory(entry == 0 ? std::nullopt : std::optional(categoryList_.at(entry - 1).id));
}

void CatalogSectionModel::enterCategory(std::optional<QString> categoryId) {
    searchDebounce_.stop();
    ++generation_;
    selectedCategoryId_ = std::move(categoryId);
    insideCategory_ = true;
    query_.clear();
    const bool textChanged = !searchText_.isEmpty();
    searchText_.clear();
    clearResults();
    if (!loadingCategories_)
        requestPage(0);
    emit levelChanged();
    if (textChanged)
        emit searchTextChanged();
    emit resultsChanged();
    emit scrollToTopRequested();
}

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
    if (searchText_ != text) {
        searchText_ = text;
        emit searchTextChanged();
    }
    searchDebounce_.stop();
    if (!trimText(text).isEmpty()) {
        pendingQuery_ = text;
        searchDebounce_.start();
    } else {
        applyQuery(QString());
    }
}

void CatalogSectionModel::applyQuery(const QString& text) {
    if (text == query_)
        return;
    query_ = text;
    resetResults();
}

void CatalogSectionModel::resetResults() {
    ++generation_;
    clearResults();
    if (insideCategory_ && !loadingCategories_)
        requestPage(0);
    emit resultsChanged();
    emit scrollToTopRequested();
}

void CatalogSectionModel::requestPage(int page) {
    const int g = generation_;
    if (page < 0 || pages_.contains(page))
        return;
    if (totalCount_ > 0 && qint64(page) * kPageSize >= totalCount_)
        return;
    if (requested_.value(page, -1) == g || failed_.value(page, -1) == g)
        return;
    requested_.insert(page, g);
    // Started from the event loop: this runs while the grid builds its cells.
    QMetaObject::invokeMethod(
        this,
        [this, page, g] {
            if (generation_ != g) {
                if (requested_.value(page, -1) == g)
                    requested_.remove(page);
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
            throw StateError(noActiveProviderText());
        answer = co_await catalog_->loadCatalogPage(selectedCategoryId_, page * kPageSize, query_,
                                                    type_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->generation_ != g)
        co_return;
    if (self->requested_.value(page, -1) == g)
        self->requested_.remove(page);
    if (failure) {
        qCWarning(lcScreens) << "section: a page could not be loaded";
        self->failed_.insert(page, g);
        self->errorText_ = describeError(failure);
        emit self->resultsChanged();
        emit self->pageApplied(page);
        co_return;
    }
    if (!self->pages_.contains(page))
        self->pageOrder_.append(page);
    const QList<CatalogItem> items = answer.items;
    self->pages_.insert(page, std::move(answer));
    self->totalCount_ = self->pages_.value(page).total;
    self->itemsModel_.setCount(self->totalCount_);
    self->trimPageCache(page);
    self->itemsModel_.rowsChanged(page * kPageSize, page * kPageSize + kPageSize - 1);
    emit self->resultsChanged();
    emit self->pageApplied(page);
    if (self->type_ == ContentType::live && !items.isEmpty())
        startDetached(self->loadNowPlaying(items, g), lcScreens(),
                      QStringLiteral("section: now playing"));
}

void CatalogSectionModel::trimPageCache(int loaded) {
    while (pages_.size() > kMaxCachedPages) {
        int candidate = pageOrder_.first();
        for (int index : std::as_const(pageOrder_))
            if (std::abs(index - loaded) > std::abs(candidate - loaded))
                candidate = index;
        pages_.remove(candidate);
        pageOrder_.removeOne(candidate);
        itemsModel_.rowsChanged(candidate * kPageSize, candidate * kPageSize + kPageSize - 1);
    }
    pruneNowPlaying();
}

QSet<QString> CatalogSectionModel::cachedIds() const {
    QSet<QString> ids;
    for (const auto& page : pages_)
        for (const auto& item : page.items)
            ids.insert(item.id);
    return ids;
}

void CatalogSectionModel::pruneNowPlaying() {
    if (nowPlaying_.isEmpty())
        return;
    const QSet<QString> ids = cachedIds();
    for (auto it = nowPlaying_.begin(); it != nowPlaying_.end();)
        it = ids.contains(it.key()) ? std::next(it) : nowPlaying_.erase(it);
}

const CatalogItem* CatalogSectionModel::buildItem(int index) {
    if (index < 0)
        return nullptr;
    const int page = index / kPageSize;
    const int slot = index % kPageSize;
    requestPage(page);
    const auto it = pages_.constFind(page);
    if (it == pages_.constEnd() || slot >= it->items.size())
        return nullptr;
    if (slot >= kPrefetchSlot)
        requestPage(page + 1);
    return &it->items.at(slot);
}

std::optional<CatalogItem> CatalogSectionModel::itemAt(int index) const {
    if (index < 0)
        return std::nullopt;
    const auto it = pages_.constFind(index / kPageSize);
    if (it == pages_.constEnd() || index % kPageSize >= it->items.size())
        return std::nullopt;
    return it->items.at(index % kPageSize);
}

void CatalogSectionModel::onScroll(qreal remainingDistance) {
    if (totalCount_ <= 0 || remainingDistance >= kScrollPrefetchDistance || pageOrder_.isEmpty())
        return;
    requestPage(*std::max_element(pageOrder_.cbegin(), pageOrder_.cend()) + 1);
}

QCoro::Task<void> CatalogSectionModel::loadNowPlaying(QList<CatalogItem> items, int g) {
    QPointer<CatalogSectionModel> self(this);
    QMap<QString, catalog::EpgProgram> answer;
    try {
        answer = co_await catalog_->loadNowPlaying(items);
    } catch (...) {
        qCWarning(lcScreens) << "section: what plays now could not be loaded";
        co_return;
    }
    if (!self || self->generation_ != g)
        co_return;
    const QSet<QString> ids = self->cachedIds();
    self->pruneNowPlaying();
    QSet<QString> touched;
    for (const CatalogItem& item : items) {
        const auto found = answer.constFind(item.id);
        if (found == answer.constEnd()) {
            if (self->nowPlaying_.remove(item.id))
                touched.insert(item.id);
        } else if (ids.contains(item.id)) {
            if (self->nowPlaying_.value(item.id) != *found)
                touched.insert(item.id);
            self->nowPlaying_.insert(item.id, *found);
        }
    }
    self->notifyNowPlaying(touched);
    emit self->nowPlayingApplied();
}

void CatalogSectionModel::notifyNowPlaying(const QSet<QString>& ids) {
    if (ids.isEmpty())
        return;
    for (auto it = pages_.cbegin(); it != pages_.cend(); ++it)
        for (int slot = 0; slot < it->items.size(); ++slot)
            if (ids.contains(it->items.at(slot).id)) {
                const int row = it.key() * kPageSize + slot;
                itemsModel_.rowsChanged(row, row, {SectionItemsModel::ProgramLineRole});
            }
}

void CatalogSectionModel::refreshLiveGuide() {
    if (type_ != ContentType::live || !catalog_)
        return;
    const QDateTime now = clock_->now();
    bool ended = false;
    for (const auto& programme : std::as_const(nowPlaying_))
        if (programme.end && *programme.end <= now) {
            ended = true;
            break;
        }
    if (!ended)
        return;
    QList<CatalogItem> items;
    for (int page : std::as_const(pageOrder_))
        items += pages_.value(page).items;
    startDetached(loadNowPlaying(items, generation_), lcScreens(),
                  QStringLiteral("section: now playing"));
}

void CatalogSectionModel::notifyFavorites() {
    for (int page : std::as_const(pageOrder_))
        itemsModel_.rowsChanged(page * kPageSize, page * kPageSize + kPageSize - 1,
                                {SectionItemsModel::IsFavoriteRole});
    emit favoritesApplied();
}

QCoro::Task<void> CatalogSectionModel::refreshFavoriteIds() {
    QPointer<CatalogSectionModel> self(this);
    if (!catalog_)
        co_return;
    QList<catalog::FavoriteEntry> favorites;
    try {
        favorites = co_await catalog_->loadFavorites(type_);
    } catch (...) {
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

QCoro::Task<bool> CatalogSectionModel::toggleFavorite(CatalogItem item) {
    QPointer<CatalogSectionModel> self(this);
    if (!catalog_)
        throw StateError(noActiveProviderText());
    const bool state = co_await catalog_->toggleFavorite(item);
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
    failed_.clear();
    if (insideCategory_ && !loadingCategories_)
        requestPage(0);
    // The cells shown ask for their pages again.
    itemsModel_.rowsChanged(0, itemsModel_.count() - 1, {SectionItemsModel::LoadedRole});
    emit resultsChanged();
}

PlayContext CatalogSectionModel::playContext() {
    QPointer<CatalogSectionModel> self(this);
    return PlayContext{catalog_, navigator_, opener_, QPointer<QObject>(this),
                       [self](const QString& text) {
                           if (self)
                               self->showErrorMessageBar(text);
                       }};
}

void CatalogSectionModel::openItem(int index) {
    const auto item = itemAt(index);
    if (!item)
        return;
    QPointer<CatalogSectionModel> self(this);
    startDetached(openItemFlow(*item), lcScreens(), QStringLiteral("section: open item"),
                  [self](const QString& text) {
                      if (self)
                          self->showErrorMessageBar(text);
                  });
}

QCoro::Task<void> CatalogSectionModel::openItemFlow(CatalogItem item) {
    QPointer<CatalogSectionModel> self(this);
    switch (item.content_type) {
    case ContentType::vod:
        co_await showMovieDetails(std::move(item));
        break;
    case ContentType::live:
        startPlayback([self, item] {
            if (self)
                startDetached(self->playItem(item), lcScreens(), QStringLiteral("section: play"));
        });
        break;
    case ContentType::series:
        if (!seriesOpener_ || !navigator_) {
            qCWarning(lcScreens) << "section: no series page to open";
            co_return;
        }
        co_await seriesOpener_(*navigator_, item);
        if (self)
            co_await self->refreshFavoriteIds();
        break;
    }
}

QCoro::Task<void> CatalogSectionModel::playItem(CatalogItem item) {
    QPointer<CatalogSectionModel> self(this);
    co_await openPlayer(playContext(), std::move(item));
    if (self)
        co_await self->refreshFavoriteIds();
}

QCoro::Task<void> CatalogSectionModel::showMovieDetails(CatalogItem item) {
    QPointer<CatalogSectionModel> self(this);
    if (!navigator_)
        co_return;
    std::optional<QString> categoryName;
    if (item.category_id && categoryNames_.contains(*item.category_id))
        categoryName = categoryNames_.value(*item.category_id);
    else if (selectedCategoryId_)
        categoryName = categoryTitle();
    SectionCatalog* catalog = catalog_;
    auto loader = [catalog, item]() -> QCoro::Task<catalog::ContentDetails> {
        if (!catalog)
            throw StateError(noActiveProviderText());
        return catalog->loadContentDetails(item);
    };
    auto toggle = [self, item] { return toggleThrough(self, item); };
    auto dialog = std::make_unique<ContentDetailsDialogModel>(
        item, categoryName, loader, favoriteIds_.contains(item.id), toggle);
    const std::chrono::milliseconds messageBarTime(messageTimer_.interval());
    const bool play =
        co_await showContentDetailsDialog(*navigator_, std::move(dialog), messageBarTime);
    if (self && play)
        co_await self->playItem(std::move(item));
}

void CatalogSectionModel::onFocusDwell(int index) {
    const auto item = itemAt(index);
    if (!item || item->content_type != ContentType::series || !catalog_)
        return;
    // Only readies the episodes; the series page shows any failure itself.
    startDetached(catalog_->ensureSeriesEpisodes(*item), lcScreens(),
                  QStringLiteral("section: episodes ahead"));
}

void CatalogSectionModel::onTileResting(int index, bool resting) {
    if (resting) {
        const auto item = itemAt(index);
        if (!item || item->content_type != ContentType::series)
            return;
    }
    dwell_.setResting(QString::number(index), resting);
}

QString CatalogSectionModel::searchFieldKey(const QString& key, bool autoRepeat,
                                            bool firstTileOnScreen, bool cursorAtStart,
                                            bool cursorAtEnd) {
    if (key == u"select")
        return !searchEditing_ && !autoRepeat ? QStringLiteral("startEditing") : QString();
    if (key == u"down") {
        setSearchEditing(false);
        return firstTileOnScreen ? QStringLiteral("firstTile") : QString();
    }
    if (key == u"up")
        return QStringLiteral("back");
    // While editing, left and right move the text cursor; at its ends they stop there.
    if (key == u"right") {
        if (searchEditing_)
            return cursorAtEnd ? QStringLiteral("stay") : QString();
        return QStringLiteral("home");
    }
    if (key == u"left")
        return searchEditing_ && cursorAtStart ? QStringLiteral("stay") : QString();
    return {};
}

QString CatalogSectionModel::topButtonKey(const QString& button, const QString& key) const {
    if (key != u"down")
        return {};
    // "Inicio" shows only inside a category; "Volver" leads down to the search field only there,
    // and only while it is shown (the retry panel stands alone).
    if ((button == u"home" || insideCategory_) && itemBody() != u"retry")
        return QStringLiteral("search");
    return {};
}

QString CatalogSectionModel::chipKey(const QString& type, const QString& key,
                                     bool allItemsOnScreen) const {
    if (key != u"down" || type != contentTypeText() || loadingCategories_ || !allItemsOnScreen ||
        insideCategory_)
        return {};
    return QStringLiteral("allItems");
}

QString CatalogSectionModel::categoryEntryKey(int entry, const QString& key) const {
    // The chips show only at the category level.
    return key == u"up" && entry == 0 && !insideCategory_ ? QStringLiteral("chip") : QString();
}

QString CatalogSectionModel::tileKey(int index, const QString& key) const {
    return key == u"up" && index == 0 ? QStringLiteral("search") : QString();
}

bool CatalogSectionModel::onBackKey(bool autoRepeat) {
    if (autoRepeat || !insideCategory_)
        return false;
    leaveCategory();
    return true;
}

QString CatalogSectionModel::chipRoute(const QString& type, bool pageReplaceable) const {
    if (type == contentTypeText())
        return {};
    return pageReplaceable ? QStringLiteral("replace") : QStringLiteral("here");
}

bool CatalogSectionModel::beginSearchEditing() {
    if (searchEditing_)
        return false;
    setSearchEditing(true);
    return true;
}

bool CatalogSectionModel::onCloseRequested() {
    if (!insideCategory_)
        return true;
    leaveCategory();
    return false;
}

void CatalogSectionModel::goHome() {
    if (!navigator_)
        return;
    while (navigator_->pop()) {
    }
}

void CatalogSectionModel::selectSection(const QString& type) {
    setContentTypeText(type);
}

void CatalogSectionModel::resetForType() {
    searchDebounce_.stop();
    ++generation_;
    ++typeGeneration_;
    loadingCategories_ = true;
    categoryList_.clear();
    categoryNames_.clear();
    favoriteIds_.clear();
    selectedCategoryId_.reset();
    insideCategory_ = false;
    setSearchEditing(false);
    query_.clear();
    searchText_.clear();
    failed_.clear();
    clearResults();
    categoriesModel_.refresh();
    if (type_ == ContentType::live)
        liveRefreshTimer_.start();
    else
        liveRefreshTimer_.stop();
    emit categoriesChanged();
    emit levelChanged();
    emit searchTextChanged();
    emit resultsChanged();
    startDetached(loadCategories(), lcScreens(), QStringLiteral("section: categories"));
}

qreal CatalogSectionModel::savedCategoryScroll() const {
    return categoryScrolls().value(QStringLiteral("categories:") + contentTypeText(), 0);
}

void CatalogSectionModel::saveCategoryScroll(qreal y) {
    categoryScrolls().insert(QStringLiteral("categories:") + contentTypeText(), y);
}

QVariantMap CatalogSectionModel::geometry(const QString& grid, qreal availableWidth,
                                          qreal layoutWidth) const {
    const GridKind kind = grid == QLatin1String("categories") ? GridKind::categories
                          : grid == QLatin1String("channels") ? GridKind::channels
                                                              : GridKind::posters;
    return gridGeometryMap(gridGeometry(kind, availableWidth, layoutWidth));
}

void CatalogSectionModel::showErrorMessageBar(const QString& text) {
    messageText_ = text;
    emit messageTextChanged();
    messageTimer_.start();
}

} // namespace vindrel::screens

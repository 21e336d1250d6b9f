/*
 * Drives the favorites screen: one list of favorites is loaded, split by content type into three
 * tile lists, and completed with what is on now for the channels. load() starts a new generation,
 * loadFlow() fills items_ and then loadNowPlaying() fills nowPlaying_; both rebuild the tiles
 * through applyRows(). A timer asks for the programmes again once one has ended. The screen can
 * close or be destroyed while a coroutine waits, so the member coroutines check a QPointer and
 * closed_ before touching the model again, and the loads also compare their generation.
 */
#include "screens/favorites_model.h"

#include "common/detached_task.h"
#include "common/dropped_failure.h"
#include "common/errors.h"
#include "screens/content_details_dialog_model.h"
#include "screens/screens_logging.h"
#include "screens/series_detail_model.h"
#include "screens/tile_text.h"
#include "shell/kit/page_route.h"

namespace vindrel::screens {

using catalog::CatalogItem;
using catalog::ContentType;

namespace {

QString rowKey(const CatalogItem& item) {
    return catalog::contentTypeText(item.content_type) + u':' + item.id;
}

QList<CatalogItem> itemsOfType(const QList<CatalogItem>& items, ContentType type) {
    QList<CatalogItem> out;
    for (const CatalogItem& item : items)
        if (item.content_type == type)
            out << item;
    return out;
}

// A free coroutine with parameters taken by value: its frame keeps its own copies, so it does not
// depend on the lambda that called it still existing. When the screen is gone, the error reaches
// whoever awaits the task.
QCoro::Task<bool> toggleThrough(QPointer<FavoritesModel> screen, CatalogItem item) {
    if (!screen)
        throw StateError(QStringLiteral("the favorites screen is gone"));
    co_return co_await screen->toggleFavorite(std::move(item));
}

} // namespace

FavoritesModel::FavoritesModel(ScreenServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), channels_(this), movies_(this),
      series_(this) {
    connect(&guideTimer_, &QTimer::timeout, this, &FavoritesModel::refreshGuide);
    messageTimer_.setSingleShot(true);
    connect(&messageTimer_, &QTimer::timeout, this, [this] {
        messageText_.clear();
        emit messageTextChanged();
    });
    setTimings(FavoritesTimings{});
    // FocusDwell keeps only a pointer to the clock, so the clock must be set and must outlive this
    // model.
    dwell_.setClock(*services_.clock);
    connect(&dwell_, &FocusDwell::dwelled, this, [this](const QString& key) {
        // Undoes the key built in onTileResting(): "series:3" becomes section "series" and index
        // 3.
        const qsizetype colon = key.lastIndexOf(u':');
        onFocusDwell(key.left(colon), key.mid(colon + 1).toInt());
    });
}

FavoritesModel::~FavoritesModel() = default;

void FavoritesModel::setTimings(const FavoritesTimings& timings) {
    guideTimer_.setInterval(timings.guideCheck);
    messageTimer_.setInterval(timings.messageBar);
}

QString FavoritesModel::body() const {
    // The error is tested first because items_ may still hold the list of an earlier load that
    // succeeded.
    if (errorText_)
        return QStringLiteral("failed");
    if (!items_)
        return QStringLiteral("loading");
    return items_->isEmpty() ? QStringLiteral("empty") : QStringLiteral("listed");
}

QString FavoritesModel::focusSection() const {
    if (channels_.count() > 0)
        return QStringLiteral("live");
    if (movies_.count() > 0)
        return QStringLiteral("vod");
    if (series_.count() > 0)
        return QStringLiteral("series");
    return {};
}

void FavoritesModel::start() {
    // The running guide timer marks the screen as started, so a second call does not load again; a
    // closed screen cannot be restarted.
    if (guideTimer_.isActive() || closed_)
        return;
    load();
    guideTimer_.start();
}

void FavoritesModel::close() {
    closed_ = true;
    guideTimer_.stop();
    messageTimer_.stop();
}

void FavoritesModel::load() {
    // From here on, answers still under way for earlier loads no longer match and are dropped.
    const int g = ++generation_;
    emit generationChanged();
    // The programmes of the last load may be over or wrong by now: the rows
    // show none until this load's answer arrives (or fails).
    if (!nowPlaying_.isEmpty()) {
        nowPlaying_.clear();
        if (items_)
            applyRows();
    }
    startDetached(loadFlow(g), lcScreens(), QStringLiteral("favorites: load"));
}

QCoro::Task<void> FavoritesModel::loadFlow(int g) {
    QPointer<FavoritesModel> self(this);
    QList<CatalogItem> items;
    std::exception_ptr failure;
    try {
        if (!services_.catalog)
            throw StateError(catalog::kNoActiveProviderText);
        items = co_await services_.catalog.library->loadFavoriteItems();
    } catch (...) {
        // The failure is kept rather than handled here, so that the check below drops an outdated
        // failure just like an outdated answer.
        failure = std::current_exception();
    }
    // self comes first: once the model is destroyed, its other members must not be read.
    if (!self || self->closed_ || self->generation_ != g)
        co_return;
    if (failure) {
        qCWarning(lcScreens) << "favorites: the list could not be loaded";
        // items_ stays as it was, so the rows of the last good load remain in the lists while
        // body() reports "failed".
        self->errorText_ = describeError(failure);
    } else {
        self->errorText_.reset();
        self->items_ = items;
    }
    self->applyRows();
    emit self->itemsChanged();
    emit self->itemsApplied();
    // The tiles are already shown at this point; the programme lines follow when the guide
    // answers.
    if (!failure)
        co_await self->loadNowPlaying(items, g);
}

QCoro::Task<void> FavoritesModel::loadNowPlaying(QList<CatalogItem> items, int g) {
    QPointer<FavoritesModel> self(this);
    const QList<CatalogItem> channels = itemsOfType(items, ContentType::live);
    if (channels.isEmpty() || !services_.catalog)
        co_return;
    QMap<QString, catalog::EpgProgram> answer;
    try {
        answer = co_await services_.catalog.guide->loadNowPlaying(channels);
    } catch (...) {
        logDroppedFailure(lcScreens(), "favorites: now playing", std::current_exception());
        // The programmes held so far stay. If an ended one is among them, the next tick of the
        // guide timer asks again.
        co_return;
    }
    if (!self || self->closed_ || self->generation_ != g)
        co_return;
    // Replaces the whole set, so a channel absent from the answer loses its old programme.
    self->nowPlaying_.clear();
    for (auto it = answer.cbegin(); it != answer.cend(); ++it)
        self->nowPlaying_.insert(it.key(), it.value());
    self->applyRows();
    emit self->nowPlayingApplied();
}

void FavoritesModel::applyRows() {
    QList<TileRow> channels;
    QList<TileRow> movies;
    QList<TileRow> series;
    // One bit per filled section: channels 1, movies 2, series 4. Channels and series together
    // give 5, and losing the last channel gives 4. The change is then signalled because
    // focusSection() depends on which sections have rows.
    const int sectionsBefore =
        int(channels_.count() > 0) + int(movies_.count() > 0) * 2 + int(series_.count() > 0) * 4;
    for (const CatalogItem& item : items_.value_or(QList<CatalogItem>())) {
        // Only channels look up a programme; a movie or series whose id equals a channel's id
        // would otherwise show that channel's programme.
        const auto now = item.content_type == ContentType::live ? nowPlaying_.constFind(item.id)
                                                                : nowPlaying_.constEnd();
        const TileRow row =
            tileRow(item, now != nowPlaying_.constEnd() ? &*now : nullptr, true, rowKey(item));
        switch (item.content_type) {
        case ContentType::live:
            channels << row;
            break;
        case ContentType::vod:
            movies << row;
            break;
        case ContentType::series:
            series << row;
            break;
        }
    }
    channels_.setRows(channels);
    movies_.setRows(movies);
    series_.setRows(series);
    const int sectionsAfter =
        int(channels_.count() > 0) + int(movies_.count() > 0) * 2 + int(series_.count() > 0) * 4;
    if (sectionsAfter != sectionsBefore)
        emit itemsChanged();
}

void FavoritesModel::refreshGuide() {
    if (closed_ || !items_)
        return;
    const QDateTime now = services_.clock->now();
    bool ended = false;
    // A programme without an end does not trigger a request. One that has ended is enough to ask
    // for all channels again, under the current generation, so a load started meanwhile makes the
    // answer outdated.
    for (const catalog::EpgProgram& programme : std::as_const(nowPlaying_))
        if (programme.end && *programme.end <= now) {
            ended = true;
            break;
        }
    if (ended)
        startDetached(loadNowPlaying(*items_, generation_), lcScreens(),
                      QStringLiteral("favorites: now playing"));
}

std::optional<CatalogItem> FavoritesModel::itemAt(const QString& section, int index) const {
    const auto type = catalog::contentTypeFromText(section);
    if (!type || !items_ || index < 0)
        return std::nullopt;
    // Filters in the same order as applyRows(), so the index matches the tile. With a channel A, a
    // movie B and a channel C, index 1 of the channels is C.
    const QList<CatalogItem> list = itemsOfType(*items_, *type);
    if (index >= list.size())
        return std::nullopt;
    return list.at(index);
}

PlayContext FavoritesModel::playContext() {
    QPointer<FavoritesModel> self(this);
    return PlayContext{services_.catalog.sources.get(), services_.navigator, services_.opener,
                       QPointer<QObject>(this), [self](const QString& text) {
                           if (self)
                               self->showErrorMessageBar(text);
                       }};
}

void FavoritesModel::showErrorMessageBar(const QString& text) {
    if (closed_)
        return;
    messageText_ = text;
    emit messageTextChanged();
    // Starting a running timer restarts it, so a new message gets its full time even when it
    // replaces another.
    messageTimer_.start();
}

void FavoritesModel::openItem(const QString& section, int index) {
    const auto item = itemAt(section, index);
    if (!item || closed_)
        return;
    QPointer<FavoritesModel> self(this);
    startDetached(openItemFlow(*item), lcScreens(), QStringLiteral("favorites: open item"),
                  [self](const QString& text) {
                      if (self)
                          self->showErrorMessageBar(text);
                  });
}

// The section and index are looked up anew, since the list may have changed during the dwell.
void FavoritesModel::onFocusDwell(const QString& section, int index) {
    const auto item = itemAt(section, index);
    if (!item || item->content_type != ContentType::series || !services_.catalog)
        return;
    // Only readies the episodes; the series page shows any failure itself.
    startDetached(services_.catalog.browsing->ensureSeriesEpisodes(*item), lcScreens(),
                  QStringLiteral("favorites: episodes ahead"));
}

void FavoritesModel::onTileResting(const QString& section, int index, bool resting) {
    // Only gaining the focus is filtered. A loss is passed on even when the index no longer names
    // a series, as after a reload with fewer rows; otherwise the wait would run on.
    if (resting) {
        const auto item = itemAt(section, index);
        if (!item || item->content_type != ContentType::series)
            return;
    }
    dwell_.setResting(section + u':' + QString::number(index), resting);
}

QCoro::Task<void> FavoritesModel::openItemFlow(CatalogItem item) {
    QPointer<FavoritesModel> self(this);
    switch (item.content_type) {
    case ContentType::series: {
        // A copy, because the services are moved into the call while the model still needs its
        // own.
        ScreenServices services = services_;
        co_await openSeriesPage(std::move(services), std::move(item));
        if (self && !self->closed_)
            self->load();
        break;
    }
    case ContentType::vod:
        co_await showMovieDetails(std::move(item));
        break;
    case ContentType::live:
        // The callback may outlive this coroutine's frame, so it holds its own copy of the item
        // and a guarded pointer to the model.
        startPlayback([self, item] {
            if (self)
                startDetached(self->play(item), lcScreens(), QStringLiteral("favorites: play"));
        });
        break;
    }
}

QCoro::Task<void> FavoritesModel::play(CatalogItem item) {
    QPointer<FavoritesModel> self(this);
    PlayContext context = playContext();
    co_await openPlayer(std::move(context), std::move(item));
    if (self && !self->closed_)
        self->load();
}

QCoro::Task<void> FavoritesModel::showMovieDetails(CatalogItem item) {
    QPointer<FavoritesModel> self(this);
    if (!services_.navigator || !services_.catalog)
        co_return;
    // A shared owner of the browsing object, also captured by the loader, so the dialog can load
    // its details without reading this model's services.
    std::shared_ptr<catalog::CatalogBrowsing> browsing = services_.catalog.browsing;
    const std::optional<QString> categoryName =
        co_await browsing->categoryName(item.content_type, item.category_id);
    if (!self || self->closed_ || !self->services_.navigator)
        co_return;
    auto loader = [browsing, item]() { return browsing->loadContentDetails(item); };
    // Toggling goes through this screen rather than straight to the library, so that the list
    // behind the dialog is reloaded too.
    auto toggle = [self, item] { return toggleThrough(self, item); };
    auto dialog =
        std::make_unique<ContentDetailsDialogModel>(item, categoryName, loader, true, toggle);
    // The dialog's bar uses the same time as this screen's, including a value set through
    // setTimings().
    const std::chrono::milliseconds messageBarTime(messageTimer_.interval());
    const bool play = co_await showContentDetailsDialog(*self->services_.navigator,
                                                        std::move(dialog), messageBarTime);
    if (self && !self->closed_ && play)
        co_await self->play(std::move(item));
}

QCoro::Task<bool> FavoritesModel::toggleFavorite(CatalogItem item) {
    QPointer<FavoritesModel> self(this);
    if (!services_.catalog)
        throw StateError(catalog::kNoActiveProviderText);
    // A failure here leaves the function at once: the caller receives it and no reload is started.
    const bool state = co_await services_.catalog.library->toggleFavorite(item);
    // load() only starts the reload, so the new state is returned without waiting for the list.
    if (self && !self->closed_)
        self->load();
    co_return state;
}

QCoro::Task<void> openFavoritesScreen(ScreenServices services) {
    if (!services.navigator)
        co_return;
    // Taken before services is moved into the model, which leaves the moved-from object unfit for
    // use.
    QPointer<shell::Navigator> navigator = services.navigator;
    auto screen = std::make_unique<FavoritesModel>(std::move(services));
    const QVariantMap props{{QStringLiteral("screen"), QVariant::fromValue(screen.get())}};
    co_await shell::pushPageAndWait(*navigator, kFavoritesScreenSource, props);
    // Stops the timers and makes answers still under way count for nothing during the time until
    // the deferred deletion.
    screen->close();
    // Deletion waits for the event loop, so that events still being handled can finish with the
    // object.
    screen.release()->deleteLater();
}

} // namespace vindrel::screens

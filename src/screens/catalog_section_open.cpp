// Opening an item of the section grid: the details dialog for a movie, the
// player for a channel, the series page for a series; and the episodes of a
// series readied while the focus rests on its tile.
#include "common/detached_task.h"
#include "common/errors.h"
#include "screens/catalog_section_model.h"
#include "screens/content_details_dialog_model.h"
#include "screens/screens_logging.h"

namespace vindrel::screens {

using catalog::CatalogItem;
using catalog::ContentType;

namespace {

// A coroutine with its own by-value parameters, so the screen pointer and the item live in its
// frame and not in the lambda that calls it. The screen may be gone by the time the dialog
// toggles; the error thrown then reaches the dialog as a failed toggle.
QCoro::Task<bool> toggleThrough(QPointer<CatalogSectionModel> screen, CatalogItem item) {
    if (!screen)
        throw StateError(QStringLiteral("the section screen is gone"));
    co_return co_await screen->toggleFavorite(std::move(item));
}

} // namespace

// The message callback holds a QPointer, since playback can outlast the screen; text arriving
// after that is dropped.
PlayContext CatalogSectionModel::playContext() {
    QPointer<CatalogSectionModel> self(this);
    return PlayContext{catalog_.sources.get(), navigator_, opener_, QPointer<QObject>(this),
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
        // Playback starts as a task of its own, so this flow does not wait for the player;
        // playItem refreshes the favorites afterwards.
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
        // The screen can be destroyed while the series page is open, so self is tested before any
        // member is touched.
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
    // The item's own category wins. An item whose id has no known name takes the title of the
    // category being browsed; with no category selected either, the name stays unset.
    if (item.category_id && categoryNames_.contains(*item.category_id))
        categoryName = categoryNames_.value(*item.category_id);
    else if (selectedCategoryId_)
        categoryName = categoryTitle();
    // The loader shares ownership of the browsing role, so it can run without reaching back into
    // this screen.
    std::shared_ptr<catalog::CatalogBrowsing> browsing = catalog_.browsing;
    auto loader = [browsing, item]() -> QCoro::Task<catalog::ContentDetails> {
        if (!browsing)
            throw StateError(catalog::kNoActiveProviderText);
        return browsing->loadContentDetails(item);
    };
    auto toggle = [self, item] { return toggleThrough(self, item); };
    auto dialog = std::make_unique<ContentDetailsDialogModel>(
        item, categoryName, loader, favoriteIds_.contains(item.id), toggle);
    const std::chrono::milliseconds messageBarTime(messageTimer_.interval());
    const bool play =
        co_await showContentDetailsDialog(*navigator_, std::move(dialog), messageBarTime);
    // False means the dialog ended without the play choice. The player opens only now, after the
    // dialog has finished.
    if (self && play)
        co_await self->playItem(std::move(item));
}

void CatalogSectionModel::onFocusDwell(int index) {
    const auto item = itemAt(index);
    if (!item || item->content_type != ContentType::series || !catalog_)
        return;
    // Only readies the episodes; the series page shows any failure itself.
    startDetached(catalog_.browsing->ensureSeriesEpisodes(*item), lcScreens(),
                  QStringLiteral("section: episodes ahead"));
}

// Only gaining focus checks for a series. A loss goes through for any index, because the item may
// no longer be found there and its dwell must still end.
void CatalogSectionModel::onTileResting(int index, bool resting) {
    if (resting) {
        const auto item = itemAt(index);
        if (!item || item->content_type != ContentType::series)
            return;
    }
    dwell_.setResting(QString::number(index), resting);
}

void CatalogSectionModel::showErrorMessageBar(const QString& text) {
    messageText_ = text;
    emit messageTextChanged();
    // Starting a running QTimer begins its interval again, so a second message gets its full time.
    messageTimer_.start();
}

} // namespace vindrel::screens

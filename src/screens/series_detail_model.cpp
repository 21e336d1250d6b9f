/*
 * Turns a series into a flat list of rows: season cards, with the episodes or a state row below
 * each open one. The coroutines fetch seasons, episodes and favorite state from the catalog and
 * store them in members, and rebuildRows then makes the list anew from those members. Each
 * coroutine holds a QPointer to the model and checks it, and closed_, before it changes members
 * after a wait, since the page can close or the model be deleted meanwhile. openSeriesPage owns
 * the model for as long as the page is shown.
 */
#include "screens/series_detail_model.h"

#include "common/detached_task.h"
#include "common/dropped_failure.h"
#include "common/errors.h"
#include "common/text.h"
#include "common/translation.h"
#include "screens/continue_watching.h"
#include "screens/screens_logging.h"
#include "screens/tile_text.h"
#include "shell/kit/page_route.h"

namespace vindrel::screens {

using catalog::CatalogEpisode;
using catalog::CatalogItem;

namespace {

// Pads to two digits but does not cut: 7 gives "07", 12 gives "12" and 123 stays "123".
QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString seasonTitle(int season) {
    return translate(QStringLiteral("Temporada {number}"),
                     {{QStringLiteral("number"), twoDigits(season)}});
}

// episodeIndex has no role here: it serves only this class, to get from a row back to its episode.
SeriesDetailModel::SeriesDetailModel(ScreenServices services, CatalogItem series, QObject* parent)
    : QObject(parent), services_(std::move(services)), series_(std::move(series)),
      rows_({{"key", [](const SeriesRow& r) { return QVariant(r.key); }},
             {"kind", [](const SeriesRow& r) { return QVariant(r.kind); }},
             {"season", [](const SeriesRow& r) { return QVariant(r.season); }},
             {"title", [](const SeriesRow& r) { return QVariant(r.title); }},
             {"subtitle", [](const SeriesRow& r) { return QVariant(r.subtitle); }},
             {"expanded", [](const SeriesRow& r) { return QVariant(r.expanded); }},
             {"first", [](const SeriesRow& r) { return QVariant(r.first); }},
             {"episodeNumber", [](const SeriesRow& r) { return QVariant(r.episodeNumber); }}},
            [](const SeriesRow& r) { return r.key; }) {
    hintTimer_.setSingleShot(true);
    connect(&hintTimer_, &QTimer::timeout, this, [this] {
        if (closed_ || !loading_ || hintVisible_)
            return;
        hintVisible_ = true;
        emit hintVisibleChanged();
    });
    messageTimer_.setSingleShot(true);
    connect(&messageTimer_, &QTimer::timeout, this, [this] {
        messageText_.clear();
        emit messageTextChanged();
    });
    // Gives both timers their default intervals before anything can start them.
    setTimings(SeriesTimings{});
}

SeriesDetailModel::~SeriesDetailModel() = default;

void SeriesDetailModel::setTimings(const SeriesTimings& timings) {
    hintTimer_.setInterval(timings.hintDelay);
    messageTimer_.setInterval(timings.messageBar);
}

QString SeriesDetailModel::description() const {
    // A description that is missing and one that trims to nothing both get the fallback text.
    const QString text = trimText(series_.description.value_or(QString()));
    return text.isEmpty() ? translate(QStringLiteral("No hay descripción disponible.")) : text;
}

QString SeriesDetailModel::image() const {
    return trimText(series_.icon.value_or(QString()));
}

QString SeriesDetailModel::ratingText() const {
    return formatRating(series_.rating).value_or(QString());
}

QString SeriesDetailModel::posterTag() const {
    return posterTransitionTag(series_);
}

QString SeriesDetailModel::body() const {
    if (loading_)
        return QStringLiteral("loading");
    // The error counts only without seasons. When a retry fails after an earlier success, seasons_
    // still holds the old list and the body stays "seasons".
    if (errorText_ && seasons_.isEmpty())
        return QStringLiteral("error");
    if (seasons_.isEmpty())
        return QStringLiteral("empty");
    return QStringLiteral("seasons");
}

std::optional<QList<CatalogEpisode>> SeriesDetailModel::episodesOf(int season) const {
    // No value means the season's episodes are not loaded; an empty list means they are loaded and
    // there are none.
    const auto it = episodesBySeason_.constFind(season);
    if (it == episodesBySeason_.constEnd())
        return std::nullopt;
    return *it;
}

void SeriesDetailModel::loadFavoriteState() {
    startDetached(loadFavorite(), lcScreens(), QStringLiteral("series: favorite state"));
}

void SeriesDetailModel::start() {
    if (started_ || closed_)
        return;
    // Set once and not reset, so a second call does nothing; later loads go through retry.
    // loading_ is already true from construction, so setLoading(true) would return early and the
    // hint timer has to be started here directly.
    started_ = true;
    // The loading panel is shown from the start; its hint comes after the delay.
    hintTimer_.start();
    startDetached(loadSeasons(), lcScreens(), QStringLiteral("series: seasons"));
}

void SeriesDetailModel::close() {
    // Running coroutines are not cancelled; they see this flag after their wait and leave without
    // changing the model.
    closed_ = true;
    hintTimer_.stop();
    messageTimer_.stop();
}

QCoro::Task<void> SeriesDetailModel::loadFavorite() {
    // Taken before the wait, because afterwards this may point to a deleted model; from there on
    // members are reached through self.
    QPointer<SeriesDetailModel> self(this);
    if (!services_.catalog)
        co_return;
    bool state = false;
    try {
        state = co_await services_.catalog.library->isFavorite(series_);
    } catch (...) {
        // The model may be gone by now, so this branch touches no member. A failed read leaves the
        // button as it was.
        logDroppedFailure(lcScreens(), "series: favorite state", std::current_exception());
        co_return;
    }
    if (!self || self->closed_ || self->isFavorite_ == state)
        co_return;
    self->isFavorite_ = state;
    emit self->isFavoriteChanged();
}

// Does not emit bodyChanged although body depends on loading_. Callers emit it themselves once the
// rows are rebuilt too.
void SeriesDetailModel::setLoading(bool loading) {
    if (loading_ == loading)
        return;
    loading_ = loading;
    if (loading_) {
        // A new loading panel: its hint waits again.
        if (hintVisible_) {
            hintVisible_ = false;
            emit hintVisibleChanged();
        }
        hintTimer_.start();
    } else {
        // hintVisible_ keeps its value here and is reset when the next load begins.
        hintTimer_.stop();
    }
}

QCoro::Task<void> SeriesDetailModel::loadSeasons() {
    QPointer<SeriesDetailModel> self(this);
    QList<int> seasons;
    std::exception_ptr failure;
    try {
        // Thrown inside the try so that a missing catalog ends like a failed load, with an error
        // text on the page.
        if (!services_.catalog)
            throw StateError(catalog::kNoActiveProviderText);
        seasons = co_await services_.catalog.browsing->loadSeasons(series_);
    } catch (...) {
        // Only kept here; it is handled below, after the check that the model still exists.
        failure = std::current_exception();
    }
    if (!self || self->closed_)
        co_return;
    if (failure) {
        qCWarning(lcScreens) << "series: the seasons could not be loaded";
        self->errorText_ = describeError(failure);
    } else {
        self->seasons_ = seasons;
        self->errorText_.reset();
    }
    // Must come before rebuildRows, which yields no rows while loading_ is set. bodyChanged comes
    // last, so that its listeners find the body, error text and rows already in step.
    self->setLoading(false);
    self->rebuildRows();
    emit self->bodyChanged();
}

void SeriesDetailModel::retry() {
    // While a load is running, another would only repeat it, so the call is ignored.
    if (closed_ || loading_)
        return;
    errorText_.reset();
    // Makes rebuildRows empty the list. Open seasons and episodes already loaded are kept, so they
    // show again once the seasons arrive.
    setLoading(true);
    rebuildRows();
    emit bodyChanged();
    startDetached(loadSeasons(), lcScreens(), QStringLiteral("series: seasons"));
}

void SeriesDetailModel::toggleFavorite() {
    startDetached(toggleFavoriteFlow(), lcScreens(), QStringLiteral("series: favorite"));
}

QCoro::Task<void> SeriesDetailModel::toggleFavoriteFlow() {
    QPointer<SeriesDetailModel> self(this);
    bool state = false;
    try {
        if (!services_.catalog)
            throw StateError(catalog::kNoActiveProviderText);
        // The new state is the library's answer, not the inverse of isFavorite_, so the button
        // follows what the library reports.
        state = co_await services_.catalog.library->toggleFavorite(series_);
    } catch (...) {
        logDroppedFailure(lcScreens(), "series: favorite toggle", std::current_exception());
        // isFavorite_ is left alone on failure; the message bar is the only visible effect.
        if (self && !self->closed_)
            self->showErrorMessageBar(
                translate(QStringLiteral("No se pudo actualizar favoritos.")));
        co_return;
    }
    if (!self || self->closed_ || self->isFavorite_ == state)
        co_return;
    self->isFavorite_ = state;
    emit self->isFavoriteChanged();
}

// Closing a season does not stop its load: the episodes are still stored and are there when it
// opens again. Opening a season whose load failed tries again, because only successful loads enter
// episodesBySeason_.
void SeriesDetailModel::toggleSeason(int season) {
    if (closed_)
        return;
    if (expandedSeasons_.contains(season))
        expandedSeasons_.remove(season);
    else
        expandedSeasons_.insert(season);
    rebuildRows();
    if (expandedSeasons_.contains(season))
        startDetached(loadSeasonEpisodes(season), lcScreens(), QStringLiteral("series: episodes"));
}

QCoro::Task<void> SeriesDetailModel::loadSeasonEpisodes(int season) {
    QPointer<SeriesDetailModel> self(this);
    // Loaded episodes are not fetched again, and closing and reopening a season during its load
    // does not start a second one.
    if (closed_ || episodesBySeason_.contains(season) || loadingSeasons_.contains(season))
        co_return;
    // Marked before the first wait, so that a call made during the wait sees it. The rebuild below
    // then shows the progress row.
    loadingSeasons_.insert(season);
    seasonErrors_.remove(season);
    rebuildRows();
    // This copy of the shared pointer lives in the coroutine, so the browsing object outlasts the
    // waits even if the model is deleted.
    std::shared_ptr<catalog::CatalogBrowsing> browsing = services_.catalog.browsing;
    QList<CatalogEpisode> episodes;
    std::exception_ptr failure;
    try {
        if (!browsing)
            throw StateError(catalog::kNoActiveProviderText);
        int offset = 0;
        for (;;) {
            // The wait can end after the model is gone, and the next pass reads series_, hence the
            // check of self on each pass.
            const catalog::EpisodePage page =
                co_await browsing->loadEpisodePage(series_, offset, season);
            if (!self)
                co_return;
            // Collected locally and stored only when complete, so a failure on a later page leaves
            // the season with an error and not with a partial list.
            episodes += page.items;
            // With a total of 120 and answers of 50, 50 and 20 items, the sums are 50, 100 and
            // 120, and the third ends the loop. An empty page also ends it, since the offset would
            // no longer advance.
            if (page.items.isEmpty() || page.offset + page.items.size() >= page.total)
                break;
            offset += int(page.items.size());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || self->closed_)
        co_return;
    // rebuildRows looks at loadingSeasons_ before seasonErrors_, so a season left in the set would
    // show progress instead of its error.
    self->loadingSeasons_.remove(season);
    if (failure) {
        qCWarning(lcScreens) << "series: a season's episodes could not be loaded";
        self->seasonErrors_.insert(season, describeError(failure));
    } else {
        self->episodesBySeason_.insert(season, episodes);
    }
    self->rebuildRows();
    emit self->seasonLoadEnded(season);
}

// Builds the whole list from the members on every call, so any change to seasons, episodes, errors
// or open seasons needs a call to show up.
void SeriesDetailModel::rebuildRows() {
    QList<SeriesRow> rows;
    if (!loading_) {
        for (int i = 0; i < seasons_.size(); ++i) {
            const int s = seasons_.at(i);
            // The prefix keeps keys apart between seasons: season 1 gives "season:1:",
            // "state:1:progress" and "episode:1:" followed by the episode's id.
            const QString prefix = QString::number(s) + u':';
            SeriesRow card;
            card.key = QStringLiteral("season:") + prefix;
            card.kind = QStringLiteral("season");
            card.season = s;
            card.title = seasonTitle(s);
            card.expanded = expandedSeasons_.contains(s);
            card.first = i == 0;
            const auto episodes = episodesBySeason_.constFind(s);
            // The count appears once the episodes are loaded, on a closed card as well.
            if (episodes != episodesBySeason_.constEnd())
                card.subtitle = translate(QStringLiteral("{count} episodios"),
                                          {{QStringLiteral("count"), int(episodes->size())}});
            rows << card;
            if (!card.expanded)
                continue;
            SeriesRow state;
            state.season = s;
            // Loaded episodes win over progress, and progress over an error.
            if (episodes == episodesBySeason_.constEnd()) {
                if (loadingSeasons_.contains(s)) {
                    state.kind = QStringLiteral("progress");
                } else if (seasonErrors_.contains(s)) {
                    state.kind = QStringLiteral("error");
                    state.title = seasonErrors_.value(s);
                } else {
                    // Open, but not loaded, loading or failed: only the card is shown.
                    // toggleSeason's own rebuild passes here when it opens a season for the first
                    // time.
                    continue;
                }
                // Including the kind gives the row another key when progress turns into an error.
                state.key = QStringLiteral("state:") + prefix + state.kind;
                rows << state;
            } else if (episodes->isEmpty()) {
                state.kind = QStringLiteral("empty");
                state.key = QStringLiteral("state:") + prefix + state.kind;
                state.title = translate(QStringLiteral("No hay episodios en esta temporada."));
                rows << state;
            } else {
                for (int e = 0; e < episodes->size(); ++e) {
                    const CatalogEpisode& episode = episodes->at(e);
                    SeriesRow row;
                    row.key = QStringLiteral("episode:") + prefix + episode.id;
                    row.kind = QStringLiteral("episode");
                    row.season = s;
                    row.title = episode.title;
                    row.subtitle = trimText(episode.runtime.value_or(QString()));
                    row.episodeNumber = episode.episode_number;
                    // The position in the season's list, not in rows, which also counts cards and
                    // state rows.
                    row.episodeIndex = e;
                    rows << row;
                }
            }
        }
    }
    rows_.setRows(rows);
}

PlayContext SeriesDetailModel::playContext() {
    QPointer<SeriesDetailModel> self(this);
    // The message callback holds a QPointer, so an error reported after the model is deleted is
    // dropped.
    return PlayContext{services_.catalog.sources.get(), services_.navigator, services_.opener,
                       QPointer<QObject>(this), [self](const QString& text) {
                           if (self)
                               self->showErrorMessageBar(text);
                       }};
}

void SeriesDetailModel::playEpisode(int row) {
    if (closed_ || row < 0 || row >= rows_.rows().size())
        return;
    // The row number comes from outside, so its kind and its index into the episode list are
    // checked before use; cards and state rows do nothing.
    const SeriesRow& r = rows_.rows().at(row);
    const auto episodes = episodesBySeason_.constFind(r.season);
    if (r.kind != QLatin1String("episode") || episodes == episodesBySeason_.constEnd() ||
        r.episodeIndex < 0 || r.episodeIndex >= episodes->size())
        return;
    // A copy, so that the callback does not depend on the episode list staying unchanged.
    const CatalogEpisode episode = episodes->at(r.episodeIndex);
    QPointer<SeriesDetailModel> self(this);
    startPlayback([self, episode] {
        if (!self)
            return;
        startDetached(self->playEpisodeFlow(episode), lcScreens(), QStringLiteral("series: play"));
    });
}

QCoro::Task<void> SeriesDetailModel::playEpisodeFlow(CatalogEpisode episode) {
    QPointer<SeriesDetailModel> self(this);
    // No start position: the player resumes at the episode's stored position.
    PlayContext context = playContext();
    co_await openPlayer(std::move(context), series_, episode);
    if (!self || self->closed_ || !self->services_.catalog)
        co_return;
    // The player may have gone on to the next episodes: its progress row names
    // the one it left. A next-episode entry (the following episode, not yet
    // started) means the one before it was watched to the end.
    std::shared_ptr<catalog::CatalogLibrary> library = self->services_.catalog.library;
    std::optional<catalog::ContinueWatchingEntry> progress;
    try {
        // A failure leaves progress empty, and the check after the catch then ends the flow
        // without moving the focus.
        progress = co_await library->loadSeriesProgress(self->series_);
    } catch (...) {
        logDroppedFailure(lcScreens(), "series: progress after playing", std::current_exception());
    }
    if (!self || self->closed_ || !progress || !progress->episode)
        co_return;
    // -1 when the season is closed or its episodes are not loaded; then no focus is requested.
    int row = self->episodeRow(*progress->episode);
    if (row >= 0 && isNextEpisodeEntry(*progress)) {
        // If the entry names row 5 as the next episode, row 4 is the one just watched. If the next
        // episode is the first of its season, the row above is a season card, so row becomes -1
        // and the focus is left alone.
        const int before = row - 1;
        const QList<SeriesRow>& rows = self->rows_.rows();
        row = before >= 0 && rows.at(before).kind == QLatin1String("episode") ? before : -1;
    }
    if (row >= 0)
        emit self->focusRowRequested(row);
}

int SeriesDetailModel::episodeRow(const CatalogEpisode& episode) const {
    const QList<SeriesRow>& rows = rows_.rows();
    for (int i = 0; i < rows.size(); ++i) {
        const SeriesRow& r = rows.at(i);
        // The season is compared first and the id only within that season's list. The result is an
        // index into rows, valid until the next rebuild.
        if (r.kind != QLatin1String("episode") || r.season != episode.season)
            continue;
        const auto list = episodesBySeason_.constFind(r.season);
        if (list != episodesBySeason_.constEnd() && r.episodeIndex >= 0 &&
            r.episodeIndex < list->size() && list->at(r.episodeIndex).id == episode.id)
            return i;
    }
    return -1;
}

void SeriesDetailModel::showErrorMessageBar(const QString& text) {
    if (closed_)
        return;
    messageText_ = text;
    emit messageTextChanged();
    // Starting a running timer restarts it, so a new message replaces the old one and gets its
    // full time.
    messageTimer_.start();
}

QCoro::Task<void> openSeriesPage(ScreenServices services, CatalogItem series) {
    if (!services.navigator)
        co_return;
    // Copied out first, because services is moved into the model on the next line.
    QPointer<shell::Navigator> navigator = services.navigator;
    auto screen = std::make_unique<SeriesDetailModel>(std::move(services), std::move(series));
    screen->loadFavoriteState();
    // The page receives a plain pointer; the unique_ptr in this coroutine keeps the model alive
    // until the wait below ends.
    const QVariantMap props{{QStringLiteral("screen"), QVariant::fromValue(screen.get())}};
    co_await shell::pushPageAndWait(*navigator, kSeriesDetailScreenSource, props);
    screen->close();
    // Deletion is left to the event loop, so code still using the model in the current event can
    // finish; release keeps the unique_ptr from deleting it at once.
    screen.release()->deleteLater();
}

} // namespace vindrel::screens

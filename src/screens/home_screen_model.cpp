/*
 * Feeds the home screen's lists from the provider session and the catalog, and runs the user's
 * actions as coroutines that push a page, wait for its answer and often reload afterwards. Session
 * values come in through bindSession and the setters, which emit inputsChanged; reload and
 * loadDashboard emit dashboardChanged. Both signals lead to refreshLists, which rebuilds the rows
 * from the current state. loadGeneration_ marks the newest load, so a late result of an earlier
 * one is dropped. Until start() has run, a provider change is only recorded. Coroutines keep a
 * QPointer to the model and test it after a wait before using members again.
 */
#include "screens/home_screen_model.h"

#include "common/detached_task.h"
#include "common/dropped_failure.h"
#include "common/signal_wait.h"
#include "common/translation.h"
#include "screens/favorites_model.h"
#include "screens/provider_kind.h"
#include "screens/screens_logging.h"
#include "screens/section_kinds.h"
#include "shell/kit/page_route.h"
#include "shell/kit/style/app_theme.h"

#include <QElapsedTimer>

namespace vindrel::screens {

namespace {

QString t(const char16_t* text) {
    return translate(QString::fromUtf16(text));
}

// A section without a content type, such as favorites, passes an empty contentType.
QVariantMap sectionPageProperties(const SectionKind& section, catalog::CatalogDashboard* catalog) {
    QVariantMap props;
    props.insert(QStringLiteral("title"), section.title);
    props.insert(QStringLiteral("contentType"),
                 section.contentType ? catalog::contentTypeText(*section.contentType) : QString());
    Q_UNUSED(catalog);
    return props;
}

// The menu gets a pointer to the model's own list, not a copy of its rows, so changes to that list
// while the menu is open reach it.
QVariantMap menuProperties(const QRectF& anchor, shell::RowListModel* entries) {
    QVariantMap props;
    props.insert(QStringLiteral("anchorRect"), anchor);
    props.insert(QStringLiteral("entries"), QVariant::fromValue(entries));
    return props;
}

} // namespace

QString formatCount(qint64 n, const QString& singular, const QString& plural) {
    const QString digits = QString::number(n < 0 ? -n : n);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A dot goes in wherever the digits still to come form whole groups of three. For 1234567
        // that is at i = 1 (6 left) and i = 4 (3 left), giving 1.234.567; the i > 0 test keeps 123
        // from becoming .123.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += digits[i];
    }
    if (n < 0)
        grouped.prepend(u'-');
    // The word is chosen by the signed value, so -1 takes the plural.
    return grouped + u' ' + (n == 1 ? singular : plural);
}

// Each list is set up with its role names, a getter for each role, and a last function that gives
// the key of a row. Roles are what QML delegates read, so renaming one here breaks the page's
// bindings.
HomeScreenModel::HomeScreenModel(QObject* parent)
    : QObject(parent),
      sections_({{"title", [](const HomeSectionRow& r) { return QVariant(r.title); }},
                 {"subtitle", [](const HomeSectionRow& r) { return QVariant(r.subtitle); }},
                 {"icon", [](const HomeSectionRow& r) { return QVariant(r.icon); }},
                 {"accent", [](const HomeSectionRow& r) { return QVariant(r.accent); }},
                 {"contentType", [](const HomeSectionRow& r) { return QVariant(r.contentType); }}},
                [](const HomeSectionRow& r) { return r.title; }),
      menuEntries_({{"value", [](const MenuEntryRow& r) { return QVariant(r.value); }},
                    {"name", [](const MenuEntryRow& r) { return QVariant(r.name); }},
                    {"icon", [](const MenuEntryRow& r) { return QVariant(r.icon); }},
                    {"selected", [](const MenuEntryRow& r) { return QVariant(r.selected); }},
                    {"divider", [](const MenuEntryRow& r) { return QVariant(r.divider); }}},
                   [](const MenuEntryRow& r) {
                       return r.divider ? QStringLiteral("\x1fdivider") : r.value;
                   }),
      continueWatching_(
          {{"key", [](const ContinueWatchingRow& r) { return QVariant(r.key); }},
           {"name", [](const ContinueWatchingRow& r) { return QVariant(r.name); }},
           {"image", [](const ContinueWatchingRow& r) { return QVariant(r.image); }},
           {"remainingText",
            [](const ContinueWatchingRow& r) { return QVariant(r.remainingText); }},
           {"progress", [](const ContinueWatchingRow& r) { return QVariant(r.progress); }},
           {"showProgress", [](const ContinueWatchingRow& r) { return QVariant(r.showProgress); }},
           {"episodeLabel", [](const ContinueWatchingRow& r) { return QVariant(r.episodeLabel); }},
           {"isNextEpisode",
            [](const ContinueWatchingRow& r) { return QVariant(r.isNextEpisode); }}},
          [](const ContinueWatchingRow& r) { return r.key; }) {
    messageTimer_.setSingleShot(true);
    messageTimer_.setInterval(std::chrono::seconds(4));
    connect(&messageTimer_, &QTimer::timeout, this, [this] {
        messageText_.clear();
        emit messageTextChanged();
    });
    // The lists follow every change of what they show; unchanged rows stay as they are.
    connect(this, &HomeScreenModel::inputsChanged, this, &HomeScreenModel::refreshLists);
    // Counts and cards come from the dashboard, while the hint subtitles and the selected menu
    // entry come from the inputs, so both signals are needed.
    connect(this, &HomeScreenModel::dashboardChanged, this, &HomeScreenModel::refreshLists);
    // Neither signal has been emitted yet; this first call provides the section tiles and the two
    // menu actions before a session is set.
    refreshLists();
}

HomeScreenModel::~HomeScreenModel() = default;

void HomeScreenModel::setSession(shell::ProviderSessionState* session) {
    if (session_ == session)
        return;
    if (session_) {
        // Both directions must go: the old session's changes would otherwise still overwrite the
        // inputs, and the menu's requests would still reach it as well as the new session.
        disconnect(session_, nullptr, this, nullptr);
        disconnect(this, nullptr, session_, nullptr);
    }
    session_ = session;
    if (session) {
        connect(session, &shell::ProviderSessionState::providersChanged, this,
                &HomeScreenModel::bindSession);
        connect(session, &shell::ProviderSessionState::errorTextChanged, this,
                &HomeScreenModel::bindSession);
        connect(session, &shell::ProviderSessionState::activeProviderIdChanged, this,
                &HomeScreenModel::bindSession);
        // Requests leave the model as signals and the session acts on them. Adding and managing
        // both end in requestProviderManager.
        connect(this, &HomeScreenModel::selectProviderRequested, session,
                &shell::ProviderSessionState::requestSelectProvider);
        connect(this, &HomeScreenModel::addProviderRequested, session,
                &shell::ProviderSessionState::requestProviderManager);
        connect(this, &HomeScreenModel::manageProvidersRequested, session,
                &shell::ProviderSessionState::requestProviderManager);
        // The signals tell only of later changes, so the values the session already holds are read
        // once here. A null session leaves the last values in place.
        bindSession();
    }
    emit sessionChanged();
}

void HomeScreenModel::setServices(shell::ScreenContext* services) {
    if (services_ == services)
        return;
    services_ = services;
    // What the context provides replaces anything given earlier through setCatalog, setNavigator,
    // setPlayCatalog or setPlayerPageOpener. A null context leaves those members as they were.
    if (services) {
        catalog_ = services->dashboard();
        navigator_ = services->navigator();
        opener_ = services->playerPageOpener();
        playCatalog_ = screenServicesOf(services).catalog;
    }
    emit servicesChanged();
}

void HomeScreenModel::bindSession() {
    if (!session_)
        return;
    // The setters ignore equal values, so one handler can serve all three session signals. The
    // active id goes last because it may start a load, and by then the provider list it is looked
    // up in is up to date.
    setProviders(session_->providersValue());
    setWarningText(session_->errorTextValue());
    setActiveProviderId(session_->activeProviderId());
}

void HomeScreenModel::setProviders(const QVariantList& providers) {
    if (providers_ == providers)
        return;
    providers_ = providers;
    emit inputsChanged();
}

void HomeScreenModel::setWarningText(const QVariant& text) {
    // Null and invalid values are stored alike, as an invalid QVariant meaning no warning. The
    // null states are compared too, so a change from no text to an empty text still counts.
    const QVariant value = text.isNull() || !text.isValid() ? QVariant() : text;
    if (warningText_ == value && warningText_.isNull() == value.isNull())
        return;
    warningText_ = value;
    emit inputsChanged();
}

void HomeScreenModel::setActiveProviderId(const QVariant& id) {
    // The id is kept as text, so the number 7 and the text "7" are the same provider and cause no
    // second load.
    const QVariant value = id.isNull() || !id.isValid() ? QVariant() : QVariant(id.toString());
    if (activeProviderId_.isNull() == value.isNull() && activeProviderId_ == value)
        return;
    activeProviderId_ = value;
    emit inputsChanged();
    // Before start() there is nothing to replace; the first load will use whichever id is set by
    // then.
    if (!started_)
        return;
    // Another provider: its sections show only once its own dashboard is in.
    dashboard_.reset();
    // Clears the old cards and counts from the lists before the new load begins, and turns
    // dashboardLoaded false.
    emit dashboardChanged();
    reload();
}

void HomeScreenModel::setRouteTransitionRunning(bool running) {
    if (transitionRunning_ == running)
        return;
    transitionRunning_ = running;
    // reloadAfterReturn waits on this signal, so a change made without emitting it would leave
    // that wait running to its time limit.
    emit routeTransitionRunningChanged();
}

bool HomeScreenModel::providerActive() const {
    return !activeProviderId_.isNull();
}

// An id that matches no saved provider gives null here while providerActive() stays true. The
// selector then shows its prompt and the xtream kind.
QVariant HomeScreenModel::activeProvider() const {
    if (activeProviderId_.isNull())
        return {};
    for (const QVariant& p : providers_)
        if (p.toMap().value(QStringLiteral("id")).toString() == activeProviderId_.toString())
            return p;
    return {};
}

QString HomeScreenModel::selectorText() const {
    const QVariant active = activeProvider();
    return active.isNull() ? t(u"Elige un proveedor")
                           : active.toMap().value(QStringLiteral("name")).toString();
}

QString HomeScreenModel::selectorKind() const {
    const QVariant active = activeProvider();
    return !active.isNull() && active.toMap().value(QStringLiteral("kind")).toString() == u"m3u"
               ? QStringLiteral("m3u")
               : QStringLiteral("xtream");
}

// Rows are the providers in stored order, then the divider, then the two actions. The actions
// carry reserved values in place of an id, which onProviderMenuSelected tells apart.
QList<MenuEntryRow> HomeScreenModel::menuEntryRows() const {
    QList<MenuEntryRow> entries;
    for (const QVariant& p : providers_) {
        const QVariantMap provider = p.toMap();
        const QString id = provider.value(QStringLiteral("id")).toString();
        entries << MenuEntryRow{id, provider.value(QStringLiteral("name")).toString(),
                                providerKindIcon(provider.value(QStringLiteral("kind")).toString()),
                                !activeProviderId_.isNull() && id == activeProviderId_.toString(),
                                false};
    }
    entries << MenuEntryRow{QString(), QString(), QString(), false, true};
    entries << MenuEntryRow{kAddSourceValue, t(u"Añadir proveedor"), QStringLiteral("addLink")};
    entries << MenuEntryRow{kManageSourcesValue, t(u"Gestionar proveedores"),
                            QStringLiteral("settings")};
    return entries;
}

QList<HomeSectionRow> HomeScreenModel::sectionRows() const {
    // Subtitles have three states: a hint without a provider, a count once counts are loaded, and
    // empty while a load has yet to deliver or after it failed.
    QList<HomeSectionRow> list;
    const bool active = providerActive();
    for (const SectionKind& section : homeSectionKinds()) {
        QString subtitle;
        if (!active) {
            subtitle = t(u"Añade un proveedor arriba");
        } else if (dashboard_ && dashboard_->counts) {
            const catalog::HomeCounts& c = *dashboard_->counts;
            // Favorites is the starting value because its section has no content type: an empty
            // optional equals none of the types tested below.
            int n = c.favorites;
            if (section.contentType == catalog::ContentType::live)
                n = c.live;
            else if (section.contentType == catalog::ContentType::vod)
                n = c.vod;
            else if (section.contentType == catalog::ContentType::series)
                n = c.series;
            subtitle = formatCount(n, section.singular, section.plural);
        }
        list << HomeSectionRow{section.title, subtitle, section.icon, section.accent,
                               section.contentType ? catalog::contentTypeText(*section.contentType)
                                                   : QString()};
    }
    return list;
}

void HomeScreenModel::refreshLists() {
    sections_.setRows(sectionRows());
    menuEntries_.setRows(menuEntryRows());
    QList<ContinueWatchingRow> cards;
    // When the id becomes null, inputsChanged is emitted before the old dashboard is dropped. The
    // provider check keeps that dashboard's cards from being shown in between.
    if (dashboard_ && providerActive())
        for (const catalog::ContinueWatchingEntry& entry : dashboard_->entries)
            cards << continueWatchingRow(entry);
    continueWatching_.setRows(cards);
}

int HomeScreenModel::continueWatchingCount() const {
    return dashboard_ ? int(dashboard_->entries.size()) : 0;
}

bool HomeScreenModel::isWideLayout(qreal availableWidth) {
    // The cap of 1280 lies above the limit of 850, so it never turns a wide page narrow: 849 is
    // narrow, 850 and 2000 are wide.
    return contentWidth(availableWidth) >= kWideFrom;
}

qreal HomeScreenModel::contentWidth(qreal availableWidth) {
    return std::min<qreal>(availableWidth, kMaxContentWidth);
}

qreal HomeScreenModel::tileHeight(bool wide) const {
    if (providerActive())
        return wide ? 150 : 142;
    return wide ? 190 : 160;
}

void HomeScreenModel::start() {
    // Repeated calls do nothing. From here on, a change of the active provider loads its dashboard
    // by itself.
    if (started_)
        return;
    started_ = true;
    reload();
}

void HomeScreenModel::reload() {
    // Counted up even when no provider is active, so that a load still running for the previous
    // provider is outdated and cannot fill the screen later.
    const int generation = ++loadGeneration_;
    if (providerActive()) {
        startDetached(loadDashboard(generation), lcScreens(), QStringLiteral("home: dashboard"),
                      failureShower());
    } else {
        // An empty dashboard rather than none: with no provider there is nothing to wait for, so
        // dashboardLoaded becomes true at once.
        dashboard_ = HomeDashboard{};
    }
    // Emitted at the start of a load too, because loadGeneration notifies through this signal.
    emit dashboardChanged();
}

QCoro::Task<void> HomeScreenModel::loadDashboard(int generation) {
    QPointer<HomeScreenModel> self(this);
    HomeDashboard result;
    catalog::CatalogDashboard* catalog = catalog_;
    // Without a catalog the empty result is still published below, which ends the loading state.
    if (catalog) {
        // Both queries run together; either failing empties the whole dashboard.
        auto entriesTask = catalog->loadContinueWatching();
        auto countsTask = catalog->loadHomeCounts();
        // Exceptions are held back so that the second task is awaited even if the first failed.
        // Only the first failure is kept for the log.
        std::exception_ptr failure;
        try {
            result.entries = co_await entriesTask;
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            result.counts = co_await countsTask;
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
        if (failure) {
            logDroppedFailure(lcScreens(), "home: dashboard load", failure);
            // Drops the half that did load, so cards never appear beside missing counts. The user
            // gets an empty dashboard, not a message.
            result = HomeDashboard{};
        }
    }
    // If load 3 ends after reload() has raised the counter to 4, its result belongs to an older
    // request and is discarded.
    if (!self || self->loadGeneration_ != generation)
        co_return;
    self->dashboard_ = result;
    emit self->dashboardChanged();
}

QCoro::Task<void> HomeScreenModel::reloadAfterReturn() {
    QPointer<HomeScreenModel> self(this);
    // The transition of the route that covered the screen: wait for it to come
    // to rest, but never longer than the limit.
    QElapsedTimer waited;
    waited.start();
    // The signal also fires when a transition begins, so the flag is tested again after each wait.
    while (self && self->transitionRunning_) {
        // The limit covers the whole wait, not each round: with 1000 ms, a round that begins after
        // 300 ms has 700 left.
        const qint64 left = self->returnWaitMs_ - waited.elapsed();
        if (left <= 0)
            break;
        const std::chrono::milliseconds wait(left);
        co_await awaitSignal(self.data(), &HomeScreenModel::routeTransitionRunningChanged, wait);
    }
    if (!self)
        co_return;
    emit self->reloadedAfterReturn();
    self->reload();
}

ShowErrorText HomeScreenModel::failureShower() {
    // A detached flow can fail after the screen has been closed, so the callback holds a QPointer
    // and then does nothing.
    return [self = QPointer(this)](const QString& text) {
        if (self)
            self->showErrorMessageBar(text);
    };
}

void HomeScreenModel::onProviderMenuSelected(const QString& value) {
    // Reserved values are tested before the text is taken as an id. Choosing a provider changes
    // nothing here directly: the new id comes back through the session's activeProviderIdChanged
    // and bindSession.
    if (value == kAddSourceValue)
        emit addProviderRequested();
    else if (value == kManageSourcesValue)
        emit manageProvidersRequested();
    else if (!value.isEmpty())
        emit selectProviderRequested(value);
}

void HomeScreenModel::openProviderMenu(qreal x, qreal y, qreal width, qreal height) {
    startDetached(providerMenuFlow(QRectF(x, y, width, height)), lcScreens(),
                  QStringLiteral("home: provider menu"), failureShower());
}

QCoro::Task<void> HomeScreenModel::providerMenuFlow(QRectF anchor) {
    QPointer<HomeScreenModel> self(this);
    if (!navigator_)
        co_return;
    const QVariantMap props = menuProperties(anchor, &menuEntries_);
    const QVariant choice =
        co_await shell::pushPageAndWait(*navigator_, kProviderMenu, props, /*opaque=*/false);
    // A menu closed without a choice gives an invalid or null answer, which must not be read as an
    // empty id.
    if (!self || !choice.isValid() || choice.isNull())
        co_return;
    self->onProviderMenuSelected(choice.toString());
}

void HomeScreenModel::openSection(int index) {
    startDetached(openSectionFlow(index), lcScreens(), QStringLiteral("home: open section"),
                  failureShower());
}

QCoro::Task<void> HomeScreenModel::openSectionFlow(int index) {
    QPointer<HomeScreenModel> self(this);
    const QList<SectionKind> sections = homeSectionKinds();
    if (index < 0 || index >= sections.size() || !navigator_)
        co_return;
    // The dialog changes no data, so this path ends without a reload.
    if (!providerActive()) {
        const QVariantMap noProps;
        co_await shell::pushPageAndWait(*navigator_, kNoProviderDialog, noProps, false);
        co_return;
    }
    QVariantMap props = sectionPageProperties(sections[index], catalog_);
    if (sections[index].contentType) {
        // The section page takes the whole screen context and gets null if the model was set up
        // without one.
        props.insert(QStringLiteral("services"), QVariant::fromValue(services_.data()));
        co_await shell::pushPageAndWait(*navigator_, kCatalogSectionScreen, props);
    } else {
        // Named, not built inside the co_await: GCC 12 destroys such temporaries twice.
        ScreenServices services = screenServicesOf(services_);
        // The model's own navigator and opener take precedence, since they may have been set
        // directly rather than taken from a context.
        services.navigator = navigator_;
        services.opener = opener_;
        co_await openFavoritesScreen(std::move(services));
    }
    // The opened page can stay up for any length of time, and the model may be destroyed
    // meanwhile.
    if (!self)
        co_return;
    // Favorites and progress may have changed in the opened page, so counts and cards are loaded
    // again.
    co_await self->reloadAfterReturn();
}

std::optional<catalog::ContinueWatchingEntry> HomeScreenModel::entryAt(int index) const {
    if (!dashboard_ || index < 0 || index >= dashboard_->entries.size())
        return std::nullopt;
    // Returns a copy because a reload can replace dashboard_ while a flow waits on a dialog.
    // Callers also resolve the index before starting a flow, so it still means the card that was
    // clicked.
    return dashboard_->entries.at(index);
}

void HomeScreenModel::showErrorMessageBar(const QString& text) {
    messageText_ = text;
    emit messageTextChanged();
    // Starting a running timer restarts it, so a second message gets its full time instead of
    // being cleared by the first one's timeout.
    messageTimer_.start();
}

// Built anew for each playback, so it carries the navigator, opener and catalog in force at that
// moment. Its error callback tolerates the model being gone.
PlayContext HomeScreenModel::playContext() {
    QPointer<HomeScreenModel> self(this);
    return PlayContext{playCatalog_.sources.get(), navigator_, opener_, QPointer<QObject>(this),
                       [self](const QString& text) {
                           if (self)
                               self->showErrorMessageBar(text);
                       }};
}

void HomeScreenModel::openContinueWatching(int index) {
    const auto entry = entryAt(index);
    if (!entry)
        return;
    startDetached(openContinueWatchingFlow(*entry), lcScreens(),
                  QStringLiteral("home: continue watching"), failureShower());
}

void HomeScreenModel::removeContinueWatching(int index) {
    const auto entry = entryAt(index);
    if (!entry)
        return;
    startDetached(removeEntry(*entry), lcScreens(), QStringLiteral("home: remove entry"),
                  failureShower());
}

QCoro::Task<void> HomeScreenModel::openContinueWatchingFlow(catalog::ContinueWatchingEntry entry) {
    QPointer<HomeScreenModel> self(this);
    // A next-episode card skips the resume question and plays from the entry's own position.
    if (isNextEpisodeEntry(entry)) {
        co_await playEntry(std::move(entry), false);
        co_return;
    }
    if (!navigator_)
        co_return;
    const QVariantMap props{{QStringLiteral("title"), entry.item.name},
                            {QStringLiteral("text"), resumeQuestion(entry)}};
    const QVariant answer =
        co_await shell::pushPageAndWait(*navigator_, kResumeDialog, props, /*opaque=*/false);
    if (!self)
        co_return;
    const QString choice = answer.toString();
    // A dialog closed without an answer gives an empty text, which matches neither choice, so
    // nothing plays.
    if (choice == QLatin1String("start"))
        co_await self->playEntry(std::move(entry), true);
    else if (choice == QLatin1String("resume"))
        co_await self->playEntry(std::move(entry), false);
}

QCoro::Task<void> HomeScreenModel::playEntry(catalog::ContinueWatchingEntry entry, bool fromStart) {
    QPointer<HomeScreenModel> self(this);
    if (!providerActive() || !playCatalog_)
        co_return;
    // The stored progress is cleared before the player opens. A failure here is only logged and
    // does not stop playback.
    if (fromStart) {
        try {
            co_await playCatalog_.library->clearPlaybackProgress(entry.item);
        } catch (...) {
            logDroppedFailure(lcScreens(), "home: clearing progress", std::current_exception());
        }
        if (!self)
            co_return;
    }
    // The entry still holds the old position even after clearing, so starting over has to pass 0
    // explicitly.
    const qint64 start = fromStart ? 0 : qint64(entry.position.count());
    PlayContext context = self->playContext();
    co_await openPlayer(std::move(context), entry.item, entry.episode, start);
    if (!self)
        co_return;
    // Playback may have moved or finished the entry; the reload brings the cards up to date.
    co_await self->reloadAfterReturn();
}

QCoro::Task<void> HomeScreenModel::removeEntry(catalog::ContinueWatchingEntry entry) {
    QPointer<HomeScreenModel> self(this);
    if (!navigator_)
        co_return;
    const QVariantMap props{
        {QStringLiteral("text"),
         translate(QStringLiteral("«{name}» dejará de aparecer en Inicio y se olvidará por dónde "
                                  "ibas."),
                   {{QStringLiteral("name"), entry.item.name}})}};
    const QVariant answer =
        co_await shell::pushPageAndWait(*navigator_, kRemoveEntryDialog, props, /*opaque=*/false);
    // Closing the dialog without an answer converts to false and so counts as a refusal.
    if (!self || answer.toBool() != true)
        co_return;
    // Without a play catalog nothing is cleared, but the reload below still runs.
    if (self->playCatalog_) {
        try {
            co_await self->playCatalog_.library->clearPlaybackProgress(entry.item);
        } catch (...) {
            logDroppedFailure(lcScreens(), "home: clearing progress", std::current_exception());
        }
    }
    if (!self)
        co_return;
    // The card is not taken out of the list here: it goes once the reloaded dashboard no longer
    // contains its entry. If clearing failed, the reload shows whatever the catalog still reports.
    co_await self->reloadAfterReturn();
}

} // namespace vindrel::screens

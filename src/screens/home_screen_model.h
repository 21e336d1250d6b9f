#pragma once
// The home screen's logic: the provider selector's face and menu, the four
// section tiles with their counts, the dashboard load with its generation
// counter, and the reload rules after an opened screen returns.
//
// Inputs come from the provider session at every change (providers, the
// active id, the warning text); the screen never changes providers itself:
// the menu asks through selectProviderRequested / addProviderRequested /
// manageProvidersRequested, which the session's flows answer.
#include "catalog/core/records.h"
#include "common/detached_task.h"
#include "screens/continue_watching.h"
#include "screens/play_flow.h"
#include "screens/screen_services.h"
#include "shell/kit/navigator.h"
#include "shell/kit/page_route.h"
#include "shell/kit/row_list_model.h"
#include "shell/session/provider_session_state.h"
#include "shell/session/screen_context.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>

namespace vindrel::screens {

// "1.234.567 canales": the digits grouped by dots whatever the language, then
// the singular word for exactly 1, else the plural.
QString formatCount(qint64 n, const QString& singular, const QString& plural);

struct HomeDashboard {
    std::optional<catalog::HomeCounts> counts;
    QList<catalog::ContinueWatchingEntry> entries;
};

// A section tile as shown.
struct HomeSectionRow {
    QString title;
    QString subtitle;
    QString icon;
    QString accent;
    QString contentType; // empty: favorites
    bool operator==(const HomeSectionRow&) const = default;
};

// A row of the provider menu: a saved provider, the divider, or an action.
struct MenuEntryRow {
    QString value;
    QString name;
    QString icon;
    bool selected = false;
    bool divider = false;
    bool operator==(const MenuEntryRow&) const = default;
};

class HomeScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Set by the page: the provider session gives the inputs below and runs
    // the menu's requests; the screen context the catalog, the navigator and
    // the player.
    Q_PROPERTY(vindrel::shell::ProviderSessionState* session READ session WRITE setSession NOTIFY
                   sessionChanged)
    Q_PROPERTY(vindrel::shell::ScreenContext* services READ services WRITE setServices NOTIFY
                   servicesChanged)
    Q_PROPERTY(QVariant activeProviderId READ activeProviderId WRITE setActiveProviderId NOTIFY
                   inputsChanged)
    Q_PROPERTY(QVariant warningText READ warningText WRITE setWarningText NOTIFY inputsChanged)
    // The page reports whether a route pushed over it still covers it (its
    // transition has not come back to rest); a reload after a return waits
    // for that to end, at most kReturnTransitionWaitMs.
    Q_PROPERTY(bool routeTransitionRunning READ routeTransitionRunning WRITE
                   setRouteTransitionRunning NOTIFY routeTransitionRunningChanged)

    Q_PROPERTY(bool hasProviders READ hasProviders NOTIFY inputsChanged)
    Q_PROPERTY(bool providerActive READ providerActive NOTIFY inputsChanged)
    // The section tiles' height in the wide and the narrow layout: it changes
    // when a provider becomes active or stops being so.
    Q_PROPERTY(qreal wideTileHeight READ wideTileHeight NOTIFY inputsChanged)
    Q_PROPERTY(qreal narrowTileHeight READ narrowTileHeight NOTIFY inputsChanged)
    // {id, name, kind} of the active provider, or null.
    Q_PROPERTY(QVariant activeProvider READ activeProvider NOTIFY inputsChanged)
    Q_PROPERTY(QString selectorText READ selectorText NOTIFY inputsChanged)
    // "m3u" for an M3U provider, "xtream" otherwise (also without one).
    Q_PROPERTY(QString selectorKind READ selectorKind NOTIFY inputsChanged)
    // Roles value, name, icon, selected, divider: the provider menu.
    Q_PROPERTY(vindrel::shell::RowListModel* menuEntries READ menuEntryList CONSTANT)
    // False while the first load after start or after a provider change runs.
    Q_PROPERTY(bool dashboardLoaded READ dashboardLoaded NOTIFY dashboardChanged)
    // Roles title, subtitle, icon, accent, contentType, in display order.
    Q_PROPERTY(vindrel::shell::RowListModel* sections READ sectionList CONSTANT)
    Q_PROPERTY(int continueWatchingCount READ continueWatchingCount NOTIFY dashboardChanged)
    // Roles key, name, image, remainingText, progress, showProgress,
    // episodeLabel, isNextEpisode: the continue-watching cards.
    Q_PROPERTY(vindrel::shell::RowListModel* continueWatching READ continueWatchingList CONSTANT)
    // The transient message bar (a failure to start playback).
    Q_PROPERTY(QString messageText READ messageText NOTIFY messageTextChanged)
    Q_PROPERTY(int loadGeneration READ loadGeneration NOTIFY dashboardChanged)

  public:
    static constexpr int kMaxContentWidth = 1280;
    static constexpr int kWideFrom = 850;
    static constexpr int kReturnTransitionWaitMs = 1000;
    inline static const QString kAddSourceValue = QStringLiteral("__add_source__");
    inline static const QString kManageSourcesValue = QStringLiteral("__manage_sources__");

    explicit HomeScreenModel(QObject* parent = nullptr);
    ~HomeScreenModel() override;

    shell::ProviderSessionState* session() const { return session_; }
    void setSession(shell::ProviderSessionState* session);
    shell::ScreenContext* services() const { return services_; }
    void setServices(shell::ScreenContext* services);
    // For tests and for pages built without a screen context.
    void setCatalog(catalog::CatalogDashboard* catalog) { catalog_ = catalog; }
    void setNavigator(shell::Navigator* navigator) { navigator_ = navigator; }
    void setReturnTransitionWaitMs(int ms) { returnWaitMs_ = ms; }
    // What the continue-watching row plays and clears through.
    void setPlayCatalog(catalog::CatalogRoles catalog) { playCatalog_ = std::move(catalog); }
    void setPlayerPageOpener(shell::PlayerPageOpener opener) { opener_ = std::move(opener); }
    void setMessageBarTime(std::chrono::milliseconds time) { messageTimer_.setInterval(time); }

    // The saved providers ([{id, name, kind}] in stored order), as the provider session hands
    // them over; the menu shows them through menuEntries.
    QVariantList providers() const { return providers_; }
    void setProviders(const QVariantList& providers);
    QVariant activeProviderId() const { return activeProviderId_; }
    void setActiveProviderId(const QVariant& id);
    QVariant warningText() const { return warningText_; }
    void setWarningText(const QVariant& text);
    bool routeTransitionRunning() const { return transitionRunning_; }
    void setRouteTransitionRunning(bool running);

    bool hasProviders() const { return !providers_.isEmpty(); }
    bool providerActive() const;
    QVariant activeProvider() const;
    QString selectorText() const;
    QString selectorKind() const;
    const QList<MenuEntryRow>& menuEntries() const { return menuEntries_.rows(); }
    shell::RowListModel* menuEntryList() { return &menuEntries_; }
    bool dashboardLoaded() const { return dashboard_.has_value(); }
    const std::optional<HomeDashboard>& dashboard() const { return dashboard_; }
    const QList<HomeSectionRow>& sections() const { return sections_.rows(); }
    shell::RowListModel* sectionList() { return &sections_; }
    int continueWatchingCount() const;
    shell::RowListModel* continueWatchingList() { return &continueWatching_; }
    const QList<ContinueWatchingRow>& continueWatchingRows() const {
        return continueWatching_.rows();
    }
    QString messageText() const { return messageText_; }
    void showErrorMessageBar(const QString& text);
    int loadGeneration() const { return loadGeneration_; }

    // Layout decisions of the page.
    Q_INVOKABLE static bool isWideLayout(qreal availableWidth);
    Q_INVOKABLE static qreal contentWidth(qreal availableWidth);
    qreal tileHeight(bool wide) const;
    qreal wideTileHeight() const { return tileHeight(true); }
    qreal narrowTileHeight() const { return tileHeight(false); }

    // Starts a dashboard load (not awaited); the shown dashboard stays until it ends.
    Q_INVOKABLE void reload();
    // After an opened screen returns: waits for the route transition (at most
    // kReturnTransitionWaitMs), then reloads.
    QCoro::Task<void> reloadAfterReturn();
    Q_INVOKABLE void onProviderMenuSelected(const QString& value);
    // The add-provider card's button.
    Q_INVOKABLE void requestAddProvider() { emit addProviderRequested(); }
    // Opens the provider menu under the selector (page coordinates) and acts
    // on the entry chosen; closing it without a choice does nothing.
    Q_INVOKABLE void openProviderMenu(qreal x, qreal y, qreal width, qreal height);
    QCoro::Task<void> providerMenuFlow(QRectF anchor);
    // Opens the section at index (homeSectionKinds order), or the no-provider dialog.
    Q_INVOKABLE void openSection(int index);
    QCoro::Task<void> openSectionFlow(int index);
    // The continue-watching row: a card's select and remove actions (index in the row).
    Q_INVOKABLE void openContinueWatching(int index);
    Q_INVOKABLE void removeContinueWatching(int index);
    QCoro::Task<void> openContinueWatchingFlow(catalog::ContinueWatchingEntry entry);
    QCoro::Task<void> playEntry(catalog::ContinueWatchingEntry entry, bool fromStart);
    QCoro::Task<void> removeEntry(catalog::ContinueWatchingEntry entry);
    // Set once the page is set up: the first reload runs here.
    Q_INVOKABLE void start();

    // Pages opened from here.
    inline static const QUrl kCatalogSectionScreen{
        QStringLiteral("qrc:/Vindrel/Screens/CatalogSectionScreen.qml")};
    inline static const QUrl kProviderMenu{QStringLiteral("qrc:/Vindrel/Screens/ProviderMenu.qml")};
    inline static const QUrl kNoProviderDialog{
        QStringLiteral("qrc:/Vindrel/Screens/NoProviderDialog.qml")};
    inline static const QUrl kFavoritesScreen{
        QStringLiteral("qrc:/Vindrel/Screens/FavoritesScreen.qml")};
    // Closed with "resume", "start" or nothing.
    inline static const QUrl kResumeDialog{QStringLiteral("qrc:/Vindrel/Screens/ResumeDialog.qml")};
    // Closed with true for "Quitar".
    inline static const QUrl kRemoveEntryDialog{
        QStringLiteral("qrc:/Vindrel/Screens/RemoveEntryDialog.qml")};

  signals:
    void sessionChanged();
    void servicesChanged();
    void inputsChanged();
    void dashboardChanged();
    void routeTransitionRunningChanged();
    void selectProviderRequested(const QString& id);
    void addProviderRequested();
    void manageProvidersRequested();
    // A reload after a return has started (after its wait).
    void reloadedAfterReturn();
    void messageTextChanged();

  private:
    QCoro::Task<void> loadDashboard(int generation);
    // Shows the failure of a flow started here in the transient message bar;
    // the warning card shows only the provider session's own text.
    ShowErrorText failureShower();
    void bindSession();
    QList<MenuEntryRow> menuEntryRows() const;
    QList<HomeSectionRow> sectionRows() const;
    void refreshLists();
    std::optional<catalog::ContinueWatchingEntry> entryAt(int index) const;
    PlayContext playContext();

    QPointer<shell::ProviderSessionState> session_;
    QPointer<shell::ScreenContext> services_;
    catalog::CatalogDashboard* catalog_ = nullptr;
    QPointer<shell::Navigator> navigator_;
    QVariantList providers_;
    QVariant activeProviderId_;
    QVariant warningText_;
    bool transitionRunning_ = false;
    bool started_ = false;
    int returnWaitMs_ = kReturnTransitionWaitMs;
    std::optional<HomeDashboard> dashboard_;
    int loadGeneration_ = 0;
    shell::RowList<HomeSectionRow> sections_;
    shell::RowList<MenuEntryRow> menuEntries_;
    shell::RowList<ContinueWatchingRow> continueWatching_;
    catalog::CatalogRoles playCatalog_;
    shell::PlayerPageOpener opener_;
    QTimer messageTimer_;
    QString messageText_;
};

} // namespace vindrel::screens

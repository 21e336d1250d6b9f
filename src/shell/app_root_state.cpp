/*
 * Drives the application from launch to shutdown and decides which top screen shows. start
 * launches runStartup, which checks for an update, then has loadActiveProvider activate the saved
 * provider and prepareCatalog load its catalog. These steps write plain fields and then emit
 * changed(), on which the provider rows are rebuilt and bound views read the properties again.
 * They are coroutines, so the state can be shut down or destroyed while one waits; each holds a
 * QPointer to test before going on. shutdown clears shown_, which stops the start-up steps at
 * their next test.
 */
#include "shell/app_root_state.h"

#include "common/detached_task.h"
#include "common/errors.h"
#include "common/logging.h"
#include "common/translation.h"
#include "shell/app_info.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace vindrel::shell {

// Stop where the state has gone away while a step was waiting.
#define VINDREL_STOP_IF_GONE(self)                                                                 \
    if (!(self) || !(self)->shown())                                                               \
    co_return

namespace {
// A by-value parameter lives in the coroutine frame, which keeps the session alive across the
// wait; a reference would point to shutdown's emptied or destroyed member.
QCoro::Task<void> resetAndRelease(std::unique_ptr<CatalogSession> session) {
    co_await session->reset();
}
} // namespace

const QUrl
    AppRootState::kUpdateDialogSource(QStringLiteral("qrc:/Vindrel/Shell/UpdateDialogRoute.qml"));

void CatalogProgressNotifier::setValue(const catalog::CatalogProgress& progress) {
    // Stored before the signal, so that a slot reading value() sees the new progress. Equal values
    // are announced again.
    value_ = progress;
    emit changed();
}

QVariantMap updateInfoValue(const AppUpdateInfo& info) {
    QVariantMap map;
    map.insert(QStringLiteral("versionName"), info.latestVersionName);
    map.insert(QStringLiteral("buildNumber"), info.latestBuildNumber);
    map.insert(QStringLiteral("required"), info.updateRequired);
    map.insert(QStringLiteral("downloadUrl"), info.downloadUrl);
    // Without notes the key is still present, holding an invalid QVariant.
    map.insert(QStringLiteral("releaseNotes"),
               info.releaseNotes ? QVariant(*info.releaseNotes) : QVariant());
    return map;
}

AppRootState::AppRootState(AppRootServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      loadingMessage_(translate(QStringLiteral("Iniciando la aplicación"))) {
    // A caller may pass a null clock, but checkForUpdate uses it without a test.
    if (!services_.clock)
        services_.clock = &Clock::system();
    // First, so that views reading the list on a change see the new one.
    connect(this, &AppRootState::changed, this, &AppRootState::refreshProviderRows);
    connect(this, &AppRootState::changed, this, &AppRootState::schedulePendingTransfer);
}

AppRootState::~AppRootState() {
    if (shown_)
        shutdown();
}

void AppRootState::start() {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, &AppRootState::onAppResumed);
        observing_ = true;
    }
    startDetached(runStartup(), lcShell(), QStringLiteral("start-up"));
    if (services_.listenForAppLinks) {
        // The service keeps this handler and may call it after the state is gone.
        QPointer<AppRootState> self(this);
        services_.listenForAppLinks([self](const QString& link) {
            if (self)
                self->handleLink(link);
        });
    }
}

void AppRootState::shutdown() {
    if (!shown_)
        return;
    // Cleared before anything is released, so that a waiting step which resumes later stops
    // instead of using the session or clients. It also makes a second call, such as the
    // destructor's, do nothing.
    shown_ = false;
    if (observing_)
        disconnect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                   &AppRootState::onAppResumed);
    observing_ = false;
    // The session goes with its reset: it must outlive the reset's last step.
    if (catalog_)
        startDetached(resetAndRelease(std::move(catalog_)), lcShell(),
                      QStringLiteral("release of the catalog session"));
    if (services_.backendClient)
        services_.backendClient->close();
    if (services_.updateChecker)
        services_.updateChecker->close();
}

CatalogSession& AppRootState::catalogService() {
    // The session is created on first use, and later calls return the same one. Without a factory
    // this throws, so callers must expect a StateError.
    if (!catalog_) {
        if (!services_.catalogFactory)
            throw StateError(QStringLiteral("No hay ningún proveedor activo."));
        catalog_ = services_.catalogFactory();
    }
    return *catalog_;
}

QCoro::Task<void> AppRootState::runStartup() {
    QPointer<AppRootState> self(this);
    const std::optional<AppUpdateInfo> info = co_await checkForUpdate(true);
    VINDREL_STOP_IF_GONE(self);
    // A required update ends start-up here, before any provider is loaded; topScreen then shows
    // the update screen.
    if (info && info->updateRequired) {
        loading_ = false;
        emit changed();
        emit startupFinished();
        co_return;
    }

    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block.
    std::exception_ptr failure;
    try {
        co_await loadActiveProvider();
    } catch (...) {
        failure = std::current_exception();
    }
    VINDREL_STOP_IF_GONE(self);
    if (failure) {
        // The session is reset before loading ends, so the home screen appears with the error only
        // after a half-opened provider has been dropped.
        co_await catalogService().reset();
        VINDREL_STOP_IF_GONE(self);
        loading_ = false;
        errorText_ = describeProviderPrepareError(failure);
        emit changed();
    }
    // checkForUpdate has normally scheduled the dialog already; updateDialogShown_ then turns this
    // call into a no-op.
    if (info && info->updateAvailable)
        scheduleUpdateDialog(*info);
    emit startupFinished();
}

QCoro::Task<void> AppRootState::loadActiveProvider() {
    QPointer<AppRootState> self(this);
    // Without a profile there is nothing to load: the home screen shows with no providers and no
    // error.
    if (!services_.profileId) {
        endLoading();
        co_return;
    }
    const QString profileId = *services_.profileId;
    CatalogSession& catalog = catalogService();
    const std::optional<catalog::SavedProvider> active =
        co_await catalog.loadActiveProvider(profileId);
    VINDREL_STOP_IF_GONE(self);
    const QList<catalog::SavedProvider> list = co_await catalog.loadProviders(profileId);
    VINDREL_STOP_IF_GONE(self);

    // No active provider is a normal outcome, not a failure: the saved ones are listed and the
    // fields of an open provider are cleared together.
    if (!active) {
        providers_ = list;
        activeProvider_.reset();
        openConfig_.reset();
        errorText_.reset();
        loading_ = false;
        emit changed();
        co_return;
    }

    // The saved providers are listed before activating: when activation
    // fails, the home screen still offers them to pick again.
    providers_ = list;
    emit changed();

    co_await catalog.activateProvider(active->source, profileId);
    VINDREL_STOP_IF_GONE(self);
    // Set only after activation succeeded, yet before the catalog is prepared, so the provider's
    // name is already available while loading shows.
    activeProvider_ = active;
    emit changed();

    std::exception_ptr failure;
    try {
        co_await prepareCatalog(active->source);
    } catch (...) {
        failure = std::current_exception();
    }
    VINDREL_STOP_IF_GONE(self);
    // Undoes the early assignment, so no provider counts as active without a prepared catalog. The
    // rethrow lets runStartup reset the session and set the error text.
    if (failure) {
        activeProvider_.reset();
        emit changed();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> AppRootState::prepareCatalog(catalog::ProviderConfig config) {
    QPointer<AppRootState> self(this);
    // A named listener: GCC 12 destroys a lambda written inside a co_await
    // operand twice.
    CatalogProgressListener listener = [self](const catalog::CatalogProgress& progress) {
        if (self && self->shown())
            self->onCatalogProgress(progress);
    };
    co_await catalogService().prepareCatalog(std::move(listener));
    VINDREL_STOP_IF_GONE(self);
    // Reached only when preparation succeeded. If it throws, openConfig_, loading_ and errorText_
    // keep their values and the caller has to end the loading state.
    openConfig_ = std::move(config);
    loading_ = false;
    errorText_.reset();
    emit changed();
}

void AppRootState::onCatalogProgress(const catalog::CatalogProgress& progress) {
    // Progress is kept twice: the notifier serves the connect overlay, the fields below serve the
    // root's own properties. A progress without a fraction clears the earlier one.
    progressNotifier_.setValue(progress);
    loadingMessage_ = progress.message;
    loadingProgress_ = progress.fraction;
    emit changed();
}

void AppRootState::endLoading() {
    loading_ = false;
    emit changed();
}

void AppRootState::afterNextFrame(std::function<void()> fn) {
    if (services_.afterNextFrame)
        services_.afterNextFrame(std::move(fn));
    else
        QTimer::singleShot(0, this, std::move(fn));
}

void AppRootState::scheduleUpdateDialog(const AppUpdateInfo& info) {
    if (updateDialogShown_ || !shown_)
        return;
    // Set even when the dialog does not show in the end: once per run.
    updateDialogShown_ = true;
    QPointer<AppRootState> self(this);
    afterNextFrame([self, info] {
        // Tested again because a frame passes in between: the state may have shut down, or another
        // check may have found a required update, which replaces the dialog.
        if (!self || !self->shown() || self->requiredUpdate_)
            return;
        const int id = self->navigator_.push(kUpdateDialogSource,
                                             {{QStringLiteral("info"), updateInfoValue(info)}},
                                             /*opaque=*/false, /*blocksBack=*/false);
        emit self->updateDialogOpened(id);
    });
}

QCoro::Task<std::optional<AppUpdateInfo>> AppRootState::checkForUpdate(bool force) {
    const qint64 now = services_.clock->monotonicMs();
    // Forced checks also set the time. After the forced start-up check at 1,000,000 ms, a resume
    // at 1,500,000 ms asks nothing; from 1,900,000 ms on it asks again.
    if (!force && lastUpdateCheck_ && now - *lastUpdateCheck_ < kUpdateCheckIntervalMs)
        co_return std::nullopt;
    // Counted before the request, so that a failing check counts too.
    lastUpdateCheck_ = now;
    if (!services_.updateChecker)
        co_return std::nullopt;
    QPointer<AppRootState> self(this);
    std::optional<AppUpdateInfo> info = co_await services_.updateChecker->fetchUpdateInfo(
        appBuildNumber(), kUpdateChannel, appVersionName());
    // The answer is returned even when the state is gone, without touching a member; the caller
    // makes its own test.
    if (!self || !self->shown() || !info)
        co_return info;
    if (info->updateRequired) {
        // Announced at once, so a check made on resume can replace the home screen while the
        // application runs.
        requiredUpdate_ = info;
        emit changed();
    } else if (info->updateAvailable && !updateDialogShown_) {
        scheduleUpdateDialog(*info);
    }
    co_return info;
}

void AppRootState::onAppResumed(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive || !shown_)
        return;
    QPointer<AppRootState> self(this);
    startDetached(
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->checkForUpdate(false);
            // Tested a second time because the state may have been destroyed during the check.
            if (self)
                emit self->resumeCheckFinished();
        },
        lcShell(), QStringLiteral("update check on resume"));
}

bool AppRootState::onBack() {
    const Navigator::Route* top = navigator_.top();
    // False tells the caller that no route was open, so the key is still unhandled.
    if (!top)
        return false;
    // Screens that must stay until their flow ends swallow the key.
    if (top->blocksBack)
        return true;
    navigator_.pop();
    return true;
}

AppRootState::TopScreen AppRootState::topScreen() const {
    // The order is the priority: a required update wins even while loading_ is still true, as it
    // is when the start-up check finds one.
    if (requiredUpdate_)
        return TopScreen::UpdateRequired;
    if (loading_)
        return TopScreen::Loading;
    return TopScreen::Home;
}

QVariant AppRootState::loadingProgressValue() const {
    // An absent value becomes an invalid QVariant, which keeps "no bar" distinct from a progress
    // of 0.
    return loadingProgress_ ? QVariant(*loadingProgress_) : QVariant();
}

QVariant AppRootState::errorTextValue() const {
    return errorText_ ? QVariant(*errorText_) : QVariant();
}

namespace {

QString providerKind(const catalog::SavedProvider& provider) {
    // Whatever is not an M3uConfig is reported as "xtream", so a further kind of source would need
    // its own case here.
    return std::holds_alternative<catalog::M3uConfig>(provider.source) ? QStringLiteral("m3u")
                                                                       : QStringLiteral("xtream");
}

} // namespace

ProviderListModel providerListModel() {
    return ProviderListModel({{"providerId", [](const ProviderListRow& r) { return r.providerId; }},
                              {"name", [](const ProviderListRow& r) { return r.name; }},
                              {"kind", [](const ProviderListRow& r) { return r.kind; }}},
                             [](const ProviderListRow& r) { return r.providerId; });
}

void AppRootState::refreshProviderRows() {
    // Runs on every changed(), progress included, and rebuilds from providers_. Code that alters
    // providers_ must emit changed(), or the list model keeps the old rows.
    QList<ProviderListRow> rows;
    for (const auto& provider : providers_)
        rows << ProviderListRow{provider.id, provider.name, providerKind(provider)};
    providerRows_.setRows(std::move(rows));
}

QVariantList AppRootState::providersValue() const {
    QVariantList list;
    for (const auto& provider : providers_) {
        QVariantMap map;
        // The key here is "id", while the list model calls the same value "providerId".
        map.insert(QStringLiteral("id"), provider.id);
        map.insert(QStringLiteral("name"), provider.name);
        map.insert(QStringLiteral("kind"), providerKind(provider));
        list << map;
    }
    return list;
}

QVariant AppRootState::activeProviderId() const {
    return activeProvider_ ? QVariant(activeProvider_->id) : QVariant();
}

QVariant AppRootState::activeProviderName() const {
    return activeProvider_ ? QVariant(activeProvider_->name) : QVariant();
}

QVariant AppRootState::requiredUpdateValue() const {
    return requiredUpdate_ ? QVariant(updateInfoValue(*requiredUpdate_)) : QVariant();
}

} // namespace vindrel::shell

/*
 * Runs the start-up sequence and derives from its results which top screen shows. The screen is
 * computed from the required update and the loading flag, and refreshTopScreen signals when the
 * result differs from the last one announced. runStartup checks for an update, loads the active
 * provider and, on failure, leaves the error for home to show. shown_ is true from construction
 * until shutdown(); coroutines test it together with a QPointer after their waits, since the
 * object may have gone by then.
 */
#include "shell/root/app_root_state.h"

#include "common/detached_task.h"
#include "common/dropped_failure.h"
#include "common/errors.h"
#include "common/translation.h"
#include "shell/root/root_logging.h"
#include "shell/settings/settings_model.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

namespace vindrel::shell {

// Stop where the state has gone away while a step was waiting.
#define VINDREL_STOP_IF_GONE(self)                                                                 \
    if (!(self) || !(self)->shown())                                                               \
    co_return

AppRootState::AppRootState(AppRootServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      loadingMessage_(translate(QStringLiteral("Iniciando la aplicación"))) {
    // A clock passed as null is replaced here, because the update state below takes it by
    // reference.
    if (!services_.clock)
        services_.clock = &Clock::system();
    session_ = std::make_unique<ProviderSessionState>(
        ProviderSessionServices{services_.catalogFactory, services_.profileId,
                                services_.providerManagerSource, services_.transfer.receivePage},
        navigator_, this);
    // The update checker moves into UpdateState, so services_ no longer holds one. The backend
    // client stays in services_, is lent to the settings as a raw pointer and is closed by
    // shutdown().
    updates_ = std::make_unique<UpdateState>(std::move(services_.updateChecker), *services_.clock,
                                             navigator_, services_.afterNextFrame, this);
    QPointer<ProviderSessionState> session(session_.get());
    screenContext_ = std::make_unique<ScreenContext>(
        ScreenContext::Parts{[session]() -> CatalogSession* {
                                 return session ? session->catalogServiceIfAny() : nullptr;
                             },
                             &navigator_, services_.playerPageOpener, services_.clock,
                             [this] { openSettings(); }},
        this);
    settingsServices_ = std::make_unique<SettingsServices>(
        SettingsServices::Parts{&navigator_, services_.store, services_.backendClient.get()}, this);

    connect(session_.get(), &ProviderSessionState::catalogProgress, this,
            &AppRootState::onCatalogProgress);
    connect(session_.get(), &ProviderSessionState::loadingEnded, this, &AppRootState::endLoading);
    connect(updates_.get(), &UpdateState::requiredUpdateChanged, this,
            &AppRootState::refreshTopScreen);
    // A pending offer opens once home shows; every change of what home shows
    // asks again (the offer is taken by the first).
    connect(this, &AppRootState::topScreenChanged, this, &AppRootState::schedulePendingTransfer);
    for (auto signal :
         {&ProviderSessionState::providersChanged, &ProviderSessionState::activeProviderIdChanged,
          &ProviderSessionState::errorTextChanged})
        connect(session_.get(), signal, this, &AppRootState::schedulePendingTransfer);
}

// Shuts down while the members still exist; after an explicit shutdown() shown_ is false and
// nothing is repeated.
AppRootState::~AppRootState() {
    if (shown_)
        shutdown();
}

void AppRootState::start() {
    // Without a GUI application the cast gives null, observing_ stays false and shutdown() does
    // not touch qGuiApp.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, updates_.get(),
                &UpdateState::onAppResumed);
        observing_ = true;
    }
    startDetached(runStartup(), lcShellRoot(), QStringLiteral("start-up"));
    if (services_.listenForAppLinks) {
        // The handler may be called after this object has gone, hence the QPointer. A link that
        // arrives during start-up is only kept as the pending offer, because
        // schedulePendingTransfer does nothing until home shows.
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
    // Cleared before the clients close, so that a coroutine resumed by the closing stops at its
    // next check.
    shown_ = false;
    if (observing_)
        disconnect(qGuiApp, &QGuiApplication::applicationStateChanged, updates_.get(),
                   &UpdateState::onAppResumed);
    observing_ = false;
    session_->shutdown();
    if (services_.backendClient)
        services_.backendClient->close();
    updates_->shutdown();
}

QCoro::Task<void> AppRootState::runStartup() {
    QPointer<AppRootState> self(this);
    const std::optional<AppUpdateInfo> info = co_await updates_->checkForUpdate(true);
    VINDREL_STOP_IF_GONE(self);
    // With a required update no provider is loaded. Ending the loading does not reveal home as
    // long as updates_ reports the update, since topScreen() tests that first.
    if (info && info->updateRequired) {
        setLoading(false);
        emit startupFinished();
        co_return;
    }

    // co_await is not allowed inside a catch handler, so the exception is stored and the reset
    // that has to wait runs after it.
    std::exception_ptr failure;
    try {
        co_await session_->loadActiveProvider();
    } catch (...) {
        failure = std::current_exception();
    }
    VINDREL_STOP_IF_GONE(self);
    // Only the failure path ends loading here; on success that is left to the session's
    // loadingEnded signal, which calls endLoading.
    if (failure) {
        try {
            co_await session_->catalogService().providerSync().reset();
        } catch (...) {
            // The start-up's own failure is the one home shows; loading ends either way.
            logDroppedFailure(lcShellRoot(), "start-up: closing the catalog");
        }
        VINDREL_STOP_IF_GONE(self);
        // Set before loading ends, so home already has the error text when it appears.
        session_->setStartupFailure(describeProviderPrepareError(failure));
        setLoading(false);
    }
    // Reached with or without a loaded provider; an empty info, meaning no update answer,
    // schedules no dialog.
    if (info && info->updateAvailable)
        updates_->scheduleUpdateDialog(*info);
    emit startupFinished();
}

void AppRootState::setLoading(bool loading) {
    if (loading_ == loading)
        return;
    loading_ = loading;
    emit loadingChanged();
    refreshTopScreen();
}

void AppRootState::endLoading() {
    setLoading(false);
    // Needed when loading had already ended, as setLoading then emits nothing. A doubled request
    // is harmless: openPendingTransfer clears the offer before it waits.
    schedulePendingTransfer();
}

void AppRootState::onCatalogProgress(const catalog::CatalogProgress& progress) {
    if (loadingMessage_ != progress.message) {
        loadingMessage_ = progress.message;
        emit loadingMessageChanged();
    }
    // loadingProgress_ starts without a value, which differs from every number, so even a first
    // fraction of 0 is signalled.
    if (loadingProgress_ != progress.fraction) {
        loadingProgress_ = progress.fraction;
        emit loadingProgressChanged();
    }
}

// topScreen_ holds the last announced screen. If a required update has moved it from Loading to
// UpdateRequired, a later setLoading(false) computes UpdateRequired again and emits no second
// topScreenChanged.
void AppRootState::refreshTopScreen() {
    const TopScreen screen = topScreen();
    if (screen == topScreen_)
        return;
    topScreen_ = screen;
    emit topScreenChanged();
}

void AppRootState::afterNextFrame(std::function<void()> fn) {
    if (services_.afterNextFrame)
        services_.afterNextFrame(std::move(fn));
    else
        QTimer::singleShot(0, this, std::move(fn));
}

void AppRootState::openSettings() {
    navigator_.push(kSettingsPageSource,
                    {{QStringLiteral("services"), QVariant::fromValue(settingsServices_.get())}});
}

bool AppRootState::onBack() {
    const Navigator::Route* top = navigator_.top();
    if (!top)
        return false;
    // Screens that must stay until their flow ends swallow the key.
    if (top->blocksBack)
        return true;
    navigator_.pop();
    return true;
}

// The order sets the priority: a required update wins even while loading_ is true, and home needs
// both to be clear.
AppRootState::TopScreen AppRootState::topScreen() const {
    if (updates_->requiredUpdate())
        return TopScreen::UpdateRequired;
    if (loading_)
        return TopScreen::Loading;
    return TopScreen::Home;
}

QVariant AppRootState::loadingProgressValue() const {
    return loadingProgress_ ? QVariant(*loadingProgress_) : QVariant();
}

} // namespace vindrel::shell

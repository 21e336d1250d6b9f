// The provider session's flows: open the provider manager, save, receive,
// select and delete providers. Each change that activates a provider runs
// behind the connect overlay; on failure the previous provider is activated
// and prepared again.
#include "catalog/service/saved_provider_store.h"
#include "common/detached_task.h"
#include "common/dropped_failure.h"
#include "common/errors.h"
#include "common/text.h"
#include "common/translation.h"
#include "shell/kit/page_route.h"
#include "shell/session/provider_session_state.h"
#include "shell/session/session_logging.h"

#include <QPointer>

namespace vindrel::shell {

using catalog::ProviderConfig;
using catalog::SavedProvider;

namespace {

StateError closingError() {
    return StateError(QStringLiteral("The application is closing."));
}
StateError busyError() {
    return StateError(QStringLiteral("Another provider change is still running."));
}

// Runs a flow's steps and, when they fail, its recovery before the failure is
// passed on, so that both run behind the same connect overlay.
QCoro::Task<void> runRecovering(std::function<QCoro::Task<void>()> steps,
                                std::function<QCoro::Task<void>()> recover) {
    std::exception_ptr failure;
    try {
        co_await steps();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    co_await recover();
    std::rethrow_exception(failure);
}

// Prepares the active provider's catalog; its progress goes to the loading
// fields and to the connect overlay.
QCoro::Task<void> prepareWithProgress(CatalogSession& catalog,
                                      QPointer<ProviderSessionState> self) {
    CatalogProgressListener listener = [self](const catalog::CatalogProgress& progress) {
        if (self)
            self->onCatalogProgress(progress);
    };
    co_await catalog.providerSync().prepareCatalog(std::move(listener));
}

QString duplicateText() {
    return translate(QStringLiteral("Este proveedor ya está guardado."));
}
QString connectingText() {
    return translate(QStringLiteral("Conectando con tu proveedor"));
}
QString overlayTitle(const QString& name) {
    return translate(QStringLiteral("Cargando «{name}»"), {{QStringLiteral("name"), name}});
}
QString overlaySubtitle() {
    return translate(QStringLiteral(
        "La primera vez se descargan todos los canales, películas y series. Según el tamaño de "
        "la lista puede tardar unos minutos."));
}

// The overlay shows the notifier's title, which follows what is loading: a
// provider put back after a failed change is named while it loads behind the
// same overlay. "title" is the one it opened with.
QVariantMap overlayProperties(CatalogProgressNotifier* notifier, const QString& name) {
    QVariantMap props;
    props.insert(QStringLiteral("notifier"), QVariant::fromValue(notifier));
    props.insert(QStringLiteral("title"), overlayTitle(name));
    props.insert(QStringLiteral("subtitle"), overlaySubtitle());
    return props;
}

QVariantMap managerProperties(const QList<SavedProvider>& list, const QVariant& activeId,
                              ProviderSessionState* session, const QUrl& receivePage) {
    QVariantMap props;
    props.insert(QStringLiteral("receivePage"), receivePage);
    props.insert(QStringLiteral("providers"), QVariant::fromValue(list));
    props.insert(QStringLiteral("activeProviderId"), activeId);
    props.insert(QStringLiteral("session"), QVariant::fromValue(session));
    return props;
}

std::optional<SavedProvider> findById(const QList<SavedProvider>& list, const QString& id) {
    for (const SavedProvider& p : list)
        if (p.id == id)
            return p;
    return std::nullopt;
}

std::optional<SavedProvider> findByKey(const QList<SavedProvider>& list,
                                       const ProviderConfig& config) {
    for (const SavedProvider& p : list)
        if (catalog::hasSameProviderKey(p.source, config))
            return p;
    return std::nullopt;
}

QList<SavedProvider> withoutId(QList<SavedProvider> list, const QString& id) {
    list.removeIf([&](const SavedProvider& p) { return p.id == id; });
    return list;
}

// The list with the entry of the same id replaced, or the entry appended.
QList<SavedProvider> withEntry(QList<SavedProvider> list, const SavedProvider& entry) {
    bool replaced = false;
    for (SavedProvider& p : list) {
        if (p.id == entry.id) {
            p = entry;
            replaced = true;
        }
    }
    if (!replaced)
        list.append(entry);
    return list;
}

SavedProvider makeEntry(const QString& id, const QString& name, const ProviderConfig& config) {
    return SavedProvider{id, trimText(name), config};
}

std::optional<QString> idOf(const std::optional<SavedProvider>& p) {
    return p ? std::optional<QString>(p->id) : std::nullopt;
}

} // namespace

// Stop where the state has gone away while a step was waiting.
#define VINDREL_FLOW_ALIVE(self) ((self) && (self)->shown())

// Held by a provider flow from its start to its end, recovery included; a
// second flow is refused meanwhile.
class ProviderFlowClaim {
  public:
    explicit ProviderFlowClaim(ProviderSessionState* session) : session_(session) {
        session->flowRunning_ = true;
    }
    ~ProviderFlowClaim() {
        if (session_)
            session_->flowRunning_ = false;
    }
    ProviderFlowClaim(const ProviderFlowClaim&) = delete;
    ProviderFlowClaim& operator=(const ProviderFlowClaim&) = delete;

  private:
    QPointer<ProviderSessionState> session_;
};

const QUrl ProviderSessionState::kConnectOverlaySource(
    QStringLiteral("qrc:/Vindrel/Shell/Session/ConnectOverlay.qml"));

QCoro::Task<void> ProviderSessionState::openProviderManager() {
    QPointer<ProviderSessionState> self(this);
    if (!services_.profileId || services_.providerManagerSource.isEmpty())
        co_return;
    const QList<SavedProvider> list =
        co_await catalogService().savedProviders().loadAll(*services_.profileId);
    if (!VINDREL_FLOW_ALIVE(self))
        co_return;
    const QVariantMap props =
        managerProperties(list, activeProviderId(), this, services_.receivePage);
    const QUrl source = services_.providerManagerSource;
    co_await pushPageAndWait(navigator_, source, props);
}

QCoro::Task<SavedProvider> ProviderSessionState::saveProvider(ProviderConfig config, QString name,
                                                              std::optional<QString> existingId) {
    QPointer<ProviderSessionState> self(this);
    if (flowRunning_)
        throw busyError();
    const ProviderFlowClaim claim(this);
    const QString profileId = services_.profileId.value_or(QString());
    CatalogSession& catalog = catalogService();
    const QList<SavedProvider> list = co_await catalog.savedProviders().loadAll(profileId);
    if (!VINDREL_FLOW_ALIVE(self))
        throw closingError();
    const std::optional<SavedProvider> duplicate = findByKey(list, config);
    if (duplicate &&
        catalog::providerConfigToJson(duplicate->source) == catalog::providerConfigToJson(config) &&
        duplicate->name == trimText(name))
        throw UserFacingError(duplicateText());

    const std::optional<SavedProvider> previous = activeProvider_;
    auto stored = std::make_shared<std::optional<SavedProvider>>();
    std::function<QCoro::Task<void>()> steps = [this, config, name, existingId, duplicate, list,
                                                stored]() {
        return saveProviderTask(config, name, existingId, duplicate, list, stored);
    };
    std::function<QCoro::Task<void>()> recover = [this, config, duplicate, previous, stored]() {
        return undoSaveProvider(config, duplicate, previous, stored);
    };
    std::function<QCoro::Task<void>()> task = [steps, recover]() {
        return runRecovering(steps, recover);
    };
    co_await runWithConnectOverlay(name, std::move(task));
    if (!*stored)
        throw closingError();
    co_return **stored;
}

QCoro::Task<void> ProviderSessionState::undoSaveProvider(
    ProviderConfig config, std::optional<SavedProvider> duplicate,
    std::optional<SavedProvider> previous, std::shared_ptr<std::optional<SavedProvider>> stored) {
    QPointer<ProviderSessionState> self(this);
    if (!VINDREL_FLOW_ALIVE(self))
        co_return;
    const QString profileId = services_.profileId.value_or(QString());
    CatalogSession& catalog = catalogService();
    // Put the stored list back as it was before the flow.
    try {
        if (duplicate)
            co_await catalog.savedProviders().replace(profileId, *duplicate);
        else if (*stored)
            co_await catalog.savedProviders().remove(profileId, (*stored)->id);
    } catch (...) {
        // The original failure is the one the user needs to see.
        logDroppedFailure(lcShellSession(), "provider: putting the stored list back");
    }
    if (!VINDREL_FLOW_ALIVE(self))
        co_return;
    co_await restorePreviousProvider(previous);
    // A provider that was never saved leaves no catalog file behind.
    if (!duplicate && VINDREL_FLOW_ALIVE(self)) {
        try {
            co_await catalog.providerSync().deleteProviderData(config, profileId);
        } catch (...) {
            logDroppedFailure(lcShellSession(), "provider: deleting an unsaved provider's catalog");
        }
    }
}

QCoro::Task<void> ProviderSessionState::saveProviderTask(
    ProviderConfig config, QString name, std::optional<QString> existingId,
    std::optional<SavedProvider> duplicate, QList<SavedProvider> list,
    std::shared_ptr<std::optional<SavedProvider>> stored) {
    QPointer<ProviderSessionState> self(this);
    const QString profileId = services_.profileId.value_or(QString());
    CatalogSession& catalog = catalogService();
    co_await catalog.providerSync().activateProvider(config, profileId);
    co_await catalog.providerSync().validateActiveSource();
    co_await prepareWithProgress(catalog, self);

    SavedProvider entry;
    if (!duplicate) {
        entry = co_await catalog.savedProviders().add(profileId, name, config, existingId);
        *stored = entry;
    } else {
        entry = makeEntry(duplicate->id, name, config);
        co_await catalog.savedProviders().replace(profileId, entry);
        *stored = entry;
    }
    const std::optional<QString> activeId = entry.id;
    co_await catalog.savedProviders().writeActiveId(profileId, activeId);
    if (!VINDREL_FLOW_ALIVE(self))
        co_return;
    setProviders(withEntry(list, entry));
    openConfig_ = config;
    activeProvider_ = entry;
    errorText_.reset();
    publish();
}

QCoro::Task<SavedProvider> ProviderSessionState::saveProviderEntry(SavedProvider entry) {
    const std::optional<QString> id = entry.id;
    co_return co_await saveProvider(entry.source, entry.name, id);
}

QCoro::Task<void> ProviderSessionState::selectProvider(SavedProvider entry) {
    if (flowRunning_)
        throw busyError();
    const ProviderFlowClaim claim(this);
    co_await selectProviderFlow(entry);
}

QCoro::Task<void> ProviderSessionState::selectProviderFlow(SavedProvider entry) {
    // Only a provider whose catalog is open counts as already selected: one
    // that could not be prepared is prepared again.
    if (activeProvider_ && activeProvider_->id == entry.id && openConfig_)
        co_return;
    const std::optional<SavedProvider> previous = activeProvider_;
    std::function<QCoro::Task<void>()> steps = [this, entry]() {
        return selectProviderTask(entry);
    };
    std::function<QCoro::Task<void>()> recover = [this, previous]() {
        return restorePreviousProvider(previous);
    };
    std::function<QCoro::Task<void>()> task = [steps, recover]() {
        return runRecovering(steps, recover);
    };
    co_await runWithConnectOverlay(entry.name, std::move(task));
}

QCoro::Task<void> ProviderSessionState::selectProviderTask(SavedProvider entry) {
    QPointer<ProviderSessionState> self(this);
    const QString profileId = services_.profileId.value_or(QString());
    CatalogSession& catalog = catalogService();
    co_await catalog.providerSync().activateProvider(entry.source, profileId);
    co_await prepareWithProgress(catalog, self);
    const std::optional<QString> activeId = entry.id;
    co_await catalog.savedProviders().writeActiveId(profileId, activeId);
    if (!VINDREL_FLOW_ALIVE(self))
        co_return;
    openConfig_ = entry.source;
    activeProvider_ = entry;
    errorText_.reset();
    publish();
}

QCoro::Task<void> ProviderSessionState::selectProviderById(QString id) {
    QPointer<ProviderSessionState> self(this);
    const std::optional<SavedProvider> entry = findById(providers_, id);
    if (!entry)
        co_return;
    if (flowRunning_) {
        // The running flow decides what is active and what the warning says.
        qCWarning(lcShellSession)
            << "provider selection ignored: another provider change is running";
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await selectProvider(*entry);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && VINDREL_FLOW_ALIVE(self)) {
        errorText_ = describeProviderPrepareError(failure);
        errorProviderId_ = id;
        publish();
    }
}

QCoro::Task<void>
ProviderSessionState::restorePreviousProvider(std::optional<SavedProvider> previous) {
    QPointer<ProviderSessionState> self(this);
    const QString profileId = services_.profileId.value_or(QString());
    CatalogSession& catalog = catalogService();
    bool restored = false;
    // Behind the overlay of the change that failed, the provider being put
    // back is the one named now, with its own progress.
    progressNotifier_.setTitle(previous ? overlayTitle(previous->name) : QString());
    progressNotifier_.setValue(catalog::CatalogProgress{connectingText(), std::nullopt});
    if (previous) {
        try {
            co_await catalog.providerSync().activateProvider(previous->source, profileId);
            co_await prepareWithProgress(catalog, self);
            restored = true;
        } catch (...) {
            // No catalog is open then; selecting the provider prepares it again.
            logDroppedFailure(lcShellSession(), "provider: preparing the previous provider again");
        }
    }
    if (!restored) {
        try {
            co_await catalog.providerSync().reset();
        } catch (...) {
            logDroppedFailure(lcShellSession(), "provider: closing the catalog");
        }
    }
    try {
        const std::optional<QString> id = idOf(previous);
        co_await catalog.savedProviders().writeActiveId(profileId, id);
    } catch (...) {
        // The stored choice stays as it was; the session state below is what counts now.
        logDroppedFailure(lcShellSession(), "provider: storing the active provider");
    }
    if (!VINDREL_FLOW_ALIVE(self))
        co_return;
    // A provider that could not be prepared again is not shown as active:
    // selecting it prepares it again.
    openConfig_ = restored ? std::optional<ProviderConfig>(previous->source) : std::nullopt;
    activeProvider_ = restored ? previous : std::nullopt;
    publish();
    emit loadingEnded();
}

QCoro::Task<std::optional<SavedProvider>>
ProviderSessionState::deleteProvider(SavedProvider entry) {
    QPointer<ProviderSessionState> self(this);
    if (flowRunning_)
        throw busyError();
    const ProviderFlowClaim claim(this);
    const QString profileId = services_.profileId.value_or(QString());
    CatalogSession& catalog = catalogService();
    const bool wasActive = activeProvider_ && activeProvider_->id == entry.id;
    const QList<SavedProvider> saved = co_await catalog.savedProviders().loadAll(profileId);
    const QList<SavedProvider> remaining = withoutId(saved, entry.id);
    if (!VINDREL_FLOW_ALIVE(self))
        throw closingError();

    if (wasActive && !remaining.isEmpty()) {
        co_await selectProviderFlow(remaining.first());
    } else if (wasActive) {
        co_await catalog.providerSync().reset();
        const std::optional<QString> none;
        co_await catalog.savedProviders().writeActiveId(profileId, none);
        if (VINDREL_FLOW_ALIVE(self)) {
            openConfig_.reset();
            activeProvider_.reset();
            publish();
        }
    }

    std::exception_ptr failure;
    try {
        co_await catalog.providerSync().deleteProviderData(entry.source, profileId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (wasActive && VINDREL_FLOW_ALIVE(self)) {
            // The deleted provider becomes active again, prepared where the user sees it.
            const std::optional<SavedProvider> deleted = entry;
            std::function<QCoro::Task<void>()> restore = [this, deleted]() {
                return restorePreviousProvider(deleted);
            };
            co_await runWithConnectOverlay(entry.name, std::move(restore));
        }
        std::rethrow_exception(failure);
    }
    co_await catalog.savedProviders().remove(profileId, entry.id);

    const std::optional<SavedProvider> storedActive =
        co_await catalog.savedProviders().loadActive(profileId);
    const QList<SavedProvider> list = co_await catalog.savedProviders().loadAll(profileId);
    if (!VINDREL_FLOW_ALIVE(self))
        co_return storedActive;
    setProviders(list);
    // A warning goes with its provider, and with the last one.
    if (errorText_ &&
        (list.isEmpty() || (errorProviderId_ && !findById(list, *errorProviderId_)))) {
        errorText_.reset();
        errorProviderId_.reset();
    }
    // Active is the provider whose catalog is open; the stored choice alone
    // (for example one that could not be prepared) does not make it so.
    std::optional<SavedProvider> active;
    if (activeProvider_ && openConfig_)
        active = findById(list, activeProvider_->id);
    if (!active && storedActive && activeProvider_ && storedActive->id == activeProvider_->id)
        active = storedActive;
    activeProvider_ = active;
    if (!active)
        openConfig_.reset();
    publish();
    co_return active;
}

QCoro::Task<void>
ProviderSessionState::runWithConnectOverlay(QString name, std::function<QCoro::Task<void>()> task) {
    QPointer<ProviderSessionState> self(this);
    progressNotifier_.setTitle(overlayTitle(name));
    progressNotifier_.setValue(catalog::CatalogProgress{connectingText(), std::nullopt});
    const QVariantMap props = overlayProperties(&progressNotifier_, name);
    const int routeId =
        navigator_.push(kConnectOverlaySource, props, /*opaque=*/true, /*blocksBack=*/true);
    std::exception_ptr failure;
    try {
        co_await task();
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        navigator_.remove(routeId);
    if (failure)
        std::rethrow_exception(failure);
}

void ProviderSessionState::requestProviderManager() {
    startDetached(openProviderManager(), lcShellSession(), QStringLiteral("provider manager"));
}

void ProviderSessionState::requestSelectProvider(const QString& id) {
    startDetached(selectProviderById(id), lcShellSession(), QStringLiteral("provider selection"));
}

} // namespace vindrel::shell

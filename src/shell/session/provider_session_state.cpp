/*
 * Keeps the catalog session and the provider state shown by the home screen, and runs the start-up
 * load. loadActiveProvider() reads the saved providers through the session, activates the stored
 * one and hands over to prepareCatalog(), whose progress reaches the views through
 * progressNotifier_. Methods set plain fields first and then call publish(), which compares them
 * with what the views were last told and signals the differences. The coroutines may resume after
 * shutdown() or destruction, so they check for that after each wait before touching members.
 */
#include "shell/session/provider_session_state.h"

#include "catalog/service/catalog_service.h"
#include "common/detached_task.h"
#include "common/errors.h"
#include "shell/session/session_logging.h"

#include <QPointer>

namespace vindrel::shell {

// Stop where the session has gone away while a step was waiting.
#define VINDREL_STOP_IF_GONE(self)                                                                 \
    if (!(self) || !(self)->shown())                                                               \
    co_return

namespace {

// The parameter is moved into the coroutine frame, which keeps the session alive across the
// suspension and destroys it once reset() has finished or thrown.
QCoro::Task<void> resetAndRelease(std::unique_ptr<CatalogSession> session) {
    co_await session->providerSync().reset();
}

// Whatever is not an M3uConfig is labelled "xtream", so a further source type would need its own
// case here.
QString providerKind(const catalog::SavedProvider& provider) {
    return std::holds_alternative<catalog::M3uConfig>(provider.source) ? QStringLiteral("m3u")
                                                                       : QStringLiteral("xtream");
}

} // namespace

// Notifies on every report, even an equal one, whereas setTitle() stays silent when the title is
// the same.
void CatalogProgressNotifier::setValue(const catalog::CatalogProgress& progress) {
    value_ = progress;
    emit changed();
}

void CatalogProgressNotifier::setTitle(const QString& title) {
    if (title_ == title)
        return;
    title_ = title;
    emit titleChanged();
}

ProviderListModel providerListModel() {
    return ProviderListModel({{"providerId", [](const ProviderListRow& r) { return r.providerId; }},
                              {"name", [](const ProviderListRow& r) { return r.name; }},
                              {"kind", [](const ProviderListRow& r) { return r.kind; }}},
                             [](const ProviderListRow& r) { return r.providerId; });
}

ProviderSessionState::ProviderSessionState(ProviderSessionServices services, Navigator& navigator,
                                           QObject* parent)
    : QObject(parent), services_(std::move(services)), navigator_(navigator) {}

// An owner that never called shutdown() still gets the session reset; after an earlier call there
// is nothing left to do.
ProviderSessionState::~ProviderSessionState() {
    if (shown_)
        shutdown();
}

void ProviderSessionState::shutdown() {
    if (!shown_)
        return;
    // Cleared before the release starts, so that a coroutine resumed by it already finds shown()
    // false and stops.
    shown_ = false;
    // The session goes with its reset: it must outlive the reset's last step.
    if (catalog_)
        startDetached(resetAndRelease(std::move(catalog_)), lcShellSession(),
                      QStringLiteral("release of the catalog session"));
}

CatalogSession& ProviderSessionState::catalogService() {
    if (!catalog_) {
        // The factory is needed just for the first call: a session that exists is returned without
        // looking at it.
        if (!services_.catalogFactory)
            throw StateError(catalog::kNoActiveProviderText);
        catalog_ = services_.catalogFactory();
    }
    return *catalog_;
}

CatalogSession* ProviderSessionState::catalogServiceIfAny() {
    // shutdown() leaves catalog_ empty, so without the shown_ test a late call would create a new
    // session after the old one was released.
    if (!catalog_ && (!services_.catalogFactory || !shown_))
        return nullptr;
    return &catalogService();
}

void ProviderSessionState::setProviders(QList<catalog::SavedProvider> list) {
    providers_ = std::move(list);
    // Nothing is signalled until publish(), and the list is not compared: setting an equal list
    // still sends providersChanged().
    providersDirty_ = true;
}

void ProviderSessionState::publish() {
    if (providersDirty_) {
        // Cleared before the signal, as the published values below are set before theirs, so that
        // a slot calling publish() again does not send the same change twice.
        providersDirty_ = false;
        QList<ProviderListRow> rows;
        for (const auto& provider : providers_)
            rows << ProviderListRow{provider.id, provider.name, providerKind(provider)};
        // The rows first, so that views reading the list on a change see the new one.
        providerRows_.setRows(std::move(rows));
        emit providersChanged();
    }
    if (publishedError_ != errorText_) {
        publishedError_ = errorText_;
        emit errorTextChanged();
    }
    const QVariant id = activeProviderId();
    // Nullness is compared as well, so that going from no provider to one with an empty id counts
    // as a change, whatever != makes of the two.
    if (publishedId_ != id || publishedId_.isNull() != id.isNull()) {
        publishedId_ = id;
        emit activeProviderIdChanged();
    }
    const QVariant name = activeProviderName();
    if (publishedName_ != name || publishedName_.isNull() != name.isNull()) {
        publishedName_ = name;
        emit activeProviderNameChanged();
    }
}

QCoro::Task<void> ProviderSessionState::loadActiveProvider() {
    // The coroutine frame can outlive this object, so self, a local in the frame, is what gets
    // tested after a wait.
    QPointer<ProviderSessionState> self(this);
    if (!services_.profileId) {
        emit loadingEnded();
        co_return;
    }
    const QString profileId = *services_.profileId;
    CatalogSession& catalog = catalogService();
    const std::optional<catalog::SavedProvider> active =
        co_await catalog.savedProviders().loadActive(profileId);
    VINDREL_STOP_IF_GONE(self);
    const QList<catalog::SavedProvider> list = co_await catalog.savedProviders().loadAll(profileId);
    VINDREL_STOP_IF_GONE(self);

    if (!active) {
        setProviders(list);
        activeProvider_.reset();
        openConfig_.reset();
        errorText_.reset();
        publish();
        emit loadingEnded();
        co_return;
    }

    // The saved providers are listed before activating: when activation
    // fails, the home screen still offers them to pick again.
    setProviders(list);
    // Noted before activation, so that setStartupFailure() can tie a failure from here on to this
    // provider.
    startupProviderId_ = active->id;
    publish();

    co_await catalog.providerSync().activateProvider(active->source, profileId);
    VINDREL_STOP_IF_GONE(self);
    activeProvider_ = active;
    publish();

    // The failure is carried out of the handler so that one check covers both outcomes before any
    // member is touched; if the session has gone, the failure is dropped with it.
    std::exception_ptr failure;
    try {
        co_await prepareCatalog(active->source);
    } catch (...) {
        failure = std::current_exception();
    }
    VINDREL_STOP_IF_GONE(self);
    if (failure) {
        // The provider was already published as active, so it is withdrawn before the caller
        // receives the exception. The saved list stays published.
        activeProvider_.reset();
        publish();
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> ProviderSessionState::prepareCatalog(catalog::ProviderConfig config) {
    QPointer<ProviderSessionState> self(this);
    // A named listener: GCC 12 destroys a lambda written inside a co_await
    // operand twice.
    CatalogProgressListener listener = [self](const catalog::CatalogProgress& progress) {
        // A report may arrive after shutdown or destruction; it is then ignored.
        if (self && self->shown())
            self->onCatalogProgress(progress);
    };
    co_await catalogService().providerSync().prepareCatalog(std::move(listener));
    VINDREL_STOP_IF_GONE(self);
    // Set only once preparation has succeeded; a failure leaves the earlier openConfig_ and
    // errorText_ as they were.
    openConfig_ = std::move(config);
    errorText_.reset();
    publish();
    emit loadingEnded();
}

void ProviderSessionState::onCatalogProgress(const catalog::CatalogProgress& progress) {
    progressNotifier_.setValue(progress);
    emit catalogProgress(progress);
}

void ProviderSessionState::setStartupFailure(const QString& text) {
    errorText_ = text;
    // Empty when start-up failed before a stored provider was found, for example while reading the
    // saved providers.
    errorProviderId_ = startupProviderId_;
    publish();
}

QVariant ProviderSessionState::errorTextValue() const {
    return errorText_ ? QVariant(*errorText_) : QVariant();
}

QVariantList ProviderSessionState::providersValue() const {
    QVariantList list;
    for (const auto& provider : providers_) {
        QVariantMap map;
        // The key is "id" here, while the same value has the role providerId in providerRows_.
        map.insert(QStringLiteral("id"), provider.id);
        map.insert(QStringLiteral("name"), provider.name);
        map.insert(QStringLiteral("kind"), providerKind(provider));
        list << map;
    }
    return list;
}

QVariant ProviderSessionState::activeProviderId() const {
    return activeProvider_ ? QVariant(activeProvider_->id) : QVariant();
}

QVariant ProviderSessionState::activeProviderName() const {
    return activeProvider_ ? QVariant(activeProvider_->name) : QVariant();
}

} // namespace vindrel::shell

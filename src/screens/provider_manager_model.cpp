/*
 * Runs the provider manager as coroutines over one working copy of the provider list. Invokable
 * methods check their guards and start a flow detached; the flow marks itself with pendingId_ or
 * busy_, awaits a page or an operation, then records the outcome in workingList_, selectedId_ or
 * message_. update() publishes the state, so it has to follow the changes it shows. The model can
 * be destroyed during an await, so flows test a QPointer to themselves before touching members
 * again. Adding by hand spans two coroutines: addManuallyFlow() waits for the form while
 * onProviderAdded() saves.
 */
#include "screens/provider_manager_model.h"

#include "common/detached_task.h"
#include "common/errors.h"
#include "common/translation.h"
#include "screens/provider_kind.h"
#include "screens/screens_logging.h"
#include "shell/kit/page_route.h"
#include "shell/session/provider_session_state.h"

#include <algorithm>

namespace vindrel::screens {

using catalog::SavedProvider;

namespace {

QVariantMap deleteDialogProperties(const SavedProvider& provider) {
    QVariantMap props;
    props.insert(QStringLiteral("providerName"), provider.name);
    return props;
}

// The form receives the manager itself, so that its submission can reach onProviderAdded() while
// addManuallyFlow() is still waiting.
QVariantMap formProperties(ProviderManagerModel* manager) {
    QVariantMap props;
    props.insert(QStringLiteral("manager"), QVariant::fromValue(manager));
    return props;
}

StateError missing(const char* what) {
    return StateError(QString::fromLatin1(what));
}

// Strict on purpose of type: QVariant::toBool() alone would also accept the number 1 or the string
// "true". An invalid variant, as from a page closed without an answer, counts as no.
bool isTrue(const QVariant& v) {
    return v.typeId() == QMetaType::Bool && v.toBool();
}

std::optional<SavedProvider> receivedProvider(const QVariant& v) {
    if (v.canConvert<SavedProvider>() && v.metaType() == QMetaType::fromType<SavedProvider>())
        return v.value<SavedProvider>();
    return std::nullopt;
}

// An unset value becomes an invalid QVariant, which QML reads as undefined, so it stays distinct
// from an empty string.
QVariant optionalText(const std::optional<QString>& text) {
    return text ? QVariant(*text) : QVariant();
}

} // namespace

ProviderManagerModel::ProviderManagerModel(QObject* parent)
    : QObject(parent),
      cards_({{"providerId", [](const ProviderCard& c) { return QVariant(c.id); }},
              {"name", [](const ProviderCard& c) { return QVariant(c.name); }},
              {"kind", [](const ProviderCard& c) { return QVariant(c.kind); }},
              {"subtitle", [](const ProviderCard& c) { return QVariant(c.subtitle); }},
              {"selected", [](const ProviderCard& c) { return QVariant(c.selected); }},
              {"pending", [](const ProviderCard& c) { return QVariant(c.pending); }}},
             [](const ProviderCard& c) { return c.id; }) {
    update();
}

// The cards are rebuilt first, so handlers of the change signals already find rows that match the
// new state.
void ProviderManagerModel::update() {
    refreshCards();
    notifier_.refresh();
}

ProviderManagerModel::~ProviderManagerModel() = default;

void ProviderManagerModel::setProvidersInput(const QVariant& providers) {
    if (providersInput_ == providers)
        return;
    // The constructor's update() has already filled the working copy with an empty list, so
    // without the reset below the first real input would not show. After an own edit, a later
    // input is stored but leaves the list alone.
    providersInput_ = providers;
    // The copy is made from the inputs until the screen's own operations change it.
    if (!listEdited_)
        workingList_.reset();
    update();
}

void ProviderManagerModel::setActiveProviderIdInput(const QVariant& id) {
    // A typed null can compare equal to an empty value, so nullness is compared as well.
    if (activeIdInput_ == id && activeIdInput_.isNull() == id.isNull())
        return;
    activeIdInput_ = id;
    // The one in use starts as the active provider and then follows the
    // screen's own operations.
    if (!selectedIdSet_) {
        // Set once. If "a" arrives and later "b", activeIdInput_ becomes "b" while selectedId_
        // stays "a" until an operation here changes it.
        selectedIdSet_ = true;
        selectedId_ =
            id.isNull() || !id.isValid() ? std::nullopt : std::optional<QString>(id.toString());
    }
    update();
}

void ProviderManagerModel::setSession(shell::ProviderSessionState* session) {
    if (session_ == session)
        return;
    session_ = session;
    if (session) {
        navigator_ = session->navigator();
        QPointer<shell::ProviderSessionState> r(session);
        // Plain forwarding lambdas: the session's own coroutines keep their
        // arguments.
        operations_.onSave = [r](catalog::ProviderConfig config, QString name,
                                 std::optional<QString> id) {
            return r->saveProvider(std::move(config), std::move(name), std::move(id));
        };
        operations_.onSelect = [r](SavedProvider p) { return r->selectProvider(std::move(p)); };
        operations_.onDelete = [r](SavedProvider p) { return r->deleteProvider(std::move(p)); };
        operations_.onSaveReceived = [r](SavedProvider p) {
            return r->saveProviderEntry(std::move(p));
        };
    }
    update();
}

shell::PageHandle* ProviderManagerModel::page() const {
    return page_;
}

void ProviderManagerModel::setPage(shell::PageHandle* page) {
    if (page_ == page)
        return;
    page_ = page;
    update();
}

void ProviderManagerModel::setReceivePage(const QUrl& source) {
    if (receivePage_ == source)
        return;
    receivePage_ = source;
    update();
}

// Fills the copy on first use, also from const readers, which is why workingList_ is mutable. Call
// it before changing the list directly, since the optional may be empty.
void ProviderManagerModel::ensureWorkingList() const {
    if (workingList_)
        return;
    workingList_ = providersInput_.value<QList<SavedProvider>>();
}

const QList<SavedProvider>& ProviderManagerModel::workingList() const {
    ensureWorkingList();
    return *workingList_;
}

// Returns a copy, because a flow keeps its provider across awaits while the list may change.
std::optional<SavedProvider> ProviderManagerModel::findProvider(const QString& id) const {
    for (const SavedProvider& p : workingList())
        if (p.id == id)
            return p;
    return std::nullopt;
}

// An unset selectedId_ or pendingId_ equals no id, so no card is marked then. The kind strings are
// the ones providerKindIcon() takes.
void ProviderManagerModel::refreshCards() {
    QList<ProviderCard> list;
    for (const SavedProvider& p : workingList()) {
        const bool m3u = std::holds_alternative<catalog::M3uConfig>(p.source);
        list << ProviderCard{p.id,
                             p.name,
                             m3u ? QStringLiteral("m3u") : QStringLiteral("xtream"),
                             providerKindLabel(p.source),
                             selectedId_ == p.id,
                             pendingId_ == p.id};
    }
    cards_.setRows(std::move(list));
}

QVariant ProviderManagerModel::selectedIdValue() const {
    return optionalText(selectedId_);
}
QVariant ProviderManagerModel::pendingIdValue() const {
    return optionalText(pendingId_);
}
QVariant ProviderManagerModel::messageValue() const {
    return optionalText(message_);
}

void ProviderManagerModel::closeWith(const QVariant& result) {
    emit closeRequested(result);
    if (page_)
        page_->close(result);
}

// Receives what escapes a flow's own try block, such as a failure while the delete dialog is
// pushed. The QPointer covers a call that comes after the model is gone.
ShowErrorText ProviderManagerModel::failureShower() {
    return [self = QPointer(this)](const QString& text) {
        if (!self)
            return;
        self->message_ = text;
        self->update();
    };
}

void ProviderManagerModel::selectProvider(const QString& id) {
    const std::optional<SavedProvider> provider = findProvider(id);
    // The card in use has no action; nothing starts while another flow runs.
    if (!provider || !controlsEnabled() || selectedId_ == id)
        return;
    // QCoro tasks run at once up to their first suspension, so pendingId_ is set before this
    // returns and a second press is refused by controlsEnabled().
    startDetached(selectProviderFlow(*provider), lcScreens(),
                  QStringLiteral("provider manager: select"), failureShower());
}

void ProviderManagerModel::deleteProvider(const QString& id) {
    const std::optional<SavedProvider> provider = findProvider(id);
    if (!provider || !controlsEnabled())
        return;
    startDetached(deleteProviderFlow(*provider), lcScreens(),
                  QStringLiteral("provider manager: delete"), failureShower());
}

void ProviderManagerModel::addManually() {
    if (!controlsEnabled())
        return;
    startDetached(addManuallyFlow(), lcScreens(), QStringLiteral("provider manager: add"),
                  failureShower());
}

void ProviderManagerModel::receiveFromDevice() {
    if (!controlsEnabled() || !receiveAvailable())
        return;
    startDetached(receiveFromDeviceFlow(), lcScreens(), QStringLiteral("provider manager: receive"),
                  failureShower());
}

QCoro::Task<void> ProviderManagerModel::selectProviderFlow(SavedProvider provider) {
    QPointer<ProviderManagerModel> self(this);
    pendingId_ = provider.id;
    message_.reset();
    update();
    // A local copy keeps the function object alive during the await, even if the operations are
    // replaced or the model is destroyed.
    const auto onSelect = operations_.onSelect;
    std::exception_ptr failure;
    try {
        if (!onSelect)
            throw missing("no select operation");
        co_await onSelect(provider);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared on both outcomes, or the controls would stay disabled after a failure. selectedId_
    // is not changed here; on success the page closes.
    pendingId_.reset();
    if (failure) {
        message_ = describeError(failure);
        update();
        co_return;
    }
    update();
    closeWith(true);
}

QCoro::Task<void> ProviderManagerModel::deleteProviderFlow(SavedProvider provider) {
    QPointer<ProviderManagerModel> self(this);
    if (!navigator_)
        co_return;
    const QVariantMap dialogProps = deleteDialogProperties(provider);
    const QVariant answer =
        co_await shell::pushPageAndWait(*navigator_, kDeleteDialog, dialogProps, /*opaque=*/false);
    if (!self || !isTrue(answer))
        co_return;
    // Set only after the confirmation, so a cancelled dialog leaves the card and any earlier
    // message as they were.
    pendingId_ = provider.id;
    message_.reset();
    update();
    const auto onDelete = operations_.onDelete;
    std::optional<SavedProvider> activeAfter;
    std::exception_ptr failure;
    try {
        if (!onDelete)
            throw missing("no delete operation");
        activeAfter = co_await onDelete(provider);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    std::optional<int> focusIndex;
    if (failure) {
        message_ = describeError(failure);
    } else {
        ensureWorkingList();
        listEdited_ = true;
        // The position has to be found before the removal; it starts at the list's size, meaning
        // not found.
        qsizetype at = workingList_->size();
        for (qsizetype i = 0; i < workingList_->size(); ++i) {
            if (workingList_->at(i).id == provider.id) {
                at = i;
                break;
            }
        }
        workingList_->removeIf([&](const SavedProvider& p) { return p.id == provider.id; });
        // The operation decides which provider is active after the delete; no result leaves none
        // selected.
        selectedId_ = activeAfter ? std::optional<QString>(activeAfter->id) : std::nullopt;
        // Of three cards, deleting index 2 leaves two, and min(2, 1) focuses index 1. Deleting
        // index 0 keeps 0. Deleting the only card gives min(0, -1) = -1.
        focusIndex = int(std::min(at, workingList_->size() - 1));
    }
    pendingId_.reset();
    update();
    // The deleted card held the focus; its delegate is gone now.
    if (focusIndex && self)
        emit focusAfterDelete(*focusIndex);
}

QCoro::Task<void> ProviderManagerModel::addManuallyFlow() {
    QPointer<ProviderManagerModel> self(this);
    // Held for as long as the form is open, which blocks the other flows meanwhile.
    busy_ = true;
    message_.reset();
    update();
    QVariant result;
    std::exception_ptr failure;
    try {
        if (!navigator_)
            throw missing("no navigator");
        const QVariantMap formProps = formProperties(this);
        result = co_await shell::pushPageAndWait(*navigator_, kAddProviderForm, formProps);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    busy_ = false;
    if (failure)
        message_ = describeError(failure);
    update();
    // The new provider is already in the list by way of onProviderAdded(); this flow only closes
    // the manager, and only when the form returned exactly true.
    if (!failure && isTrue(result))
        closeWith(true);
}

// Catches nothing: a missing operation or a failed save travels through the task to whoever awaits
// it, and the list and selection stay unchanged. busy_ and message_ are left to addManuallyFlow().
QCoro::Task<void> ProviderManagerModel::onProviderAdded(catalog::ProviderConfig config,
                                                        QString label) {
    QPointer<ProviderManagerModel> self(this);
    const auto onSave = operations_.onSave;
    if (!onSave)
        throw missing("no save operation");
    const std::optional<QString> noId;
    const SavedProvider saved = co_await onSave(std::move(config), std::move(label), noId);
    if (!self)
        co_return;
    // The copy must exist before the append, and listEdited_ then keeps a later providers input
    // from discarding the new entry.
    ensureWorkingList();
    listEdited_ = true;
    workingList_->append(saved);
    selectedId_ = saved.id;
    update();
}

QCoro::Task<void> ProviderManagerModel::receiveFromDeviceFlow() {
    QPointer<ProviderManagerModel> self(this);
    if (!navigator_)
        co_return;
    const QVariantMap noProps;
    const QUrl source = receivePage_;
    const QVariant result = co_await shell::pushPageAndWait(*navigator_, source, noProps);
    if (!self)
        co_return;
    const std::optional<SavedProvider> received = receivedProvider(result);
    // A page closed without a SavedProvider ends the flow with nothing changed.
    if (!received)
        co_return;
    // Unlike adding by hand, busy_ covers just the saving, not the time the page is open.
    busy_ = true;
    message_.reset();
    update();
    const auto onSaveReceived = operations_.onSaveReceived;
    std::exception_ptr failure;
    SavedProvider saved;
    try {
        if (!onSaveReceived)
            throw missing("no save operation");
        saved = co_await onSaveReceived(*received);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    busy_ = false;
    if (failure) {
        message_ = describeError(failure);
        update();
        co_return;
    }
    // The entry appended is the one the save returned, not the one received, so its id is the
    // stored one.
    ensureWorkingList();
    listEdited_ = true;
    workingList_->append(saved);
    selectedId_ = saved.id;
    update();
    closeWith(true);
}

} // namespace vindrel::screens

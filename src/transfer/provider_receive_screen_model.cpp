/*
 * Runs receiver sessions for the receive page, one at a time. startSession() retires the previous
 * receiver, creates the next and launches runSession(), which publishes the link, waits for a
 * provider and then stores it, renews an expired session or reports a failure. Its waits can
 * outlast both the model and the session, so after each one it checks its QPointers and
 * isCurrent() before touching any state. save() and cancel() end the page with or without the
 * provider.
 */
#include "transfer/provider_receive_screen_model.h"

#include "common/detached_task.h"
#include "common/errors.h"
#include "screens/provider_kind.h"
#include "transfer/transfer_logging.h"

#include <QTimer>

namespace vindrel::transfer {

using catalog::SavedProvider;

namespace {

// Shared by all models and read when a session starts, so a change reaches the next receiver but
// not a running one.
ReceiverOptions& receiverOptions() {
    static ReceiverOptions options;
    return options;
}

bool isExpiry(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const TimeoutError&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

ProviderReceiveScreenModel::ProviderReceiveScreenModel(QObject* parent) : QObject(parent) {}

ProviderReceiveScreenModel::~ProviderReceiveScreenModel() {
    // QPointers to this object clear only in the QObject destructor. If close() resumes
    // runSession() before that, disposed_ is what makes isCurrent() turn it away.
    disposed_ = true;
    retire(std::move(current_));
}

void ProviderReceiveScreenModel::retire(std::unique_ptr<ProviderTransferReceiver> receiver) {
    if (!receiver)
        return;
    // Its server stops at once; the object goes from the event loop, since
    // this may run inside one of its own signals.
    ProviderTransferReceiver* old = receiver.release();
    startDetached(old->close(), lcTransfer(), QStringLiteral("receive screen: close session"));
    old->deleteLater();
}

void ProviderReceiveScreenModel::setReceiverOptions(const ReceiverOptions& options) {
    receiverOptions() = options;
}

void ProviderReceiveScreenModel::setPage(shell::PageHandle* page) {
    if (page_ == page)
        return;
    page_ = page;
    emit pageChanged();
}

// The order decides: a failure while waiting for the provider leaves pairingLink_ set, so failed_
// has to be tested before it.
QString ProviderReceiveScreenModel::contentKey() const {
    if (received_)
        return QStringLiteral("received");
    if (failed_)
        return QStringLiteral("failed");
    if (!pairingLink_)
        return QStringLiteral("starting");
    return *pairingLink_;
}

QString ProviderReceiveScreenModel::receivedKind() const {
    if (!received_)
        return QString();
    return screens::providerKindLabel(received_->source);
}

void ProviderReceiveScreenModel::start() {
    // A repeated call from the page must not replace a code already on screen; retry() and
    // renewals go straight to startSession().
    if (started_)
        return;
    started_ = true;
    startSession();
}

void ProviderReceiveScreenModel::retry() {
    failed_ = false;
    // A code shown before the failure belongs to a session that is gone.
    pairingLink_.reset();
    emit changed();
    startSession();
}

void ProviderReceiveScreenModel::save() {
    if (received_ && page_)
        page_->close(QVariant::fromValue(*received_));
}

void ProviderReceiveScreenModel::cancel() {
    if (page_)
        page_->close(QVariant());
}

// Compares addresses only. Callers also test their QPointer to the receiver, because a new
// receiver may be given the address of a deleted one.
bool ProviderReceiveScreenModel::isCurrent(ProviderTransferReceiver* receiver) const {
    return !disposed_ && current_.get() == receiver;
}

void ProviderReceiveScreenModel::startSession() {
    // The previous session ends here: its server stops and its late results
    // are void.
    retire(std::move(current_));
    current_ = std::make_unique<ProviderTransferReceiver>(receiverOptions());
    startDetached(runSession(current_.get()), lcTransfer(),
                  QStringLiteral("receive screen: session"));
}

QCoro::Task<void> ProviderReceiveScreenModel::runSession(ProviderTransferReceiver* receiver) {
    QPointer<ProviderReceiveScreenModel> self(this);
    QPointer<ProviderTransferReceiver> session(receiver);
    std::exception_ptr failure;
    try {
        const QString link = co_await receiver->start();
        if (!self || !session || !isCurrent(receiver))
            co_return;
        pairingLink_ = link;
        failed_ = false;
        emit changed();

        const SavedProvider provider = co_await receiver->result();
        if (!self || !session || !isCurrent(receiver))
            co_return;
        received_ = provider;
        emit changed();
        // Waiting for the next event loop turn lets the page react to changed() before the focus
        // moves. With this object as context, the timer lapses if the model is destroyed first.
        QTimer::singleShot(0, this, [this] {
            if (!disposed_)
                emit saveFocusRequested();
        });
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure of a replaced session ends here, so closing an old receiver cannot mark the new
    // session as failed.
    if (!self || !session || !isCurrent(receiver))
        co_return;
    // startSession() retires the very receiver this coroutine was waiting on, so it must not be
    // used afterwards. Each expiry starts another session, with no limit on their number.
    if (isExpiry(failure)) {
        // The old code stays on screen until the new one replaces it.
        startSession();
        co_return;
    }
    failed_ = true;
    emit changed();
}

} // namespace vindrel::transfer

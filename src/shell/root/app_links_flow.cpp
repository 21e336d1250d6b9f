// The root state's side of application links: a pairing link becomes the
// pending offer, and the send page opens for it once the home screen shows.
#include "common/detached_task.h"
#include "common/errors.h"
#include "shell/kit/page_route.h"
#include "shell/root/app_root_state.h"
#include "shell/root/root_logging.h"

#include <QPointer>

namespace vindrel::shell {

namespace {

QVariantMap sendPageProperties(const QList<catalog::SavedProvider>& list, const QVariant& offer) {
    QVariantMap props;
    props.insert(QStringLiteral("providers"), QVariant::fromValue(list));
    props.insert(QStringLiteral("offer"), offer);
    return props;
}

} // namespace

void AppRootState::handleLink(const QString& link) {
    if (!services_.transfer.parsePairingLink || !shown())
        return;
    QVariant offer;
    try {
        offer = services_.transfer.parsePairingLink(link);
    } catch (const FormatError&) {
        // The link itself is never logged: a pairing link carries its secret.
        qCWarning(lcShellRoot) << "app links: a link that is no pairing offer was ignored";
        return;
    }
    // A newer link replaces one not handled yet.
    pendingTransferOffer_ = offer;
    schedulePendingTransfer();
}

void AppRootState::schedulePendingTransfer() {
    if (!hasPendingTransfer() || topScreen() != TopScreen::Home)
        return;
    QPointer<AppRootState> self(this);
    afterNextFrame([self] {
        if (!self || !self->shown())
            return;
        startDetached(self->openPendingTransfer(), lcShellRoot(),
                      QStringLiteral("app links: open the send page"));
    });
}

QCoro::Task<void> AppRootState::openPendingTransfer() {
    QPointer<AppRootState> self(this);
    const QVariant offer = pendingTransferOffer_;
    if (!offer.isValid() || !services_.profileId)
        co_return;
    // Cleared without a rebuild: several frames may have scheduled this step.
    pendingTransferOffer_ = QVariant();
    const QList<catalog::SavedProvider> list =
        co_await session_->catalogService().savedProviders().loadAll(*services_.profileId);
    if (!self || !self->shown() || services_.transfer.sendPage.isEmpty())
        co_return;
    qCInfo(lcShellRoot) << "app links: the send page opens for a pairing offer";
    co_await pushPageAndWait(navigator_, services_.transfer.sendPage,
                             sendPageProperties(list, offer));
}

} // namespace vindrel::shell

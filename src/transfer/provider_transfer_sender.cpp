/*
 * Seals one provider for a pairing offer and posts it to the offer's endpoint in a single HTTP
 * exchange. A timer bounds the exchange, and only status 202 counts as success.
 */
#include "transfer/provider_transfer_sender.h"

#include "common/errors.h"
#include "transfer/transfer_errors.h"
#include "transfer/transfer_request.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>
#include <memory>

namespace vindrel::transfer {

namespace {

TransferNetworkError notAccepted() {
    return TransferNetworkError(
        QStringLiteral("No se pudo enviar el proveedor. Comprueba que el QR siga activo y que "
                       "ambos dispositivos estén en la misma red."));
}

QNetworkRequest transferRequest(const QUrl& endpoint) {
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A redirect is not followed; its 3xx status comes back and fails the 202 check.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

} // namespace

QCoro::Task<void> ProviderTransferSender::send(PairingOffer offer, catalog::SavedProvider provider,
                                               SenderOptions options) {
    const QByteArray body = sealedTransferRequest(offer.sessionId(), offer.secret(), provider);
    // A client of its own, closed with the exchange; the receiver is on the
    // LAN, so no proxy may stand between.
    auto manager = std::make_unique<QNetworkAccessManager>();
    manager->setProxy(QNetworkProxy::NoProxy);
    QUrl endpoint = offer.endpoint();
    if (!options.connectHost.isEmpty())
        endpoint.setHost(options.connectHost);
    // Declared after the manager, its parent, so the reply is destroyed first and not deleted
    // twice.
    std::unique_ptr<QNetworkReply> reply(manager->post(transferRequest(endpoint), body));
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        // abort() finishes the reply and wakes the wait below; the flag, set first, tells a
        // timeout from other failures.
        timedOut = true;
        r->abort();
    });
    deadline.start(options.timeoutMs);
    co_await qCoro(reply.get()).waitForFinished();
    deadline.stop();
    // Tested before the status, because an aborted reply would otherwise be judged by whatever
    // status it has.
    if (timedOut)
        throw TimeoutError();
    // The attribute is invalid when no HTTP answer came, for example on a refused connection.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() != 202)
        throw notAccepted();
}

} // namespace vindrel::transfer

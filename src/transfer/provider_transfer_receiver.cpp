#include "transfer/provider_transfer_receiver.h"

#include "common/detached_task.h"
#include "common/errors.h"
#include "common/signal_wait.h"
#include "transfer/pairing_offer.h"
#include "transfer/secure_random.h"
#include "transfer/transfer_errors.h"
#include "transfer/transfer_logging.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

namespace vindrel::transfer {

using catalog::SavedProvider;

namespace {

StateError alreadyActive() {
    return StateError(QStringLiteral("El emparejamiento ya está activo."));
}
StateError closedError() {
    return StateError(QStringLiteral("El emparejamiento se ha cerrado."));
}
TransferNetworkError noNetwork() {
    return TransferNetworkError(
        QStringLiteral("Conecta los dos dispositivos a la misma red Wi-Fi e inténtalo de nuevo."));
}
TimeoutError expired() {
    return TimeoutError(QStringLiteral("El QR ha caducado. Genera uno nuevo para continuar."));
}
QUrl endpointFor(const QString& address, int port) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address);
    url.setPort(port);
    url.setPath(QString(kTransferPath));
    return url;
}

} // namespace

ProviderTransferReceiver::ProviderTransferReceiver(ReceiverOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      gate_(std::make_shared<TransferSessionGate>()) {}

ProviderTransferReceiver::~ProviderTransferReceiver() {
    // A flow still waiting for the result ends with the closed failure.
    settle(std::nullopt, std::make_exception_ptr(closedError()));
    closed_ = true;
    expiry_.reset();
    gate_->dropSecret();
    // Connections are cut, so the threads end at once.
    takeServer(true)();
}

QCoro::Task<QString> ProviderTransferReceiver::start() {
    if (server_)
        throw alreadyActive();
    const QString address = TransferNetwork::pickLocalIpv4Address(
        options_.listInterfaces ? options_.listInterfaces() : QList<NetworkInterfaceEntry>());
    if (address.isEmpty())
        throw noNetwork();
    if (closed_)
        throw closedError();

    QPointer<ProviderTransferReceiver> self(this);
    // The gate holds the accepted provider; the UI thread is told to take it,
    // and nothing happens if this session is gone by then.
    auto server = std::make_unique<TransferHttpServer>(
        gate_,
        [self] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self] {
                    if (self)
                        self->onAccepted();
                },
                Qt::QueuedConnection);
        },
        options_.serverLimits);
    const int port = server->bind(options_.bindHost);
    if (port <= 0)
        throw noNetwork();
    if (closed_) {
        server->stop(true)();
        throw closedError();
    }

    server_ = std::move(server);
    port_ = port;
    sessionId_ = newPairingSessionId();
    const QByteArray secret = secureRandomBytes(32);
    gate_->open(*sessionId_, secret);
    expiry_ = std::make_unique<QTimer>();
    expiry_->setSingleShot(true);
    connect(expiry_.get(), &QTimer::timeout, this, &ProviderTransferReceiver::expire);
    expiry_->start(options_.lifetimeMs);
    server_->startServing();
    co_return pairingLink(endpointFor(address, port), *sessionId_, secret);
}

QCoro::Task<SavedProvider> ProviderTransferReceiver::result() {
    QPointer<ProviderTransferReceiver> self(this);
    while (self && !settled_)
        co_await awaitSignal(this, &ProviderTransferReceiver::resultSettled);
    if (!self)
        throw closedError();
    if (failure_)
        std::rethrow_exception(failure_);
    co_return *provider_;
}

QCoro::Task<void> ProviderTransferReceiver::close() {
    closed_ = true;
    expiry_.reset();
    std::function<void()> wait = takeServer(true);
    gate_->dropSecret();
    co_await QtConcurrent::run(std::move(wait));
}

std::function<void()> ProviderTransferReceiver::takeServer(bool abort) {
    std::unique_ptr<TransferHttpServer> server = std::move(server_);
    port_ = 0;
    if (!server)
        return [] {};
    return server->stop(abort);
}

void ProviderTransferReceiver::onAccepted() {
    std::optional<SavedProvider> provider = gate_->takeAccepted();
    if (!provider)
        return; // already taken by an expiry that came first on this thread
    finishAccepted(std::move(*provider));
}

void ProviderTransferReceiver::finishAccepted(SavedProvider provider) {
    expiry_.reset();
    settle(std::move(provider), nullptr);
    // The answer to the accepted request may still be being written: stop
    // listening without cutting it, and let the threads end in the background.
    std::function<void()> wait = takeServer(false);
    auto joined = QtConcurrent::run(std::move(wait));
    Q_UNUSED(joined);
}

void ProviderTransferReceiver::expire() {
    // The gate decides: a provider accepted (and told 202) before this moment
    // is the result, even when its hand-over has not reached this thread yet.
    if (std::optional<SavedProvider> accepted = gate_->expire())
        return finishAccepted(std::move(*accepted));
    if (gate_->completed())
        return; // accepted and already handed over
    settle(std::nullopt, std::make_exception_ptr(expired()));
    startDetached(close(), lcTransfer(), QStringLiteral("transfer: close the expired session"));
}

void ProviderTransferReceiver::settle(std::optional<SavedProvider> provider,
                                      std::exception_ptr failure) {
    if (settled_)
        return;
    settled_ = true;
    provider_ = std::move(provider);
    failure_ = failure;
    emit resultSettled();
}

} // namespace vindrel::transfer

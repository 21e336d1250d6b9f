#pragma once
// One receiver session: a short-lived HTTP server on this device's LAN
// address that accepts one sealed provider, and the pairing link that tells
// the sender where and how to send it. Used once; screens make a new one for
// every new code.
#include "catalog/core/provider_config.h"
#include "transfer/transfer_http_server.h"
#include "transfer/transfer_network.h"
#include "transfer/transfer_session_gate.h"

#include <QCoroTask>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::transfer {

struct ReceiverOptions {
    // How long a code stays valid.
    static constexpr int kCodeLifetimeMs = 600 * 1000;

    std::function<QList<NetworkInterfaceEntry>()> listInterfaces = &TransferNetwork::listInterfaces;
    // The server listens on every IPv4 interface; tests narrow it to loopback.
    QString bindHost = QStringLiteral("0.0.0.0");
    int lifetimeMs = kCodeLifetimeMs;
    TransferServerLimits serverLimits;
};

class ProviderTransferReceiver : public QObject {
    Q_OBJECT
  public:
    explicit ProviderTransferReceiver(ReceiverOptions options = {}, QObject* parent = nullptr);
    ~ProviderTransferReceiver() override;

    // Opens the session and gives the pairing link. Fails with StateError
    // ("El emparejamiento ya está activo.", "El emparejamiento se ha
    // cerrado.") or TransferNetworkError when there is no LAN address.
    QCoro::Task<QString> start();
    // The received provider, once; fails with TimeoutError when the code expired.
    QCoro::Task<catalog::SavedProvider> result();
    // Ends the session: the server stops at once, the secret is dropped.
    // Safe at any time and more than once.
    QCoro::Task<void> close();

    bool serving() const { return server_ != nullptr; }
    bool completed() const { return gate_->completed(); }
    std::optional<QString> sessionId() const { return sessionId_; }
    // The port of the running server, or 0.
    int port() const { return port_; }
    // How long this session's code stays valid.
    int lifetimeMs() const { return options_.lifetimeMs; }
    // What the server's connection guard did so far.
    lan::ConnectionCounts serverCounts() const {
        return server_ ? server_->counts() : lan::ConnectionCounts{};
    }

    // Ends the session as its code's time limit does (the expiry timer calls
    // it): the result fails with the timeout unless a provider was accepted
    // before, which then is the result.
    void expire();

  signals:
    void resultSettled();

  private:
    void onAccepted();
    void finishAccepted(catalog::SavedProvider provider);
    void settle(std::optional<catalog::SavedProvider> provider, std::exception_ptr failure);
    // Stops the server without waiting; gives the wait for its threads.
    std::function<void()> takeServer(bool abort);

    ReceiverOptions options_;
    std::shared_ptr<TransferSessionGate> gate_;
    std::unique_ptr<TransferHttpServer> server_;
    std::unique_ptr<QTimer> expiry_;
    std::optional<QString> sessionId_;
    int port_ = 0;
    bool closed_ = false;
    bool settled_ = false;
    std::optional<catalog::SavedProvider> provider_;
    std::exception_ptr failure_;
};

} // namespace vindrel::transfer

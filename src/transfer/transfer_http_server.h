#pragma once
// The receiver's HTTP server: cpp-httplib parsing on a few threads of its own,
// one request per connection, and limits on what one connection may make it
// read and for how long, so that slow or oversized senders cannot hold it.
#include "catalog/core/provider_config.h"
#include "transfer/transfer_session_gate.h"

#include <QString>
#include <functional>
#include <memory>

namespace vindrel::transfer {

struct TransferServerLimits {
    // The longest wait for one read or write.
    int ioTimeoutMs = 5000;
    // The longest one connection may take from accept to the answer.
    int connectionDeadlineMs = 15000;
    // Everything one connection may send: request line, headers and body with
    // chunk framing.
    qsizetype connectionBudgetBytes = 32 * 1024;
    // Connections served at once; others wait for a thread.
    int threads = 4;
};

class TransferHttpServer {
  public:
    // Called on a server thread, once, with the first provider accepted.
    using OnAccepted = std::function<void(catalog::SavedProvider)>;

    TransferHttpServer(std::shared_ptr<TransferSessionGate> gate, OnAccepted onAccepted,
                       TransferServerLimits limits = {});
    ~TransferHttpServer();

    // Binds host (an IPv4 address text) on a port the system chooses; the
    // port, or -1 when binding failed.
    int bind(const QString& host);
    // Serves on a thread of its own until stopped.
    void startServing();
    // Stops accepting; connections in progress are cut when abort is set and
    // otherwise finish. Returns a function that waits for the server's threads
    // (to run off the UI thread); it may be called from any thread, once.
    std::function<void()> stop(bool abort);

  private:
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace vindrel::transfer

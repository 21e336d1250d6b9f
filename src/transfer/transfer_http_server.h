#pragma once
// The receiver's HTTP server: the guarded LAN front (deadline from accept,
// connection caps per peer and in all, whole requests before a thread takes
// them) with cpp-httplib parsing on a few threads, one request per connection.
#include "lan/http_server_owner.h"
#include "transfer/transfer_session_gate.h"

#include <QString>
#include <functional>
#include <memory>

namespace vindrel::transfer {

// The receiver's limits, the guarded front's own: a request (at most 16 KiB
// of body) arrives whole within 10 s of accept before a thread takes it, and
// is answered within 15 s.
struct TransferServerLimits : lan::ConnectionLimits {};

class TransferHttpServer {
  public:
    // Called on a server thread, once, when the gate took a provider (before
    // the 202 is written).
    using OnAccepted = std::function<void()>;

    TransferHttpServer(std::shared_ptr<TransferSessionGate> gate, OnAccepted onAccepted,
                       TransferServerLimits limits = {});
    ~TransferHttpServer();

    // Binds host (an IPv4 address text) on a port the system chooses; the
    // port, or -1 when binding failed.
    int bind(const QString& host);
    // Serves on threads of its own until stopped.
    void startServing();
    // Stops accepting; connections in progress are cut when abort is set and
    // otherwise finish within their limits. Returns a function that waits for
    // the server's threads (to run off the UI thread); any thread, once.
    std::function<void()> stop(bool abort);
    lan::ConnectionCounts counts() const;

  private:
    struct Core;
    std::shared_ptr<Core> core_;
    lan::HttpServerOwner server_;
};

} // namespace vindrel::transfer

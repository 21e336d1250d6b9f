#pragma once
// The local media server that a receiver fetches the remuxed file from: one
// file of this session's folder, under a random first path segment, with byte
// ranges and a body that grows while the file is written. The guarded LAN
// front takes connections (deadline from accept, caps per peer and in all)
// and cpp-httplib answers on a few threads; the UI thread only starts it,
// marks the file complete and stops it. No Qt here beyond the constructor
// that takes Qt texts, so the Windows build compiles the server too.
#include "lan/http_server_owner.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QString;

namespace vindrel::cast {

struct MediaServerTimings {
    // How long a request for bytes beyond the file waits for it to grow.
    std::chrono::milliseconds lengthWait{4000};
    std::chrono::milliseconds lengthPoll{100};
    // How often a growing body looks for new bytes.
    std::chrono::milliseconds growingPoll{120};
};

// The media server's limits: a request head within 10 s of accept (the
// guarded front's own), no body taken in, no time limit on an answer that
// streams, but each piece of it must drain to the receiver within
// kDrainLimitMs (a receiver that stops reading is cut, and asks again with a
// range when it wants more), and room for a receiver's many range requests.
// Every connection taken may be answered at once, on a thread of its own: a
// peer that holds the token and stops reading holds only its own answers
// (at most a peer's cap of them), never the thread of the receiver's next
// request.
struct MediaServerLimits : lan::ConnectionLimits {
    static constexpr int kDrainLimitMs = 15000;
    MediaServerLimits() {
        connectionDeadlineMs = 0;
        ioTimeoutMs = kDrainLimitMs;
        requestBudgetBytes = 16 * 1024;
        maxBodyBytes = 0;
        maxConnections = 64;
        maxConnectionsPerPeer = 16;
        backlog = 128;
        workers = maxConnections;
    }
};

class CastMediaServer {
  public:
    // Serves mediaFile (and nothing else) to requests whose first path
    // segment is token.
    CastMediaServer(const QString& token, const QString& mediaFile, MediaServerTimings timings = {},
                    MediaServerLimits limits = {});
    CastMediaServer(std::string token, std::filesystem::path mediaFile,
                    MediaServerTimings timings = {}, MediaServerLimits limits = {});
    ~CastMediaServer();

    // Binds every IPv4 interface (or host) on a port the system chooses and
    // serves; the port, or -1 when binding failed.
    int listen(const std::string& host = "0.0.0.0");
    // The file is complete: bodies end with its last byte.
    void markFinished();
    // Answers no more, cuts open responses at once (also those waiting for
    // the file to grow). Returns a function that waits for the server's
    // threads (to run off the UI thread), once.
    std::function<void()> stop();
    lan::ConnectionCounts counts() const;

  private:
    struct Core;
    std::shared_ptr<Core> core_;
    lan::HttpServerOwner server_;
};

} // namespace vindrel::cast

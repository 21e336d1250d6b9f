#pragma once
// An HTTP server for the local network that keeps answering while peers hold
// connections open: our own accept loop takes every connection at once, reads
// its request as it arrives under a deadline that starts at accept, caps the
// connections in all and per peer address, and only hands a whole request (its
// head and its body as HTTP/1.1 frames it) to a thread, where cpp-httplib
// parses and routes it. A framing the two could read apart is refused with
// 400. No Qt: the Windows program builds it too.
//
// Room under the caps goes by fair share: a connection is read as soon as it
// is accepted, and the one dropped to make room is the oldest still sending
// its request of the peer that holds the most connections (of the newcomer's
// own peer when that one is at its cap, and then not one taken in the same
// round of the accept loop unless the newcomer's request is already whole, so
// that each is read once more first). A flood from other addresses therefore
// never pushes out a peer that holds fewer connections, and one from the same
// address never pushes out a request that arrived with its connection.
// Threads are started as whole requests need them, up to `workers`.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace vindrel::lan {

struct ConnectionLimits {
    // From accept until the whole request (head and body) has arrived.
    int requestDeadlineMs = 10000;
    // From accept until the answer is written; 0 for none (a stream that lasts).
    int connectionDeadlineMs = 15000;
    // The longest one write of the answer may take to leave: a peer that stops
    // reading, or takes a few bytes at a time, frees the thread by then.
    int ioTimeoutMs = 5000;
    // Everything one request may send: request line, headers and body with
    // chunk framing. A head past it is cut, a body past it refused.
    std::size_t requestBudgetBytes = 32 * 1024;
    // Connections held at once, in all and from one peer address.
    int maxConnections = 256;
    int maxConnectionsPerPeer = 32;
    int backlog = 256;
    // Requests answered at once, each on a thread of its own (started when a
    // request needs one); the others wait for a thread in arrival order.
    int workers = 4;
    // A declared body above this is not waited for; the request goes to a
    // worker at once, to be refused unread.
    std::size_t maxBodyBytes = 16 * 1024;
};

// What the guard did, for logs and tests.
struct ConnectionCounts {
    long long accepted = 0;
    long long answered = 0;
    // Dropped to make room: the oldest still sending its request, of the peer
    // that holds the most connections.
    long long dropped = 0;
    // Refused at accept: no room and none to drop.
    long long refused = 0;
    // Their request did not arrive in time, was too long, or the peer left.
    long long cut = 0;
    // Refused with 400 for their framing: conflicting or repeated lengths or
    // codings, chunks that do not parse, a malformed head.
    long long malformed = 0;
};

class GuardedHttpServer {
  public:
    explicit GuardedHttpServer(ConnectionLimits limits = {});
    ~GuardedHttpServer();
    GuardedHttpServer(const GuardedHttpServer&) = delete;
    GuardedHttpServer& operator=(const GuardedHttpServer&) = delete;

    // The routes and handlers; set them before start.
    httplib::Server& http();
    // Binds host (an IPv4 address text) on port, or on one the system
    // chooses for 0; the port, or -1.
    int bind(const std::string& host, int port = 0);
    // Serves on threads of its own.
    void start();
    // Stops accepting at once. With abort every connection is cut (a handler
    // that waits sees its sink no longer writable); otherwise those under way
    // finish within their limits. Returns a function that waits for the
    // threads, to call from any thread (the destructor waits as well).
    std::function<void()> stop(bool abort);
    ConnectionCounts counts() const;

  private:
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace vindrel::lan

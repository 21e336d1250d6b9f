#pragma once
// One cpp-httplib server and the threads that serve it, from binding to the
// last join: either cpp-httplib's own accept loop on a thread of its own
// (keep-alive connections, TLS when given an httplib::SSLServer) or the
// guarded LAN front. start returns once the server listens, so a stop that
// follows at once is never lost; stop hands back the join, so the UI thread
// never waits for a connection to end. No Qt: the Windows program builds it too.
#include "lan/guarded_http_server.h"

#include <functional>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace vindrel::lan {

class HttpServerOwner {
  public:
    // cpp-httplib's own loop over server (an httplib::Server or SSLServer).
    static HttpServerOwner plain(std::unique_ptr<httplib::Server> server);
    // The guarded LAN front with these limits.
    static HttpServerOwner guarded(ConnectionLimits limits);

    HttpServerOwner(HttpServerOwner&&) noexcept;
    HttpServerOwner& operator=(HttpServerOwner&&) noexcept;
    HttpServerOwner(const HttpServerOwner&) = delete;
    HttpServerOwner& operator=(const HttpServerOwner&) = delete;
    // Stops (cutting every connection) and waits for the threads, unless stop
    // handed that wait out already.
    ~HttpServerOwner();

    // The routes and settings; set them before start. They stay alive until
    // the threads are gone, so handlers may own the state they use.
    httplib::Server& http();
    // Binds host (an IPv4 address text) on port, or on one the system picks
    // when port is 0; the port, or -1. The socket listens from here on, but
    // nothing is answered before start.
    int bind(const std::string& host, int port = 0);
    // Serves what bind took on threads of its own; returns once it listens.
    void start();
    // bind and start; the port, or -1.
    int listen(const std::string& host, int port = 0);
    // Stops accepting. With abort the guarded front cuts every connection at
    // once; otherwise (and always with cpp-httplib's loop) those under way
    // finish within their limits. Returns a function that waits for the
    // threads: to run off the UI thread, from any thread, as often as wanted;
    // the routes and what they hold live until it has run and is gone.
    std::function<void()> stop(bool abort = true);
    // What the guarded front did; zeros for cpp-httplib's loop.
    ConnectionCounts counts() const;

  private:
    struct Core;
    explicit HttpServerOwner(std::shared_ptr<Core> core);
    std::shared_ptr<Core> core_;
};

} // namespace vindrel::lan

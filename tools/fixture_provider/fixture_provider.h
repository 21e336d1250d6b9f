#pragma once
// A local HTTP provider on 127.0.0.1 for tests, benchmarks and offline use. Route
// groups (playlists, guides, ...) live in their own files and register themselves.
#include "lan/http_server_owner.h"

#include <functional>
#include <string>

namespace vindrel::fixture {

class FixtureProvider {
  public:
    FixtureProvider();
    ~FixtureProvider();
    FixtureProvider(const FixtureProvider&) = delete;
    FixtureProvider& operator=(const FixtureProvider&) = delete;

    // The server that route groups add their handlers to (before start()).
    httplib::Server& server();

    using RouteGroup = std::function<void(FixtureProvider&)>;
    FixtureProvider& addRoutes(const RouteGroup& group);

    // Binds 127.0.0.1 on the port (0: a free one), serves on a thread, returns the port.
    int start(int port = 0);
    void stop();

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;

  private:
    lan::HttpServerOwner server_;
    int port_ = 0;
};

// Every route group this folder provides.
void addPlaylistRoutes(FixtureProvider& provider);
void addGuideRoutes(FixtureProvider& provider);
void addAllRoutes(FixtureProvider& provider);

} // namespace vindrel::fixture

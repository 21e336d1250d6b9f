#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/media_routes.h"
#include "fixture_provider/xtream_routes.h"

#include <httplib.h>
#include <stdexcept>

namespace vindrel::fixture {

FixtureProvider::FixtureProvider()
    : server_(lan::HttpServerOwner::plain(std::make_unique<httplib::Server>())) {
    httplib::Server& http = server_.http();
    // Readers may pause while they store what they read; do not drop them for it.
    http.set_write_timeout(120, 0);
    http.set_read_timeout(30, 0);
    http.set_tcp_nodelay(true);
    // Idle keep-alive connections hold up stop(); let them go quickly.
    http.set_keep_alive_timeout(1);
    // Each open connection holds a worker until it goes idle for that second: an
    // application keeps several open (images, the provider's API), and with the default
    // eight workers a player's stream request waited in the queue for up to a second
    // behind them. A provider's real server does not make it wait.
    http.new_task_queue = [] { return new httplib::ThreadPool(32); };
}

FixtureProvider::~FixtureProvider() {
    stop();
}

httplib::Server& FixtureProvider::server() {
    return server_.http();
}

FixtureProvider& FixtureProvider::addRoutes(const RouteGroup& group) {
    group(*this);
    return *this;
}

int FixtureProvider::start(int port) {
    port_ = server_.listen("127.0.0.1", port);
    if (port_ <= 0)
        throw std::runtime_error("fixture provider: cannot bind 127.0.0.1:" + std::to_string(port));
    return port_;
}

void FixtureProvider::stop() {
    server_.stop()();
}

std::string FixtureProvider::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void addAllRoutes(FixtureProvider& provider) {
    addPlaylistRoutes(provider);
    addGuideRoutes(provider);
    addXtreamRoutes(provider);
    addMediaRoutes(provider);
}

} // namespace vindrel::fixture

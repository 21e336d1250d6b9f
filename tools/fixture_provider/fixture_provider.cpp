#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/media_routes.h"
#include "fixture_provider/xtream_routes.h"

#include <httplib.h>
#include <stdexcept>

namespace vindrel::fixture {

FixtureProvider::FixtureProvider() : server_(std::make_unique<httplib::Server>()) {
    // Readers may pause while they store what they read; do not drop them for it.
    server_->set_write_timeout(120, 0);
    server_->set_read_timeout(30, 0);
    server_->set_tcp_nodelay(true);
    // Idle keep-alive connections hold up stop(); let them go quickly.
    server_->set_keep_alive_timeout(1);
}

FixtureProvider::~FixtureProvider() {
    stop();
}

httplib::Server& FixtureProvider::server() {
    return *server_;
}

FixtureProvider& FixtureProvider::addRoutes(const RouteGroup& group) {
    group(*this);
    return *this;
}

int FixtureProvider::start(int port) {
    const std::string host = "127.0.0.1";
    if (port == 0) {
        port_ = server_->bind_to_any_port(host);
    } else {
        port_ = server_->bind_to_port(host, port) ? port : -1;
    }
    if (port_ <= 0)
        throw std::runtime_error("fixture provider: cannot bind 127.0.0.1:" + std::to_string(port));
    // The socket already listens after binding, so clients may connect at once.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return port_;
}

void FixtureProvider::stop() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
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

#include "lan/http_server_owner.h"

#include <atomic>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace vindrel::lan {

struct HttpServerOwner::Core {
    // Exactly one of the two.
    std::unique_ptr<GuardedHttpServer> guarded;
    std::unique_ptr<httplib::Server> plain;

    // cpp-httplib's loop and whether it runs yet.
    std::thread loop;
    bool bound = false;
    std::mutex mutex;
    std::condition_variable changed;
    bool listening = false;
    std::mutex joinMutex;
    // A stop gave the wait for the threads to its caller.
    std::atomic<bool> joinHandedOut{false};

    ~Core() { join(); }

    // Safe from several threads at once: the first joins, the others wait for it.
    void join() {
        std::lock_guard joining(joinMutex);
        if (loop.joinable() && loop.get_id() != std::this_thread::get_id())
            loop.join();
    }

    void markListening() {
        {
            std::lock_guard lock(mutex);
            listening = true;
        }
        changed.notify_all();
    }

    void startLoop() {
        if (!bound || loop.joinable())
            return;
        // cpp-httplib asks for its task queue once it counts as running, and
        // only then does its stop() end the loop: that call is the sign.
        auto makeQueue = plain->new_task_queue;
        plain->new_task_queue = [this, makeQueue] {
            httplib::TaskQueue* queue = makeQueue();
            markListening();
            return queue;
        };
        loop = std::thread([this] {
            plain->listen_after_bind();
            // Never leaves start waiting, whatever the loop did.
            markListening();
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return listening; });
    }
};

HttpServerOwner::HttpServerOwner(std::shared_ptr<Core> core) : core_(std::move(core)) {}

HttpServerOwner HttpServerOwner::plain(std::unique_ptr<httplib::Server> server) {
    auto core = std::make_shared<Core>();
    core->plain = std::move(server);
    return HttpServerOwner(std::move(core));
}

HttpServerOwner HttpServerOwner::guarded(ConnectionLimits limits) {
    auto core = std::make_shared<Core>();
    core->guarded = std::make_unique<GuardedHttpServer>(limits);
    return HttpServerOwner(std::move(core));
}

HttpServerOwner::HttpServerOwner(HttpServerOwner&&) noexcept = default;
HttpServerOwner& HttpServerOwner::operator=(HttpServerOwner&&) noexcept = default;

HttpServerOwner::~HttpServerOwner() {
    if (core_ && !core_->joinHandedOut)
        stop(true)();
}

httplib::Server& HttpServerOwner::http() {
    return core_->guarded ? core_->guarded->http() : *core_->plain;
}

int HttpServerOwner::bind(const std::string& host, int port) {
    if (core_->guarded)
        return core_->guarded->bind(host, port);
    if (core_->bound)
        return -1;
    const int bound = port == 0 ? core_->plain->bind_to_any_port(host)
                                : (core_->plain->bind_to_port(host, port) ? port : -1);
    core_->bound = bound > 0;
    return core_->bound ? bound : -1;
}

void HttpServerOwner::start() {
    if (core_->guarded)
        core_->guarded->start();
    else
        core_->startLoop();
}

int HttpServerOwner::listen(const std::string& host, int port) {
    const int bound = bind(host, port);
    if (bound > 0)
        start();
    return bound;
}

std::function<void()> HttpServerOwner::stop(bool abort) {
    std::shared_ptr<Core> core = core_;
    core->joinHandedOut = true;
    if (core->guarded) {
        std::function<void()> wait = core->guarded->stop(abort);
        // The routes and what they hold stay until the threads are gone.
        return [core, wait] { wait(); };
    }
    core->plain->stop();
    return [core] { core->join(); };
}

ConnectionCounts HttpServerOwner::counts() const {
    return core_->guarded ? core_->guarded->counts() : ConnectionCounts{};
}

} // namespace vindrel::lan

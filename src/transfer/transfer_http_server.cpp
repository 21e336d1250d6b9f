#include "transfer/transfer_http_server.h"

#include "transfer/pairing_offer.h"
#include "transfer/transfer_request.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vindrel::transfer {

namespace {

using Clock = std::chrono::steady_clock;

void addressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                        : getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (rc != 0 || addr.ss_family != AF_INET)
        return;
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
    ip = text;
    port = ntohs(in->sin_port);
}

// One connection's socket as httplib reads it: buffered, every wait bounded by
// the I/O time-out and the connection's deadline, and every byte counted
// against the connection's budget. Past either limit reads fail, which ends
// the request.
class BoundedSocketStream : public httplib::Stream {
  public:
    BoundedSocketStream(int fd, const TransferServerLimits& limits)
        : fd_(fd), limits_(limits),
          deadline_(Clock::now() + std::chrono::milliseconds(limits.connectionDeadlineMs)) {}

    bool is_readable() const override { return pos_ < buffer_.size() || waitFor(POLLIN); }
    bool is_writable() const override { return waitFor(POLLOUT); }

    ssize_t read(char* ptr, size_t size) override {
        if (pos_ == buffer_.size()) {
            if (!waitFor(POLLIN))
                return -1;
            buffer_.resize(4096);
            const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            if (n <= 0) {
                buffer_.clear();
                pos_ = 0;
                return n;
            }
            buffer_.resize(size_t(n));
            pos_ = 0;
        }
        const size_t n = std::min(size, buffer_.size() - pos_);
        if (consumed_ + qsizetype(n) > limits_.connectionBudgetBytes)
            return -1;
        std::memcpy(ptr, buffer_.data() + pos_, n);
        pos_ += n;
        consumed_ += qsizetype(n);
        return ssize_t(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (!waitFor(POLLOUT))
            return -1;
        return ::send(fd_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(fd_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(fd_, false, ip, port);
    }
    socket_t socket() const override { return fd_; }

  private:
    bool waitFor(short events) const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd_, events, 0};
        const int timeout = int(std::min<long long>(left, limits_.ioTimeoutMs));
        int rc;
        do {
            rc = ::poll(&p, 1, timeout);
        } while (rc < 0 && errno == EINTR);
        return rc > 0 && (p.revents & (events | POLLHUP | POLLERR));
    }

    int fd_;
    TransferServerLimits limits_;
    Clock::time_point deadline_;
    std::vector<char> buffer_;
    size_t pos_ = 0;
    qsizetype consumed_ = 0;
};

void respond(httplib::Response& res, int status) {
    res.status = status;
    res.body.clear();
    if (!res.has_header("content-type"))
        res.set_header("content-type", "application/json");
    if (!res.has_header("Cache-Control"))
        res.set_header("Cache-Control", "no-store");
}

// The declared length: none when absent, -1 when it is not a plain number.
std::optional<long long> declaredLength(const httplib::Request& req) {
    if (!req.has_header("Content-Length"))
        return std::nullopt;
    const std::string value = req.get_header_value("Content-Length");
    if (value.empty() || value.size() > 18 ||
        value.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoll(value);
}

} // namespace

struct TransferHttpServer::Core : httplib::Server {
    std::shared_ptr<TransferSessionGate> gate;
    OnAccepted onAccepted;
    TransferServerLimits limits;
    std::thread thread;
    std::mutex mutex;
    std::set<int> connections;
    bool aborting = false;
    std::condition_variable served;
    bool finished = false;

    // The answer due before any body is read, or 0 when the body is to be read.
    int earlyStatus(const httplib::Request& req) const {
        if (req.method != "POST" ||
            req.path != std::string(kTransferPath.data(), kTransferPath.size()))
            return 404;
        if (!gate->credentials())
            return 410;
        const std::optional<long long> length = declaredLength(req);
        if (length && *length > kMaxRequestBodyBytes)
            return 413;
        if (length && *length < 0)
            return 400;
        return 0;
    }

    void handle(const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader* reader) {
        if (const int status = earlyStatus(req))
            return respond(res, status);
        const std::optional<TransferSessionGate::Credentials> credentials = gate->credentials();
        if (!credentials)
            return respond(res, 410);
        std::string body;
        bool tooLong = false;
        const bool read = (*reader)([&](const char* data, size_t n) {
            if (qsizetype(body.size() + n) > kMaxRequestBodyBytes) {
                tooLong = true;
                return false;
            }
            body.append(data, n);
            return true;
        });
        if (!read || tooLong)
            return respond(res, 400);
        BodyVerdict verdict = judgeTransferBody(QByteArray::fromStdString(body),
                                                credentials->sessionId, credentials->secret);
        if (verdict.status == 202 && gate->complete() && onAccepted)
            onAccepted(std::move(*verdict.provider));
        respond(res, verdict.status);
    }

    bool process_and_close_socket(socket_t sock) override {
        {
            std::lock_guard lock(mutex);
            if (aborting) {
                ::close(sock);
                return false;
            }
            connections.insert(sock);
        }
        bool ok = false;
        {
            BoundedSocketStream stream(sock, limits);
            bool closed = false;
            ok = process_request(stream, true, closed, nullptr);
        }
        {
            std::lock_guard lock(mutex);
            connections.erase(sock);
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }
};

TransferHttpServer::TransferHttpServer(std::shared_ptr<TransferSessionGate> gate,
                                       OnAccepted onAccepted, TransferServerLimits limits)
    : core_(std::make_shared<Core>()) {
    core_->gate = std::move(gate);
    core_->onAccepted = std::move(onAccepted);
    core_->limits = limits;
    const int threads = limits.threads;
    core_->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    core_->set_payload_max_length(size_t(kMaxRequestBodyBytes));
    core_->set_keep_alive_max_count(1);
    Core* core = core_.get();
    const auto withReader = [core](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
        core->handle(req, res, &reader);
    };
    // Every method reaches the same handler before any body is read, so the
    // status order (404, 410, 413) holds and refused bodies are never taken in.
    core_->Post(".*", withReader);
    core_->Put(".*", withReader);
    core_->Patch(".*", withReader);
    core_->Delete(".*", withReader);
    const auto withoutBody = [core](const httplib::Request& req, httplib::Response& res) {
        core->handle(req, res, nullptr);
    };
    core_->Get(".*", withoutBody);
    core_->Options(".*", withoutBody);
    // A sender that waits for "100 Continue" gets the refusal instead.
    core_->set_expect_100_continue_handler(
        [core](const httplib::Request& req, httplib::Response& res) {
            const int status = core->earlyStatus(req);
            if (!status)
                return 100;
            respond(res, status);
            return status;
        });
    core_->set_error_handler(
        [](const httplib::Request&, httplib::Response& res) { respond(res, res.status); });
}

TransferHttpServer::~TransferHttpServer() {
    if (core_) {
        auto wait = stop(true);
        wait();
    }
}

int TransferHttpServer::bind(const QString& host) {
    return core_->bind_to_any_port(host.toStdString());
}

void TransferHttpServer::startServing() {
    Core* core = core_.get();
    core_->thread = std::thread([core] {
        core->listen_after_bind();
        std::lock_guard lock(core->mutex);
        core->finished = true;
        core->served.notify_all();
    });
}

std::function<void()> TransferHttpServer::stop(bool abort) {
    std::shared_ptr<Core> core = std::move(core_);
    if (!core)
        return [] {};
    {
        std::lock_guard lock(core->mutex);
        if (abort) {
            core->aborting = true;
            for (int fd : core->connections)
                ::shutdown(fd, SHUT_RDWR);
        }
    }
    core->stop();
    return [core] {
        if (!core->thread.joinable())
            return;
        // httplib's stop only takes effect once its loop runs; a stop that
        // came before that is repeated until the loop has ended.
        std::unique_lock lock(core->mutex);
        while (!core->finished) {
            lock.unlock();
            core->stop();
            lock.lock();
            core->served.wait_for(lock, std::chrono::milliseconds(20));
        }
        lock.unlock();
        core->thread.join();
    };
}

} // namespace vindrel::transfer

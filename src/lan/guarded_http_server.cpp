#include "lan/guarded_http_server.h"

#include "lan/lan_socket.h"
#include "lan/request_framing.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <httplib.h>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vindrel::lan {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Connection {
    SocketHandle socket = kNoSocket;
    std::string peer;
    int peerPort = 0;
    Clock::time_point accepted;
    // The accept loop's round that took it: within it, a newer connection of
    // the same peer drops it only for a request that is already whole.
    unsigned long long acceptRound = 0;
    std::string buffer;
    bool continueSent = false;
};

// What a worker is given in place of a request whose framing was refused: a
// line the parser refuses with 400 at once, through the server's own error
// handler (so its headers are those of every other answer).
const char kRefusedRequest[] = "REFUSED\r\n\r\n";

// One connection's socket as httplib reads it: the bytes the guard already
// read first, every wait bounded by the I/O time-out and the connection's
// deadline, every byte counted against the request's budget.
class GuardedStream : public httplib::Stream {
  public:
    GuardedStream(Connection& connection, const ConnectionLimits& limits,
                  const std::atomic<bool>& aborting)
        : c_(connection), limits_(limits), aborting_(aborting),
          deadline_(limits.connectionDeadlineMs > 0
                        ? connection.accepted + milliseconds(limits.connectionDeadlineMs)
                        : Clock::time_point::max()) {}

    // The guard handed over a whole request: nothing more is read from the
    // peer, so a worker never waits for bytes that may not come.
    bool is_readable() const override { return pos_ < c_.buffer.size(); }
    // False once the peer has gone: a handler that waits for more to send
    // stops instead of holding its thread.
    bool is_writable() const override {
        return !aborting_ && !peerHasClosed(c_.socket) && waitFor(true);
    }

    ssize_t read(char* ptr, size_t size) override {
        const size_t n = std::min(size, c_.buffer.size() - pos_);
        std::memcpy(ptr, c_.buffer.data() + pos_, n);
        pos_ += n;
        return ssize_t(n);
    }

    // All of it leaves within the I/O time-out of the call (and the
    // connection's deadline), or the write fails: a peer that stops reading,
    // or takes its bytes a few at a time, holds the thread no longer.
    ssize_t write(const char* ptr, size_t size) override {
        const Clock::time_point drainBy =
            std::min(deadline_, Clock::now() + milliseconds(limits_.ioTimeoutMs));
        size_t sent = 0;
        while (sent < size) {
            if (!waitUntil(drainBy, true))
                return -1;
            const long n = sendSome(c_.socket, ptr + sent, size - sent);
            if (n == kWouldBlock)
                continue;
            if (n <= 0)
                return -1;
            sent += size_t(n);
        }
        return ssize_t(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.peer;
        port = c_.peerPort;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip.clear();
        port = 0;
    }
    socket_t socket() const override { return socket_t(c_.socket); }

  private:
    bool waitFor(bool write) const {
        return waitUntil(std::min(deadline_, Clock::now() + milliseconds(limits_.ioTimeoutMs)),
                         write);
    }

    bool waitUntil(Clock::time_point until, bool write) const {
        if (aborting_)
            return false;
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        return waitSocket(c_.socket, write, int(left));
    }

    Connection& c_;
    const ConnectionLimits& limits_;
    const std::atomic<bool>& aborting_;
    Clock::time_point deadline_;
    std::size_t pos_ = 0;
};

} // namespace

struct GuardedHttpServer::Core : httplib::Server {
    ConnectionLimits limits;
    SocketHandle listener = kNoSocket;
    Waker waker;
    std::thread acceptThread;
    // Started by the accept thread as requests need them; joined after it.
    std::vector<std::thread> workers;
    std::mutex joinMutex;

    // Only the accept thread touches the connections still sending their
    // request, and the round count.
    std::list<std::unique_ptr<Connection>> arriving;
    unsigned long long round = 0;

    mutable std::mutex mutex;
    std::condition_variable work;
    std::deque<std::unique_ptr<Connection>> ready;
    std::set<SocketHandle> answering;
    int idleWorkers = 0;
    std::map<std::string, int> perPeer;
    int total = 0;
    bool stopRequested = false;
    bool acceptEnded = false;
    std::atomic<bool> aborting{false};
    ConnectionCounts counts;

    ~Core() override { joinAll(); }

    void setLibraryListener(socket_t s) { svr_sock_ = s; }

    // Safe from several threads at once: the first joins, the others wait for it.
    void joinAll() {
        std::lock_guard joining(joinMutex);
        if (acceptThread.joinable() && acceptThread.get_id() != std::this_thread::get_id())
            acceptThread.join();
        {
            std::lock_guard lock(mutex);
            acceptEnded = true;
        }
        work.notify_all();
        for (std::thread& t : workers)
            if (t.joinable() && t.get_id() != std::this_thread::get_id())
                t.join();
        closeSocket(listener);
        listener = kNoSocket;
    }

    // Counts a connection out; the caller closes its socket.
    void release(const Connection& c) {
        auto it = perPeer.find(c.peer);
        if (it != perPeer.end() && --it->second <= 0)
            perPeer.erase(it);
        --total;
    }

    void drop(std::list<std::unique_ptr<Connection>>::iterator it) {
        {
            std::lock_guard lock(mutex);
            release(**it);
        }
        closeSocket((*it)->socket);
        arriving.erase(it);
    }

    int heldBy(const std::string& peer) const {
        auto it = perPeer.find(peer);
        return it == perPeer.end() ? 0 : it->second;
    }

    // Makes room for a new connection from peer, whole when its request has
    // already arrived: drops the oldest arriving connection of the peer that
    // holds the most, among those that hold more than peer or peer itself
    // (only of peer when it is at its cap). A connection accepted in this
    // round is dropped for its own peer's next one only when that one's
    // request is whole: each gets its read. False when none is left to drop.
    bool makeRoom(const std::string& peer, bool whole) {
        for (;;) {
            auto victim = arriving.end();
            {
                std::lock_guard lock(mutex);
                const int held = heldBy(peer);
                const bool peerFull = held >= limits.maxConnectionsPerPeer;
                if (!peerFull && total < limits.maxConnections)
                    return true;
                int victimHeld = 0;
                for (auto it = arriving.begin(); it != arriving.end(); ++it) {
                    const Connection& c = **it;
                    if (!whole && c.peer == peer && c.acceptRound == round)
                        continue;
                    const int by = c.peer == peer ? held : heldBy(c.peer);
                    if (c.peer != peer && (peerFull || by <= held))
                        continue;
                    if (victim == arriving.end() || by > victimHeld ||
                        (by == victimHeld && c.accepted < (*victim)->accepted)) {
                        victim = it;
                        victimHeld = by;
                    }
                }
            }
            if (victim == arriving.end())
                return false;
            drop(victim);
            std::lock_guard lock(mutex);
            ++counts.dropped;
        }
    }

    // Takes what the listen queue holds, at most as many as it holds when
    // full, so that arriving requests are read in between and a peer's next
    // handshake finds room in the queue.
    void acceptWaiting() {
        const int batch = std::max(1, limits.backlog);
        for (int i = 0; i < batch; ++i) {
            auto c = std::make_unique<Connection>();
            c->socket = acceptConnection(listener, c->peer, c->peerPort);
            if (c->socket == kNoSocket)
                return;
            c->accepted = Clock::now();
            c->acceptRound = round;
            {
                std::lock_guard lock(mutex);
                ++counts.accepted;
            }
            // What came with the handshake is read at once: a request that
            // is already whole goes to a thread without waiting for a round.
            const Progress progress = readArriving(*c);
            if (progress == Progress::Cut) {
                closeSocket(c->socket);
                std::lock_guard lock(mutex);
                ++counts.cut;
                continue;
            }
            if (!makeRoom(c->peer, progress == Progress::Ready)) {
                closeSocket(c->socket);
                std::lock_guard lock(mutex);
                ++counts.refused;
                continue;
            }
            {
                std::lock_guard lock(mutex);
                ++perPeer[c->peer];
                ++total;
            }
            if (progress == Progress::Ready)
                queue(std::move(c));
            else
                arriving.push_back(std::move(c));
        }
    }

    enum class Progress { Waiting, Ready, Cut };

    // Reads what has arrived; whether the request is complete enough to answer.
    Progress readArriving(Connection& c) {
        for (;;) {
            const std::size_t room = limits.requestBudgetBytes - c.buffer.size();
            if (room == 0)
                break;
            const std::size_t before = c.buffer.size();
            c.buffer.resize(before + std::min<std::size_t>(room, 16 * 1024));
            const long n =
                receiveSome(c.socket, c.buffer.data() + before, c.buffer.size() - before);
            c.buffer.resize(before + std::size_t(std::max(n, 0L)));
            if (n == kWouldBlock)
                break;
            if (n <= 0)
                return Progress::Cut;
        }
        const std::size_t headEnd = c.buffer.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return c.buffer.size() >= limits.requestBudgetBytes ? Progress::Cut : Progress::Waiting;
        const std::size_t bodyStart = headEnd + 4;
        HeadFacts facts = readHead(c.buffer, headEnd);
        if (facts.refused)
            return refuse(c);
        const std::size_t room =
            std::min(limits.maxBodyBytes, limits.requestBudgetBytes - bodyStart);
        const bool bodyFollows = facts.chunked || (facts.hasLength && facts.length > 0);
        if (!bodyFollows || (facts.hasLength && facts.length > room))
            return Progress::Ready; // nothing to wait for, or refused unread
        if (facts.expectStart != std::string::npos && !c.continueSent) {
            // The sender waits for this before its body; the guard gives it
            // here and takes the line out, so that the body is read here too.
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            sendSome(c.socket, kContinue, sizeof(kContinue) - 1);
            c.buffer.erase(facts.expectStart, facts.expectEnd - facts.expectStart);
            c.continueSent = true;
            return readArriving(c);
        }
        Body body = Body::Waiting;
        if (facts.chunked)
            body = chunkedBody(c.buffer, bodyStart, limits.maxBodyBytes);
        else if (c.buffer.size() - bodyStart >= facts.length)
            body = Body::Whole;
        switch (body) {
        case Body::Whole:
        case Body::TooLarge:
            return Progress::Ready;
        case Body::Refused:
            return refuse(c);
        case Body::Waiting:
            break;
        }
        // A chunked body whose framing takes the whole budget ends here too.
        return c.buffer.size() >= limits.requestBudgetBytes ? refuse(c) : Progress::Waiting;
    }

    Progress refuse(Connection& c) {
        c.buffer = kRefusedRequest;
        std::lock_guard lock(mutex);
        ++counts.malformed;
        return Progress::Ready;
    }

    // Gives a whole request to a thread, starting one when none is free.
    void queue(std::unique_ptr<Connection> c) {
        bool another;
        {
            std::lock_guard lock(mutex);
            ready.push_back(std::move(c));
            another = int(ready.size()) > idleWorkers &&
                      int(workers.size()) < std::max(1, limits.workers);
        }
        if (another)
            workers.emplace_back([this] { workerLoop(); });
        work.notify_one();
    }

    void handOver(std::list<std::unique_ptr<Connection>>::iterator it) {
        std::unique_ptr<Connection> c = std::move(*it);
        arriving.erase(it);
        queue(std::move(c));
    }

    void acceptLoop() {
        std::vector<PollEntry> entries;
        for (;;) {
            bool stopping;
            {
                std::lock_guard lock(mutex);
                stopping = stopRequested;
            }
            if (stopping && listener != kNoSocket) {
                closeSocket(listener);
                listener = kNoSocket;
            }
            if (aborting) {
                while (!arriving.empty()) {
                    drop(arriving.begin());
                    std::lock_guard lock(mutex);
                    ++counts.cut;
                }
            }
            if (listener == kNoSocket && arriving.empty())
                break;
            ++round;

            auto now = Clock::now();
            long long timeout = 1000;
            for (const auto& c : arriving) {
                const auto left = std::chrono::duration_cast<milliseconds>(
                                      c->accepted + milliseconds(limits.requestDeadlineMs) - now)
                                      .count();
                timeout = std::max<long long>(0, std::min<long long>(timeout, left + 1));
            }
            entries.clear();
            entries.push_back(PollEntry{waker.socket()});
            if (listener != kNoSocket)
                entries.push_back(PollEntry{listener});
            for (const auto& c : arriving)
                entries.push_back(PollEntry{c->socket});
            if (pollSockets(entries, int(timeout)) < 0)
                continue;
            if (entries[0].readable)
                waker.drain();

            now = Clock::now();
            std::size_t index = listener != kNoSocket ? 2 : 1;
            const bool listenerReadable = listener != kNoSocket && entries[1].readable;
            for (auto it = arriving.begin(); it != arriving.end(); ++index) {
                auto current = it++;
                const PollEntry& entry = entries[index];
                Progress progress = Progress::Waiting;
                if (entry.readable || entry.failed)
                    progress = readArriving(**current);
                if (progress == Progress::Ready) {
                    handOver(current);
                    continue;
                }
                if (progress == Progress::Cut ||
                    now - (*current)->accepted >= milliseconds(limits.requestDeadlineMs)) {
                    drop(current);
                    std::lock_guard lock(mutex);
                    ++counts.cut;
                }
            }
            if (listenerReadable)
                acceptWaiting();
        }
        std::lock_guard lock(mutex);
        acceptEnded = true;
        work.notify_all();
    }

    void workerLoop() {
        for (;;) {
            std::unique_ptr<Connection> c;
            {
                std::unique_lock lock(mutex);
                ++idleWorkers;
                work.wait(lock, [this] { return !ready.empty() || acceptEnded; });
                --idleWorkers;
                if (ready.empty())
                    return;
                c = std::move(ready.front());
                ready.pop_front();
                answering.insert(c->socket);
            }
            if (!aborting) {
                GuardedStream stream(*c, limits, aborting);
                bool closed = false;
                process_request(stream, true, closed, nullptr);
            }
            shutdownSocket(c->socket);
            {
                std::lock_guard lock(mutex);
                answering.erase(c->socket);
                release(*c);
                ++counts.answered;
            }
            closeSocket(c->socket);
        }
    }
};

GuardedHttpServer::GuardedHttpServer(ConnectionLimits limits) : core_(std::make_shared<Core>()) {
    core_->limits = limits;
}

GuardedHttpServer::~GuardedHttpServer() {
    stop(true)();
}

httplib::Server& GuardedHttpServer::http() {
    return *core_;
}

int GuardedHttpServer::bind(const std::string& host, int wanted) {
    if (!core_ || core_->listener != kNoSocket || !core_->waker.valid())
        return -1;
    int port = -1;
    core_->listener = listenIpv4(host, core_->limits.backlog, port, wanted);
    if (core_->listener == kNoSocket)
        return -1;
    // httplib writes a provided body only while it believes its own listener
    // is open; it never touches it otherwise (its loop is not used).
    core_->setLibraryListener(socket_t(core_->listener));
    return port;
}

void GuardedHttpServer::start() {
    Core* core = core_.get();
    if (!core || core->listener == kNoSocket || core->acceptThread.joinable())
        return;
    core->acceptThread = std::thread([core] { core->acceptLoop(); });
}

std::function<void()> GuardedHttpServer::stop(bool abort) {
    std::shared_ptr<Core> core = core_;
    {
        std::lock_guard lock(core->mutex);
        core->stopRequested = true;
        if (abort) {
            core->aborting = true;
            core->setLibraryListener(INVALID_SOCKET);
            for (SocketHandle s : core->answering)
                shutdownSocket(s);
        }
        if (!core->acceptThread.joinable())
            core->acceptEnded = true;
    }
    core->waker.wake();
    core->work.notify_all();
    return [core] { core->joinAll(); };
}

ConnectionCounts GuardedHttpServer::counts() const {
    std::lock_guard lock(core_->mutex);
    return core_->counts;
}

} // namespace vindrel::lan

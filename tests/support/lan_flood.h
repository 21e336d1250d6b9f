#pragma once
// Peers from 127.0.0.1 that hold a LAN server's connections open as an
// attacker would: some send a request head one byte per interval, the others
// send nothing. Bounded in count and in time: each dripping peer stops after
// maxDripBytes, and every connection closes when the flood is destroyed.
//
//   test::LanFlood flood(port, {.dripping = 8, .idle = 200});
//   QTRY_VERIFY(flood.settled());   // every connect has ended one way or the other
//   ... a real request must still be answered ...
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vindrel::test {

struct FloodPlan {
    int dripping = 8;
    int idle = 200;
    std::chrono::milliseconds dripInterval{1000};
    int maxDripBytes = 40;
    // Never ends: the blank line never comes.
    QByteArray dripHead =
        "GET /x HTTP/1.1\r\nHost: x\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    // When set (the server's own count of connections taken), peers connect in
    // waves, each once the server has taken the one before: a flood larger
    // than the listen queue then meets the server's guard, not the system's
    // queue, which on a loaded machine would keep peers (and the real request
    // after them) waiting for seconds of handshake retries.
    std::function<long long()> serverAccepted;
    int wave = 64;
};

class LanFlood {
  public:
    LanFlood(quint16 port, FloodPlan plan) : plan_(std::move(plan)), port_(port) {
        if (plan_.serverAccepted) {
            connectSome(plan_.wave);
            waves_.setInterval(5);
            QObject::connect(&waves_, &QTimer::timeout, [this] {
                if (plan_.serverAccepted() >= (long long)sockets_.size())
                    connectSome(plan_.wave);
                if (int(sockets_.size()) == total())
                    waves_.stop();
            });
            waves_.start();
        } else {
            connectSome(total());
        }
        timer_.setInterval(plan_.dripInterval);
        QObject::connect(&timer_, &QTimer::timeout, [this] { drip(); });
        timer_.start();
    }
    ~LanFlood() {
        waves_.stop();
        timer_.stop();
        for (auto& socket : sockets_)
            socket->abort();
    }

    // Every connect has been made and has succeeded or failed.
    bool settled() const {
        if (int(sockets_.size()) < total())
            return false;
        for (const auto& socket : sockets_)
            if (socket->state() == QAbstractSocket::HostLookupState ||
                socket->state() == QAbstractSocket::ConnectingState)
                return false;
        return true;
    }
    // Connections that reached the server (it may have dropped them since).
    int connected() const { return connected_; }
    int dripped() const { return dripped_; }

  private:
    int total() const { return plan_.dripping + plan_.idle; }
    void connectSome(int count) {
        for (int i = 0; i < count && int(sockets_.size()) < total(); ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->connectToHost(QHostAddress::LocalHost, port_);
            sockets_.push_back(std::move(socket));
        }
    }

    void drip() {
        bool more = false;
        for (int i = 0; i < int(sockets_.size()); ++i) {
            QTcpSocket& socket = *sockets_[size_t(i)];
            if (socket.state() == QAbstractSocket::ConnectedState && !counted_.contains(i)) {
                counted_.append(i);
                ++connected_;
            }
            if (i >= plan_.dripping || socket.state() != QAbstractSocket::ConnectedState)
                continue;
            if (sent_ < plan_.dripHead.size() && sent_ < plan_.maxDripBytes) {
                socket.write(plan_.dripHead.mid(sent_, 1));
                ++dripped_;
                more = true;
            }
        }
        ++sent_;
        if (!more && sent_ >= plan_.maxDripBytes)
            timer_.stop();
    }

    FloodPlan plan_;
    quint16 port_;
    std::vector<std::unique_ptr<QTcpSocket>> sockets_;
    QTimer timer_;
    QTimer waves_;
    QList<int> counted_;
    int sent_ = 0;
    int connected_ = 0;
    int dripped_ = 0;
};

// Peers from 127.0.0.1 that each send one crafted request and then hold the
// connection, as an attacker would: every connection the server closes is
// made again (after renewDelay, so that refusals do not become a busy loop),
// so `count` are always on their way. How a peer reads the answer: at once,
// never, or `trickleBytes` at a time every `trickleInterval`, through a
// receive buffer of `receiveBuffer` bytes (0: the system's). The peers come
// from the loopback addresses in `sources` in turn (127.0.0.2 and on all
// reach 127.0.0.1), or from 127.0.0.1.
struct AttackPlan {
    int count = 8;
    QByteArray request;
    enum class Reading { All, None, Trickle } reading = Reading::All;
    int receiveBuffer = 0;
    // The segment size the server may send this peer (0: the system's; on
    // loopback segments of 64 KiB hide a trickle behind the window).
    int maxSegment = 0;
    int trickleBytes = 2048;
    std::chrono::milliseconds trickleInterval{200};
    std::chrono::milliseconds renewDelay{50};
    QStringList sources;
};

// The loopback addresses 127.0.0.first to 127.0.0.last, as many peers.
inline QStringList loopbackPeers(int first, int last) {
    QStringList list;
    for (int i = first; i <= last; ++i)
        list << QStringLiteral("127.0.0.%1").arg(i);
    return list;
}

class RenewingAttack {
  public:
    RenewingAttack(quint16 port, AttackPlan plan) : plan_(std::move(plan)), port_(port) {
        peers_.resize(size_t(plan_.count), -1);
        for (int& peer : peers_)
            peer = open();
        tick_.setInterval(plan_.reading == AttackPlan::Reading::Trickle ? plan_.trickleInterval
                                                                        : plan_.renewDelay);
        QObject::connect(&tick_, &QTimer::timeout, [this] { round(); });
        tick_.start();
    }
    ~RenewingAttack() {
        tick_.stop();
        for (int peer : peers_)
            if (peer >= 0)
                ::close(peer);
    }
    RenewingAttack(const RenewingAttack&) = delete;
    RenewingAttack& operator=(const RenewingAttack&) = delete;

    // Connections made so far, and those the server has closed.
    int opened() const { return opened_; }
    int closedByServer() const { return closed_; }

  private:
    int open() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return -1;
        if (plan_.receiveBuffer > 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &plan_.receiveBuffer,
                         sizeof plan_.receiveBuffer);
        if (plan_.maxSegment > 0)
            ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &plan_.maxSegment, sizeof plan_.maxSegment);
        if (!plan_.sources.isEmpty()) {
            sockaddr_in from{};
            from.sin_family = AF_INET;
            const QByteArray source = plan_.sources[opened_ % plan_.sources.size()].toLatin1();
            if (::inet_pton(AF_INET, source.constData(), &from.sin_addr) != 1 ||
                ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
                ::close(fd);
                return -1;
            }
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        ::send(fd, plan_.request.constData(), size_t(plan_.request.size()), MSG_NOSIGNAL);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ++opened_;
        return fd;
    }

    // Reads what the plan allows; false once the server has closed the
    // connection (seen even with its answer still unread).
    bool read(int fd) {
        pollfd state{fd, POLLRDHUP, 0};
        if (::poll(&state, 1, 0) < 0 || (state.revents & (POLLRDHUP | POLLHUP | POLLERR)))
            return false;
        long budget = plan_.reading == AttackPlan::Reading::All       ? (1L << 30)
                      : plan_.reading == AttackPlan::Reading::Trickle ? plan_.trickleBytes
                                                                      : 0;
        char buffer[16 * 1024];
        while (budget > 0) {
            const ssize_t n = ::recv(
                fd, buffer, size_t(std::min<long>(long(sizeof buffer), budget)), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
                return false;
            if (n < 0)
                break;
            budget -= n;
        }
        return true;
    }

    void round() {
        for (int& peer : peers_) {
            if (peer >= 0 && !read(peer)) {
                ::close(peer);
                peer = -1;
                ++closed_;
            }
            if (peer < 0)
                peer = open();
        }
    }

    AttackPlan plan_;
    quint16 port_;
    std::vector<int> peers_;
    QTimer tick_;
    int opened_ = 0;
    int closed_ = 0;
};

// Peers that each send `request` and then never read, on threads of their own
// (one per entry of `sources`, the loopback address it connects from), so
// that they renew as fast as the server drops them, whatever the test's own
// thread does: a connection the server closes is made again at once, every
// one again after `renewEvery` when set, and with `drip` each peer sends one
// more byte every 100 ms.
class ThreadedFlood {
  public:
    ThreadedFlood(quint16 port, int count, QByteArray request, const QStringList& sources,
                  std::chrono::milliseconds renewEvery = std::chrono::milliseconds(0),
                  bool drip = false)
        : port_(port), request_(std::move(request)), renewEvery_(renewEvery), drip_(drip) {
        const int n = int(sources.size());
        for (int t = 0; t < n; ++t) {
            const int share = count / n + (t < count % n ? 1 : 0);
            threads_.emplace_back(
                [this, share, source = sources[t].toLatin1()] { run(share, source); });
        }
    }
    ~ThreadedFlood() {
        stop_ = true;
        for (std::thread& t : threads_)
            t.join();
    }
    ThreadedFlood(const ThreadedFlood&) = delete;
    ThreadedFlood& operator=(const ThreadedFlood&) = delete;

    long long opened() const { return opened_; }

  private:
    using Clock = std::chrono::steady_clock;
    struct Peer {
        int fd = -1;
        Clock::time_point opened;
        Clock::time_point dripped;
    };

    int open(const QByteArray& source) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return -1;
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port_);
        if (::inet_pton(AF_INET, source.constData(), &from.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
            ::close(fd);
            return -1;
        }
        ::send(fd, request_.constData(), size_t(request_.size()), MSG_NOSIGNAL);
        ++opened_;
        return fd;
    }

    void run(int count, const QByteArray& source) {
        std::vector<Peer> peers(static_cast<size_t>(count));
        while (!stop_) {
            const auto now = Clock::now();
            bool renewed = false;
            for (Peer& p : peers) {
                if (stop_)
                    break;
                if (p.fd >= 0) {
                    pollfd state{p.fd, POLLRDHUP, 0};
                    const bool closed = ::poll(&state, 1, 0) > 0 &&
                                        (state.revents & (POLLRDHUP | POLLHUP | POLLERR));
                    const bool renew = renewEvery_.count() > 0 && now - p.opened >= renewEvery_;
                    if (!closed && !renew) {
                        if (drip_ && now - p.dripped >= std::chrono::milliseconds(100)) {
                            ::send(p.fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                            p.dripped = now;
                        }
                        continue;
                    }
                    ::close(p.fd);
                    p.fd = -1;
                }
                p.fd = open(source);
                p.opened = p.dripped = now;
                renewed = true;
            }
            if (!renewed)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        for (Peer& p : peers)
            if (p.fd >= 0)
                ::close(p.fd);
    }

    quint16 port_;
    QByteArray request_;
    std::chrono::milliseconds renewEvery_;
    bool drip_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> opened_{0};
    std::vector<std::thread> threads_;
};

} // namespace vindrel::test

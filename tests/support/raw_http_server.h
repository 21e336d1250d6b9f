#pragma once
// A server on 127.0.0.1 that answers every request with bytes a test writes itself: heads
// and framings no HTTP library would send (broken chunk sizes, interim 1xx answers, a
// chunked body that never ends), or a live stream held open (HeldStreamServer). It counts
// the connections a client keeps open. Each connection runs the script on a thread of its own
// once the request head has arrived; the script writes through RawConnection::send, which
// returns false once the client closed the connection (or the server stops), so an
// endless script ends when the client gives up.
//
//     test::RawHttpServer server([](test::RawConnection& c) {
//         c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
//         while (c.send(test::RawHttpServer::chunk(filler))) {}
//     });
//     QTRY_VERIFY(server.clientsGone());   // every connection closed by the client
#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vindrel::test {

// What the connections of one server sent, and how long a write waited at most for the
// client to make room (the client's back-pressure).
struct RawSendCounts {
    std::atomic<qint64> bytes{0};
    std::atomic<int> longestWaitMs{0};
};

class RawConnection {
  public:
    RawConnection(int fd, const std::atomic<bool>& stopping, QByteArray head = {},
                  RawSendCounts* counts = nullptr)
        : fd_(fd), stopping_(&stopping), head_(std::move(head)), counts_(counts) {}

    // The request head as received, up to its blank line.
    const QByteArray& requestHead() const { return head_; }
    // The request target of the head's first line ("/player_api.php?action=x").
    QByteArray target() const {
        const QList<QByteArray> words = head_.left(head_.indexOf("\r\n")).split(' ');
        return words.size() > 1 ? words.at(1) : QByteArray();
    }

    // Sends nothing more and keeps the connection open until the peer closes it (or the
    // server stops).
    void holdUntilClosed() {
        char buffer[4096];
        while (!stopping_->load()) {
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready < 0)
                return;
            if (ready == 0)
                continue;
            if (::recv(fd_, buffer, sizeof buffer, 0) <= 0)
                return;
        }
    }

    // Sends all of the bytes; false once the peer closed, the write failed or the server
    // stops.
    bool send(QByteArrayView bytes) {
        qsizetype done = 0;
        int waitedMs = 0;
        while (done < bytes.size()) {
            if (stopping_->load())
                return false;
            pollfd p{fd_, POLLOUT, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready < 0)
                return false;
            if (ready == 0) {
                waitedMs += 50;
                if (counts_ && waitedMs > counts_->longestWaitMs.load())
                    counts_->longestWaitMs = waitedMs;
                continue;
            }
            waitedMs = 0;
            if (p.revents & (POLLERR | POLLHUP))
                return false;
            const ssize_t n = ::send(fd_, bytes.data() + done, size_t(bytes.size() - done),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    continue;
                return false;
            }
            done += n;
            sent_ += n;
            if (counts_)
                counts_->bytes += n;
        }
        return true;
    }
    qint64 sent() const { return sent_; }

  private:
    int fd_;
    const std::atomic<bool>* stopping_;
    QByteArray head_;
    RawSendCounts* counts_ = nullptr;
    qint64 sent_ = 0;
};

class RawHttpServer {
  public:
    using Script = std::function<void(RawConnection&)>;

    explicit RawHttpServer(Script script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
            ::listen(listener_, 16) < 0)
            throw std::runtime_error("the raw HTTP server could not listen");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~RawHttpServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            threads.swap(threads_);
        }
        for (std::thread& t : threads)
            t.join();
        for (int fd : fds_)
            ::close(fd);
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }
    int connections() const { return accepted_.load(); }
    // Connections the client has not closed (nor the script ended), now.
    int openNow() const {
        std::lock_guard lock(mutex_);
        int open = 0;
        for (int fd : fds_)
            open += isOpen(fd) ? 1 : 0;
        return open;
    }
    // The most connections open at one time, counted as each one arrived (on loopback a
    // close reaches the server's socket before the next connect does).
    int mostOpenAtOnce() const { return mostOpen_.load(); }
    // Bytes sent over every connection.
    qint64 bytesSent() const { return counts_.bytes.load(); }
    // The longest a write has waited for the client to make room.
    int longestWriteWaitMs() const { return counts_.longestWaitMs.load(); }
    // True once at least one connection came and every script has ended (an endless one
    // only ends when the client closed its connection).
    bool clientsGone() const { return accepted_.load() > 0 && running_.load() == 0; }

    // One chunk of a chunked body.
    static QByteArray chunk(const QByteArray& data) {
        return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
    }
    // A whole answer with its length, on a connection that closes after it.
    static QByteArray answer(const QByteArray& body, const QByteArray& head = "HTTP/1.1 200 OK") {
        return head + "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    }

  private:
    void acceptLoop() {
        for (;;) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (stopping_)
                    return;
                continue;
            }
            ++accepted_;
            ++running_;
            std::lock_guard lock(mutex_);
            int open = 1;
            for (int earlier : fds_)
                open += isOpen(earlier) ? 1 : 0;
            mostOpen_ = std::max(mostOpen_.load(), open);
            // Closed with the server, so that a number is never reused while it is counted.
            fds_.push_back(fd);
            threads_.emplace_back([this, fd] {
                QByteArray head;
                if (readHead(fd, head)) {
                    RawConnection connection(fd, stopping_, head, &counts_);
                    script_(connection);
                }
                ::shutdown(fd, SHUT_RDWR);
                --running_;
            });
        }
    }

    static bool isOpen(int fd) {
        char byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        // Bytes not read yet (a request): the connection is open.
        return true;
    }

    // Reads up to the blank line that ends the request head.
    bool readHead(int fd, QByteArray& head) {
        char buffer[4096];
        while (!head.contains("\r\n\r\n")) {
            if (stopping_)
                return false;
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 50);
            if (ready < 0)
                return false;
            if (ready == 0)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return false;
            head.append(buffer, n);
        }
        return true;
    }

    Script script_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> running_{0};
    std::atomic<int> mostOpen_{0};
    RawSendCounts counts_;
    mutable std::mutex mutex_;
    std::vector<int> fds_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

// A live channel that sends its stream once and then holds the connection open until the
// player closes it, as a provider's live stream does.
class HeldStreamServer : public RawHttpServer {
  public:
    explicit HeldStreamServer(QByteArray body)
        : RawHttpServer([body = std::move(body)](RawConnection& c) {
              if (c.send("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: "
                         "close\r\n\r\n" +
                         body))
                  c.holdUntilClosed();
          }) {}
    int connectionCount() const { return connections(); }
};

} // namespace vindrel::test

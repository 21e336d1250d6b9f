#pragma once
// A live channel on 127.0.0.1 that sends its stream once and then holds the
// connection open until the player closes it, as a provider's live stream
// does. It tells when each connection was closed by the player: at every new
// connection it counts the earlier ones the player has not closed yet (on
// loopback a close reaches the server's socket before the next connect does).
#include <QByteArray>
#include <QString>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vindrel::test {

class HeldStreamServer {
  public:
    explicit HeldStreamServer(QByteArray body) : body_(std::move(body)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
            ::listen(listener_, 16) < 0)
            throw std::runtime_error("the held stream server could not listen");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~HeldStreamServer() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        for (int fd : connections_)
            ::shutdown(fd, SHUT_RDWR);
        for (auto& sender : senders_)
            sender.join();
        for (int fd : connections_)
            ::close(fd);
    }

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

    int connectionCount() const {
        std::lock_guard lock(mutex_);
        return int(connections_.size());
    }
    // Connections the player has not closed, now.
    int openNow() const {
        std::lock_guard lock(mutex_);
        int open = 0;
        for (int fd : connections_)
            open += isOpen(fd) ? 1 : 0;
        return open;
    }
    // The most connections open at one time, counted as each one arrived.
    int mostOpenAtOnce() const { return mostOpen_; }

  private:
    static bool isOpen(int fd) {
        char byte = 0;
        const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK;
        // A request still unread: the connection is open. Read requests are
        // drained below, so this is a new one.
        return true;
    }

    void serve() {
        while (!stopping_) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                break;
            // Read the request head before anything else.
            QByteArray head;
            char buffer[4096];
            while (!head.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                head.append(buffer, int(n));
            }
            {
                std::lock_guard lock(mutex_);
                int open = 1;
                for (int earlier : connections_)
                    open += isOpen(earlier) ? 1 : 0;
                mostOpen_ = std::max(mostOpen_.load(), open);
                connections_.push_back(fd);
            }
            const QByteArray reply =
                "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n" + body_;
            senders_.emplace_back([fd, reply] {
                qsizetype sent = 0;
                while (sent < reply.size()) {
                    const ssize_t n = ::send(fd, reply.constData() + sent,
                                             size_t(reply.size() - sent), MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    sent += n;
                }
            });
        }
    }

    QByteArray body_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::vector<std::thread> senders_;
    std::atomic_bool stopping_{false};
    mutable std::mutex mutex_;
    std::vector<int> connections_;
    std::atomic_int mostOpen_{0};
};

} // namespace vindrel::test

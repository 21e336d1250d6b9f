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
#include <QTcpSocket>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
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

} // namespace vindrel::test

#pragma once
// The part of a receiver session that the server's threads read: its id and
// secret while it is open, and whether a provider was accepted.
#include <QByteArray>
#include <QString>
#include <mutex>
#include <optional>

namespace vindrel::transfer {

class TransferSessionGate {
  public:
    struct Credentials {
        QString sessionId;
        QByteArray secret;
    };

    void open(QString sessionId, QByteArray secret);
    // None once the session is completed or its secret dropped.
    std::optional<Credentials> credentials() const;
    // Marks the session completed; true for the first caller only.
    bool complete();
    void dropSecret();
    bool completed() const;

  private:
    mutable std::mutex mutex_;
    std::optional<QString> sessionId_;
    std::optional<QByteArray> secret_;
    bool completed_ = false;
};

} // namespace vindrel::transfer

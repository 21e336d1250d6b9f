#pragma once
// The one owner of a receiver session's outcome, shared by the server's
// threads and the UI thread: its id and secret while it is open, and under one
// lock the decision whether a provider was accepted or the session expired or
// closed first. A request is answered 202 only after it won that decision, so
// a sender told "accepted" always matches the provider the session yields.
#include "catalog/core/provider_config.h"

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
    // None once the session is completed, expired or its secret dropped.
    std::optional<Credentials> credentials() const;
    // Takes provider as the session's: true for the first one while the
    // session is open, false once completed, expired or closed.
    bool accept(catalog::SavedProvider provider);
    // The accepted provider, once.
    std::optional<catalog::SavedProvider> takeAccepted();
    // Ends the session by its time limit unless a provider was accepted
    // first; then that provider, which the session yields instead.
    std::optional<catalog::SavedProvider> expire();
    void dropSecret();
    bool completed() const;

  private:
    mutable std::mutex mutex_;
    std::optional<QString> sessionId_;
    std::optional<QByteArray> secret_;
    bool completed_ = false;
    bool expired_ = false;
    std::optional<catalog::SavedProvider> accepted_;
};

} // namespace vindrel::transfer

#include "transfer/transfer_session_gate.h"

namespace vindrel::transfer {

void TransferSessionGate::open(QString sessionId, QByteArray secret) {
    std::lock_guard lock(mutex_);
    sessionId_ = std::move(sessionId);
    secret_ = std::move(secret);
}

std::optional<TransferSessionGate::Credentials> TransferSessionGate::credentials() const {
    std::lock_guard lock(mutex_);
    if (completed_ || !sessionId_ || !secret_)
        return std::nullopt;
    return Credentials{*sessionId_, *secret_};
}

bool TransferSessionGate::complete() {
    std::lock_guard lock(mutex_);
    const bool first = !completed_;
    completed_ = true;
    return first;
}

void TransferSessionGate::dropSecret() {
    std::lock_guard lock(mutex_);
    if (secret_)
        secret_->fill('\0');
    secret_.reset();
}

bool TransferSessionGate::completed() const {
    std::lock_guard lock(mutex_);
    return completed_;
}

} // namespace vindrel::transfer

/*
 * Settles under one mutex whether a receiver session ends with a provider or by expiry. accept()
 * and expire() each check the other's flag before setting their own, so whichever takes the lock
 * first decides. open() must come first, as requests are refused until a secret is set, and again
 * after dropSecret().
 */
#include "transfer/transfer_session_gate.h"

namespace vindrel::transfer {

void TransferSessionGate::open(QString sessionId, QByteArray secret) {
    std::lock_guard lock(mutex_);
    sessionId_ = std::move(sessionId);
    secret_ = std::move(secret);
}

std::optional<TransferSessionGate::Credentials> TransferSessionGate::credentials() const {
    std::lock_guard lock(mutex_);
    if (completed_ || expired_ || !sessionId_ || !secret_)
        return std::nullopt;
    return Credentials{*sessionId_, *secret_};
}

bool TransferSessionGate::accept(catalog::SavedProvider provider) {
    std::lock_guard lock(mutex_);
    if (completed_ || expired_ || !secret_)
        return false;
    completed_ = true;
    accepted_ = std::move(provider);
    return true;
}

std::optional<catalog::SavedProvider> TransferSessionGate::takeAccepted() {
    std::lock_guard lock(mutex_);
    // The exchange empties the slot, so a second call yields nothing.
    return std::exchange(accepted_, std::nullopt);
}

std::optional<catalog::SavedProvider> TransferSessionGate::expire() {
    std::lock_guard lock(mutex_);
    // A completed session stays completed; a late expiry just hands over a provider not yet taken.
    if (!completed_)
        expired_ = true;
    return std::exchange(accepted_, std::nullopt);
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

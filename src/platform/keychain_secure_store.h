#pragma once
// The secure store on the operating system's credential store (Secret Service
// on Linux, Credential Manager on Windows) through qtkeychain.
#include "platform/secure_store.h"

#include <stdexcept>

namespace vindrel::platform {

// The OS store refused or is missing. It is never read as "nothing stored", so
// a failed read cannot make saved providers look empty and get overwritten.
class SecureStoreUnavailable : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class KeychainSecureStore : public SecureStore {
  public:
    explicit KeychainSecureStore(QString service = QStringLiteral("Vindrel Player"))
        : service_(std::move(service)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

  private:
    QString service_;
};

} // namespace vindrel::platform

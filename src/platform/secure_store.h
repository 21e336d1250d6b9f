#pragma once
// Per-user secure key-value store. Values are texts; a missing key reads as none.
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <optional>

namespace vindrel::platform {

class SecureStore {
  public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// Kept in memory only: for tests and as a stand-in where no store exists.
class MemorySecureStore : public SecureStore {
  public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Synchronous access for tests.
    QHash<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
};

} // namespace vindrel::platform

/*
 * Keeps the values in a hash and finishes each call without suspending. The failure flags are
 * checked before the hash is touched, so a failed call changes nothing.
 */
#include "platform/secure_store.h"

#include <stdexcept>

namespace vindrel::platform {

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key) {
    // Thrown inside a coroutine, this reaches the caller when the task is awaited.
    if (failReads)
        throw std::runtime_error("secure store unavailable");
    auto it = values.constFind(key);
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return it.value();
}

QCoro::Task<void> MemorySecureStore::write(QString key, QString value) {
    if (failWrites)
        throw std::runtime_error("secure store unavailable");
    values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemorySecureStore::remove(QString key) {
    if (failWrites)
        throw std::runtime_error("secure store unavailable");
    values.remove(key);
    co_return;
}

} // namespace vindrel::platform

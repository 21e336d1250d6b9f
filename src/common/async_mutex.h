#pragma once
// Lets coroutines on one thread take turns: lock() completes once every earlier
// holder has called unlock(), in the order they asked.
#include <QCoroFuture>
#include <QCoroTask>
#include <QList>
#include <QPromise>
#include <memory>

namespace vindrel {

class AsyncMutex {
  public:
    QCoro::Task<void> lock() {
        if (!locked_) {
            locked_ = true;
            co_return;
        }
        auto turn = std::make_shared<QPromise<void>>();
        turn->start();
        waiters_.append(turn);
        co_await turn->future();
    }

    void unlock() {
        if (waiters_.isEmpty()) {
            locked_ = false;
            return;
        }
        // The lock passes straight to the next waiter.
        waiters_.takeFirst()->finish();
    }

  private:
    bool locked_ = false;
    QList<std::shared_ptr<QPromise<void>>> waiters_;
};

} // namespace vindrel

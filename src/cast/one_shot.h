#pragma once
// A completion that settles once, with success or a failure, and that a
// coroutine can await with a time limit.
#include "common/signal_wait.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <exception>
#include <memory>

namespace vindrel::cast {

class OneShot : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    bool pending() const { return !settled_; }
    std::exception_ptr error() const { return error_; }
    void complete() {
        if (settled_)
            return;
        settled_ = true;
        emit settled();
    }
    void fail(std::exception_ptr error) {
        if (settled_)
            return;
        settled_ = true;
        error_ = std::move(error);
        emit settled();
    }

  signals:
    void settled();

  private:
    bool settled_ = false;
    std::exception_ptr error_;
};

// True once the shot completed, false when the limit passed first; rethrows
// its failure.
inline QCoro::Task<bool> waitFor(std::shared_ptr<OneShot> shot, std::chrono::milliseconds limit) {
    if (shot->pending())
        co_await awaitSignal(shot.get(), &OneShot::settled, limit);
    if (shot->pending())
        co_return false;
    if (shot->error())
        std::rethrow_exception(shot->error());
    co_return true;
}

} // namespace vindrel::cast

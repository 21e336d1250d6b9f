#pragma once
// A bounded hand-over of batches from one background job to one consumer on the UI
// thread. The job blocks while the consumer is `capacity` batches behind, so a large
// download never piles up in memory; the consumer awaits each batch as a QFuture and
// can cancel, which makes the job's next push fail so it stops early.
//
//     auto channel = std::make_shared<BatchChannel<QList<Row>>>(4);
//     pool.run([channel] {                       // producer, in the worker
//         try {
//             ... channel->push(std::move(batch)); // throws BatchChannelCancelled
//             channel->close();
//         } catch (...) {
//             channel->close(std::current_exception());
//         }
//     });
//     while (true) {                                 // consumer
//         auto taking = channel->take();
//         std::optional<QList<Row>> batch = co_await taking;
//         if (!batch) break; ...
//     }
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace vindrel {

// The consumer gave up; the producer should stop.
class BatchChannelCancelled : public std::runtime_error {
  public:
    BatchChannelCancelled() : std::runtime_error("the reader stopped listening") {}
};

template <class T> class BatchChannel {
  public:
    explicit BatchChannel(std::size_t capacity) : capacity_(capacity ? capacity : 1) {}
    BatchChannel(const BatchChannel&) = delete;
    BatchChannel& operator=(const BatchChannel&) = delete;

    // Producer: hands over one batch, waiting while the consumer is behind.
    void push(T batch) {
        std::shared_ptr<QPromise<std::optional<T>>> waiter;
        {
            std::unique_lock lock(mutex_);
            roomForMore_.wait(
                lock, [this] { return cancelled_ || queue_.size() < capacity_ || waiter_; });
            if (cancelled_)
                throw BatchChannelCancelled();
            if (waiter_) {
                waiter = std::move(waiter_);
            } else {
                queue_.push_back(std::move(batch));
                return;
            }
        }
        waiter->addResult(std::optional<T>(std::move(batch)));
        waiter->finish();
    }

    // Producer: like push, but a batch that `merge(queued, batch)` folds into the last one
    // still queued (it returns true) is handed over at once, without waiting for room. Small
    // batches (progress) then never hold the producer while the consumer is behind; a batch
    // merge refuses (it returns false, leaving the batch as it was) waits as with push.
    template <class Merge> void pushMerging(T batch, Merge merge) {
        {
            std::lock_guard lock(mutex_);
            if (cancelled_)
                throw BatchChannelCancelled();
            if (!queue_.empty() && merge(queue_.back(), batch))
                return;
        }
        push(std::move(batch));
    }

    // Producer: no more batches; with an error the consumer's next await rethrows it.
    void close(std::exception_ptr error = nullptr) {
        std::shared_ptr<QPromise<std::optional<T>>> waiter;
        {
            std::lock_guard lock(mutex_);
            if (closed_)
                return;
            closed_ = true;
            error_ = error;
            waiter = std::move(waiter_);
        }
        if (waiter)
            settleEnd(*waiter, error);
    }

    // True once the producer closed the channel (its batches may still be queued).
    bool isClosed() const {
        std::lock_guard lock(mutex_);
        return closed_;
    }

    bool isCancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

    // Consumer: the next batch, or none once the producer closed without error.
    QFuture<std::optional<T>> next() {
        auto promise = std::make_shared<QPromise<std::optional<T>>>();
        QFuture<std::optional<T>> future = promise->future();
        promise->start();
        std::optional<T> ready;
        std::exception_ptr error;
        bool ended = false;
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) {
                ready = std::move(queue_.front());
                queue_.pop_front();
            } else if (closed_) {
                ended = true;
                error = error_;
            } else {
                waiter_ = promise;
            }
        }
        if (ready) {
            roomForMore_.notify_all();
            promise->addResult(std::move(ready));
            promise->finish();
        } else if (ended) {
            settleEnd(*promise, error);
        } else {
            roomForMore_.notify_all();
        }
        return future;
    }

    // Consumer: the next batch, awaited and moved out of its future. Awaiting next()'s
    // future itself hands out a copy of the result, and a batch may hold tens of MB of
    // rows: a copy made on the consumer's thread (the UI thread) for every batch, beside
    // the original kept until the future goes.
    class Taking {
      public:
        explicit Taking(QFuture<std::optional<T>> future) : future_(std::move(future)) {}

        bool await_ready() const { return future_.isFinished(); }
        void await_suspend(std::coroutine_handle<> awaiting) {
            auto* watcher = new QFutureWatcher<std::optional<T>>();
            QObject::connect(watcher, &QFutureWatcherBase::finished, [watcher, awaiting] {
                watcher->deleteLater();
                awaiting.resume();
            });
            watcher->setFuture(future_);
        }
        // Rethrows the producer's failure. The future moves its result out only when
        // that cannot throw; otherwise it copies.
        std::optional<T> await_resume() {
            static_assert(std::is_nothrow_move_constructible_v<std::optional<T>>);
            return future_.takeResult();
        }

      private:
        QFuture<std::optional<T>> future_;
    };
    Taking take() { return Taking(next()); }

    // Consumer: stop listening; queued batches are dropped and the producer's next
    // push throws BatchChannelCancelled.
    void cancel() {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            queue_.clear();
            waiter_.reset();
        }
        roomForMore_.notify_all();
    }

  private:
    static void settleEnd(QPromise<std::optional<T>>& promise, std::exception_ptr error) {
        if (error)
            promise.setException(error);
        else
            promise.addResult(std::optional<T>());
        promise.finish();
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable roomForMore_;
    std::deque<T> queue_;
    std::shared_ptr<QPromise<std::optional<T>>> waiter_;
    bool closed_ = false;
    bool cancelled_ = false;
    std::exception_ptr error_;
};

} // namespace vindrel

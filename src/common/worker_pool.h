#pragma once
// A bounded pool of background workers. Jobs take plain values and return plain
// values; failures travel back through the future as the original exception.
#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <atomic>
#include <memory>
#include <type_traits>

namespace vindrel {

// Shared flag a job polls to stop early.
class CancelFlag {
  public:
    CancelFlag() : flag_(std::make_shared<std::atomic_bool>(false)) {}
    void cancel() const { flag_->store(true); }
    bool isCancelled() const { return flag_->load(); }

  private:
    std::shared_ptr<std::atomic_bool> flag_;
};

class WorkerPool {
  public:
    explicit WorkerPool(int maxThreads) { pool_.setMaxThreadCount(maxThreads); }
    ~WorkerPool() { pool_.waitForDone(); }

    // The process-wide pool for playlist, guide, stream-list and large JSON work.
    static WorkerPool& shared();

    template <class F> auto run(F job) -> QFuture<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        pool_.start([promise, job = std::move(job)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    job();
                } else {
                    promise->addResult(job());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    void waitForDone() { pool_.waitForDone(); }
    // Jobs running right now.
    int activeJobs() const { return pool_.activeThreadCount(); }

  private:
    QThreadPool pool_;
};

} // namespace vindrel

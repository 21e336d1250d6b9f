/*
 * Checks that pool jobs run off the calling thread, hand their result or exception back to whoever
 * waits, and never exceed the pool's size at once; copies of a cancel flag must share one state.
 */
#include "common/errors.h"
#include "common/wait_for.h"
#include "common/worker_pool.h"

#include <QCoroFuture>
#include <QSemaphore>
#include <QTest>
#include <QThread>

using namespace vindrel;

namespace {
// Holds the pool by reference, so the pool must outlive the task.
QCoro::Task<int> awaitWorker(WorkerPool& pool, int value) {
    const int doubled = co_await pool.run([value] { return value * 2; });
    co_return doubled;
}
} // namespace

class WorkerPoolTest : public QObject {
    Q_OBJECT
  private slots:
    void resultsAndFailuresComeBack() {
        WorkerPool pool(2);
        QThread* ui = QThread::currentThread();
        auto where = pool.run([ui] { return QThread::currentThread() != ui; });
        QVERIFY(where.result());
        QCOMPARE(waitForTask(awaitWorker(pool, 21)), 42);

        // The original failure kind reaches the awaiting coroutine.
        auto failing = pool.run([]() -> int { throw UserFacingError(QStringLiteral("mal")); });
        try {
            failing.waitForFinished();
            QFAIL("no failure");
        } catch (const UserFacingError& e) {
            QCOMPARE(e.message(), QStringLiteral("mal"));
        }
    }

    void theBoundHolds() {
        WorkerPool pool(2);
        std::atomic<int> running{0}, peak{0};
        // Jobs hold their slot until released, so every slot the pool grants is in use at once.
        QSemaphore gate;
        QList<QFuture<void>> jobs;
        for (int i = 0; i < 8; ++i)
            jobs << pool.run([&] {
                const int now = ++running;
                int seen = peak.load();
                // Raises peak to now unless another job has set it higher. A failed exchange
                // reloads seen, so the test repeats with the current value.
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                gate.acquire();
                --running;
            });
        QTRY_VERIFY(running.load() >= 2);
        // Eight permits also cover the jobs still waiting for a slot, so one release lets all of
        // them finish.
        gate.release(8);
        for (auto& j : jobs)
            j.waitForFinished();
        QVERIFY(peak.load() <= 2);
    }

    void cancelFlagIsShared() {
        CancelFlag flag;
        CancelFlag copy = flag;
        QVERIFY(!copy.isCancelled());
        // Cancelled through the original after copying, so the copy cannot merely have inherited
        // the state.
        flag.cancel();
        QVERIFY(copy.isCancelled());
    }
};

QTEST_GUILESS_MAIN(WorkerPoolTest)
#include "tst_worker_pool.moc"

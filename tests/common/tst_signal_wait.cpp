/*
 * Checks that awaitSignal, with and without a timeout, wakes its coroutine once with the first
 * emission and that no queued call is delivered after the wait has ended. The two coroutines write
 * what they got through pointers to locals of the test, while an event filter counts the
 * deliveries. Those locals and the emitter are declared outside the block that holds the task, so
 * they outlive the coroutine frame.
 */
#include "common/signal_wait.h"

#include <QCoroTask>
#include <QTest>
#include <optional>

using namespace vindrel;

namespace {

class Emitter : public QObject {
    Q_OBJECT
  signals:
    void poked(int value);
};

// Counts queued slot calls delivered in the thread while it exists.
class MetaCallCounter : public QObject {
  public:
    // Installed on the application object, the filter sees events for all receivers in the main
    // thread, so the hidden receiver of the wait need not be known.
    MetaCallCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~MetaCallCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall)
            ++count;
        // False passes the event on; true would swallow the call and the coroutine would never
        // wake.
        return false;
    }
};

QCoro::Task<void> waitOnce(Emitter* emitter, int* wakes, int* value) {
    *value = co_await awaitSignal(emitter, &Emitter::poked);
    ++*wakes;
}

QCoro::Task<void> waitTimed(Emitter* emitter, std::chrono::milliseconds timeout, bool* done,
                            std::optional<int>* value) {
    *value = co_await awaitSignal(emitter, &Emitter::poked, timeout);
    *done = true;
}

} // namespace

class SignalWaitTest : public QObject {
    Q_OBJECT
  private slots:
    void aSecondQueuedEmissionDiesWithTheWait() {
        Emitter emitter;
        int wakes = 0;
        int value = 0;
        MetaCallCounter deliveries;
        {
            auto task = waitOnce(&emitter, &wakes, &value);
            // Both deliveries are queued before the coroutine gets to run.
            emit emitter.poked(7);
            emit emitter.poked(8);
            QTRY_VERIFY(task.isReady());
        }
        // The frame is gone; the second delivery must not reach it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Two emissions were queued but one was delivered. A call with 8 that still arrived would
        // make this 2 even if wakes stayed at 1.
        QCOMPARE(deliveries.count, 1);
        QCOMPARE(wakes, 1);
        QCOMPARE(value, 7);
    }

    void aTimedWaitEndsEmptyWithoutTheSignal() {
        Emitter emitter;
        bool done = false;
        // Starts as 0 and not empty, so the check below proves that the coroutine stored an empty
        // result.
        std::optional<int> value = 0;
        {
            auto task = waitTimed(&emitter, std::chrono::milliseconds(20), &done, &value);
            QTRY_VERIFY(done);
        }
        QVERIFY(!value.has_value());
        // A late emission finds nothing listening.
        MetaCallCounter stale;
        emit emitter.poked(3);
        QCoreApplication::processEvents();
        QCOMPARE(stale.count, 0);
    }

    void aTimedWaitGivesTheFirstEmission() {
        Emitter emitter;
        bool done = false;
        std::optional<int> value;
        MetaCallCounter deliveries;
        {
            // Thirty seconds is far beyond the wait of QTRY_VERIFY, so only an emission can end
            // this one in time.
            auto task = waitTimed(&emitter, std::chrono::seconds(30), &done, &value);
            emit emitter.poked(5);
            emit emitter.poked(6);
            QTRY_VERIFY(done);
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(deliveries.count, 1);
        QCOMPARE(value, std::optional<int>(5));
    }
};

QTEST_GUILESS_MAIN(SignalWaitTest)
#include "tst_signal_wait.moc"

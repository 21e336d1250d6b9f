// The hand-over of batches from a background job to a coroutine: taken batches arrive
// whole, in order, without being copied on the consumer's thread, and the producer's
// failure reaches the consumer.
#include "common/batch_channel.h"
#include "common/errors.h"
#include "common/wait_for.h"

#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

using namespace vindrel;

namespace {

// A batch that counts its copies (a real one holds megabytes of rows).
struct Counted {
    static inline std::atomic<int> copies{0};
    int value = 0;
    std::vector<int> payload;

    Counted() = default;
    explicit Counted(int v) : value(v), payload(1000, v) {}
    Counted(const Counted& other) : value(other.value), payload(other.payload) { ++copies; }
    Counted& operator=(const Counted& other) {
        value = other.value;
        payload = other.payload;
        ++copies;
        return *this;
    }
    Counted(Counted&&) noexcept = default;
    Counted& operator=(Counted&&) noexcept = default;
};

using Channel = BatchChannel<Counted>;

// Everything the channel hands out until it ends, as the import's consumer reads it.
QCoro::Task<std::vector<Counted>> takeAll(std::shared_ptr<Channel> channel) {
    std::vector<Counted> taken;
    while (true) {
        Channel::Taking taking = channel->take();
        std::optional<Counted> batch = co_await taking;
        if (!batch)
            break;
        taken.push_back(std::move(*batch));
    }
    co_return taken;
}

// Takes batches until the channel ends, noting the last value taken.
QCoro::Task<void> takeNoting(std::shared_ptr<Channel> channel, int& seen) {
    while (true) {
        Channel::Taking taking = channel->take();
        std::optional<Counted> batch = co_await taking;
        if (!batch)
            co_return;
        seen = batch->value;
    }
}

} // namespace

class BatchChannelTest : public QObject {
    Q_OBJECT
  private slots:
    // With room for one batch the consumer waits for most of them and takes the others
    // from the queue: both ways hand the batch over without a copy.
    void takenBatchesAreMovedInOrder() {
        Counted::copies = 0;
        auto channel = std::make_shared<Channel>(1);
        constexpr int kBatches = 200;
        std::thread producer([channel] {
            for (int i = 0; i < kBatches; ++i)
                channel->push(Counted(i));
            channel->close();
        });
        std::shared_ptr<Channel> reading = channel;
        const std::vector<Counted> taken = waitForTask(takeAll(reading));
        producer.join();
        QCOMPARE(int(taken.size()), kBatches);
        for (int i = 0; i < kBatches; ++i) {
            QCOMPARE(taken[std::size_t(i)].value, i);
            QCOMPARE(taken[std::size_t(i)].payload.size(), std::size_t(1000));
            QCOMPARE(taken[std::size_t(i)].payload.front(), i);
        }
        QCOMPARE(Counted::copies.load(), 0);
    }

    // A batch already queued when the consumer asks is taken at once, also uncopied.
    void aQueuedBatchIsTakenWithoutWaiting() {
        Counted::copies = 0;
        auto channel = std::make_shared<Channel>(2);
        channel->push(Counted(7));
        channel->push(Counted(8));
        channel->close();
        std::shared_ptr<Channel> reading = channel;
        const std::vector<Counted> taken = waitForTask(takeAll(reading));
        QCOMPARE(int(taken.size()), 2);
        QCOMPARE(taken[0].value, 7);
        QCOMPARE(taken[1].value, 8);
        QCOMPARE(Counted::copies.load(), 0);
    }

    // The failure the producer closed with comes out of the await, after the batches
    // pushed before it.
    void theProducersFailureReachesTheConsumer() {
        auto channel = std::make_shared<Channel>(1);
        std::thread producer([channel] {
            channel->push(Counted(1));
            channel->close(std::make_exception_ptr(UserFacingError(QStringLiteral("mal"))));
        });
        std::shared_ptr<Channel> reading = channel;
        int before = 0;
        QString failure;
        try {
            waitForTask(takeNoting(reading, before));
        } catch (const UserFacingError& e) {
            failure = e.message();
        }
        producer.join();
        QCOMPARE(before, 1);
        QCOMPARE(failure, QStringLiteral("mal"));
    }
};

QTEST_GUILESS_MAIN(BatchChannelTest)
#include "tst_batch_channel.moc"

#include "catalog/http/reply_pump.h"

#include <QMetaObject>

namespace vindrel::catalog::detail {

namespace {

// A plain object per thread that receives the queued resumptions. It lives as long as its
// thread, so a coroutine resumed from its event may destroy anything else (pumps, the
// client); it goes with its thread, since pool threads end when idle and new ones start.
QObject* waker() {
    thread_local std::unique_ptr<QObject> object;
    if (!object)
        object = std::make_unique<QObject>();
    return object.get();
}

} // namespace

ReplyPump::ReplyPump(std::shared_ptr<HttpCore> core, TransferOptions options)
    : core_(std::move(core)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        timedOut_ = true;
        notify();
    });
    // Called on the transfer thread; the event is dropped if this pump is gone by then, and
    // the transfer thread has ended before the pump goes (see ~ReplyPump).
    transfer_ = std::make_unique<CurlTransfer>(std::move(options), [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                transfer_->takeNotice();
                notify();
            },
            Qt::QueuedConnection);
    });
    // Once the transfer exists: close() reaches it through this set.
    core_->pumps.insert(this);
}

ReplyPump::~ReplyPump() {
    core_->pumps.erase(this);
    // Stops the transfer and waits for its thread, so no notice comes after this.
    transfer_.reset();
}

void ReplyPump::arm(std::chrono::milliseconds limit) {
    timedOut_ = false;
    timer_.start(std::max(std::chrono::milliseconds(0), limit));
}

void ReplyPump::notify() {
    news_ = true;
    if (waiter_) {
        std::coroutine_handle<> h = std::exchange(waiter_, {});
        QMetaObject::invokeMethod(
            waker(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
}

} // namespace vindrel::catalog::detail

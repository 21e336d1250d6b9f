#pragma once
// The shared state of one ProviderHttpClient, and the pump that turns what happens on one
// transfer into wake-ups of the one coroutine waiting on it. Internal to the client.
#include "catalog/http/curl_transfer.h"
#include "catalog/http/provider_http.h"

#include <QObject>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <optional>
#include <set>

namespace vindrel::catalog::detail {

struct HttpCore {
    bool closed = false;
    // Certificates that requests trust instead of the system's, PEM.
    QByteArray caCertificates;
    BodyPace pace = defaultBodyPace();
    std::set<ReplyPump*> pumps;
};

// Owns one transfer. Wake-ups are queued (never resumed inside the transfer's notice), so
// the resumed code may delete the pump or the whole client.
class ReplyPump : public QObject {
  public:
    ReplyPump(std::shared_ptr<HttpCore> core, TransferOptions options);
    ~ReplyPump() override;

    CurlTransfer& transfer() { return *transfer_; }
    bool finished() const { return transfer_->finished(); }
    bool hasHead() const { return transfer_->hasHead(); }
    bool timedOut() const { return timedOut_; }
    bool closedByClient() const { return closedByClient_; }

    void arm(std::chrono::milliseconds limit);
    void disarm() { timer_.stop(); }
    bool armed() const { return timer_.isActive(); }

    // Ends the transfer; a coroutine waiting on it wakes to see that.
    void abort() {
        transfer_->cancel();
        notify();
    }
    void closeByClient() {
        closedByClient_ = true;
        abort();
    }

    struct Wait {
        ReplyPump* pump;
        bool await_ready() const noexcept { return pump->news_; }
        void await_suspend(std::coroutine_handle<> h) noexcept { pump->waiter_ = h; }
        void await_resume() const noexcept { pump->news_ = false; }
    };
    // Suspends until something happened on the transfer (or the timer ran out).
    Wait wait() { return Wait{this}; }

  private:
    void notify();

    std::shared_ptr<HttpCore> core_;
    QTimer timer_;
    std::coroutine_handle<> waiter_;
    bool news_ = false;
    bool timedOut_ = false;
    bool closedByClient_ = false;
    // Last: the transfer thread, which posts to this object, ends before the rest goes.
    std::unique_ptr<CurlTransfer> transfer_;
};

} // namespace vindrel::catalog::detail

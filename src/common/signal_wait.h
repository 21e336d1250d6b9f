#pragma once
// Waits for one emission of a signal from a coroutine, like qCoro(obj, &Class::signal).
// qCoro's queued slot targets the sender, so an emission still queued when its
// wait has ended is delivered to an awaiter that is already gone. Here the slot
// targets a context object owned by the wait: its pending deliveries die with it.
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vindrel {

namespace detail {

// One argument comes back as itself, none or several as a tuple (as with qCoro).
template <class> struct SignalArgs;
template <class R, class C, class... A> struct SignalArgs<R (C::*)(A...)> {
    using type = std::tuple<std::remove_cvref_t<A>...>;
};
template <class R, class C, class A> struct SignalArgs<R (C::*)(A)> {
    using type = std::remove_cvref_t<A>;
};

template <class T, class Signal, bool Timed> class SignalWait {
  public:
    using Value = typename SignalArgs<Signal>::type;

    SignalWait(T* sender, Signal signal, std::chrono::milliseconds timeout)
        : sender_(sender), signal_(signal), timeout_(timeout) {}
    // The compiler may move the awaitable into the frame; that happens before
    // await_suspend, while nothing refers to it yet.
    SignalWait(SignalWait&&) noexcept = default;
    SignalWait& operator=(SignalWait&&) = delete;

    bool await_ready() const noexcept {
        // A timed wait on a sender already gone ends at once, empty.
        return Timed && sender_.isNull();
    }

    void await_suspend(std::coroutine_handle<> waiting) {
        waiting_ = waiting;
        context_ = std::make_unique<QObject>();
        // Without a sender an untimed wait never resumes, as with qCoro.
        if (sender_) {
            connection_ = QObject::connect(
                sender_.data(), signal_, context_.get(),
                [this](auto&&... args) {
                    // Only the first emission counts; later ones may already be queued.
                    if (!waiting_)
                        return;
                    QObject::disconnect(connection_);
                    result_.emplace(std::forward<decltype(args)>(args)...);
                    // Resuming may end the wait and delete the context: nothing after this.
                    std::exchange(waiting_, {}).resume();
                },
                Qt::QueuedConnection);
        }
        if constexpr (Timed) {
            if (timeout_.count() >= 0) {
                QTimer::singleShot(timeout_, context_.get(), [this] {
                    if (!waiting_)
                        return;
                    QObject::disconnect(connection_);
                    std::exchange(waiting_, {}).resume();
                });
            }
        }
    }

    auto await_resume() {
        if constexpr (Timed)
            return std::move(result_);
        else
            return std::move(*result_);
    }

  private:
    QPointer<T> sender_;
    Signal signal_;
    std::chrono::milliseconds timeout_;
    std::coroutine_handle<> waiting_;
    QMetaObject::Connection connection_;
    std::optional<Value> result_;
    // Last, so it goes first: its queued deliveries and its timer go with it.
    std::unique_ptr<QObject> context_;
};

} // namespace detail

// co_await awaitSignal(obj, &Class::signal) gives the signal's arguments.
template <class T, class Signal> auto awaitSignal(T* sender, Signal signal) {
    return detail::SignalWait<T, Signal, false>(sender, signal, std::chrono::milliseconds(-1));
}

// As above, or an empty optional when the signal does not come within the timeout.
template <class T, class Signal>
auto awaitSignal(T* sender, Signal signal, std::chrono::milliseconds timeout) {
    return detail::SignalWait<T, Signal, true>(sender, signal, timeout);
}

} // namespace vindrel

#pragma once
// Runs a coroutine to completion on the calling thread with a local event loop.
// Unlike QCoro::waitFor in QCoro 0.8, a failure of the task is rethrown here
// instead of leaving the loop running forever. Used by background workers
// (which have no event loop of their own) and by tests.
#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>

namespace vindrel {

namespace detail {
template <class T> struct WaitState {
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};
template <> struct WaitState<void> {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
};

template <class T> QCoro::Task<void> driveTask(QCoro::Task<T> task, WaitState<T>* state) {
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    state->loop.quit();
}
} // namespace detail

template <class T> T waitForTask(QCoro::Task<T> task) {
    detail::WaitState<T> state;
    auto driver = detail::driveTask<T>(std::move(task), &state);
    if (!state.done)
        state.loop.exec();
    if (state.error)
        std::rethrow_exception(state.error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state.value);
}

} // namespace vindrel

#pragma once
// Runs a coroutine to its end in a nested event loop of the calling thread and hands back its
// result or rethrows its failure.
//
// QCoro::waitFor (0.8) never returns when the awaited task throws; use this instead wherever
// the task may fail: in tests, and in background workers, which have no event loop of their
// own (a pool thread runs the coroutine here and the loop lives only for that wait).
#include <QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>
#include <type_traits>

namespace vindrel {

namespace detail {

template <class T>
QCoro::Task<void> runToEnd(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error,
                           bool& done, QEventLoop& loop) {
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> runToEnd(QCoro::Task<void> task, std::exception_ptr& error, bool& done,
                                  QEventLoop& loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

} // namespace detail

template <class T> T waitForTask(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto runner = detail::runToEnd(std::move(task), error, done, loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result;
        auto runner = detail::runToEnd(std::move(task), result, error, done, loop);
        if (!done)
            loop.exec();
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace vindrel

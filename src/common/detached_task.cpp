#include "common/detached_task.h"

#include "common/error_text.h"
#include "common/errors.h"

#include <atomic>
#include <exception>

namespace vindrel {

namespace {

// Built outside the coroutine below: GCC 12 cannot compile a QStringLiteral in one.
const QString kNotAStdException = QStringLiteral("unknown");

std::atomic<int> running{0};

// Counts one task for as long as its frame lives.
struct RunningTask {
    RunningTask() { ++running; }
    ~RunningTask() { --running; }
    RunningTask(const RunningTask&) = delete;
    RunningTask& operator=(const RunningTask&) = delete;
};

QCoro::Task<void> guarded(QCoro::Task<void> task, const QLoggingCategory& category, QString what,
                          ShowErrorText showError) {
    const RunningTask counted;
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const QString text = describeError(failure);
    const QString detail = failureTypeName(failure, kNotAStdException);
    // The user text, not the exception's message: messages of lower layers may
    // quote a provider URL.
    qCWarning(category).noquote() << what << "failed:" << text << "(" << detail << ")";
    if (showError)
        showError(text);
}

QCoro::Task<void> fromFlow(std::function<QCoro::Task<void>()> flow) {
    co_await flow();
}

} // namespace

void startDetached(QCoro::Task<void> task, const QLoggingCategory& category, QString what,
                   ShowErrorText showError) {
    // The outer task is itself not awaited; it cannot throw, since guarded()
    // catches everything and the logging and callback do not throw.
    [[maybe_unused]] auto running =
        guarded(std::move(task), category, std::move(what), std::move(showError));
}

void startDetached(std::function<QCoro::Task<void>()> flow, const QLoggingCategory& category,
                   QString what, ShowErrorText showError) {
    startDetached(fromFlow(std::move(flow)), category, std::move(what), std::move(showError));
}

int runningDetachedTasks() {
    return running.load();
}

} // namespace vindrel

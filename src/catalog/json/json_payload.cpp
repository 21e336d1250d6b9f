/*
 * Runs a trivial job on the shared worker pool once per thread and reports whether it succeeded,
 * which decides whether decodeJsonPayload hands work over. A failure whose text says that workers
 * are unsupported gives false; other exceptions reach the caller.
 */
#include "catalog/json/json_payload.h"

#include <optional>

namespace vindrel::catalog {

namespace detail {

bool onApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Failures that mean "no workers here" rather than a broken probe.
static bool saysUnsupported(const std::exception& e) {
    const QString text = QString::fromUtf8(e.what()).toLower();
    return text.contains(QLatin1String("not supported")) ||
           text.contains(QLatin1String("unsupported")) || text.contains(QLatin1String("disabled"));
}

} // namespace detail

QCoro::Task<bool> probeBackgroundWorkers() {
    thread_local std::optional<QFuture<bool>> memo;
    if (!memo)
        memo = WorkerPool::shared().run([] { return true; });
    // The copy lives in the coroutine frame, so the awaited future does not depend on the
    // thread_local after suspension.
    const QFuture<bool> probe = *memo;
    std::exception_ptr failure;
    try {
        co_return co_await probe;
    } catch (const std::exception& e) {
        if (detail::saysUnsupported(e))
            co_return false;
        failure = std::current_exception();
    }
    std::rethrow_exception(failure);
}

} // namespace vindrel::catalog

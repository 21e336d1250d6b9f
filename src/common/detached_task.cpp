#include "common/detached_task.h"

#include "common/errors.h"

#include <exception>
#include <typeinfo>

namespace vindrel {

namespace {

QCoro::Task<void> guarded(QCoro::Task<void> task, const QLoggingCategory& category, QString what,
                          ShowErrorText showError) {
    std::exception_ptr failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    const QString text = describeError(failure);
    QString detail;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        detail = QString::fromUtf8(typeid(error).name());
    } catch (...) {
        detail = QStringLiteral("unknown");
    }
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

} // namespace vindrel

#pragma once
// Starting a coroutine that nobody awaits. QCoro keeps the exception of such a
// task inside it and drops it unseen, so every fire-and-forget start goes
// through here: the failure is caught, logged as one warning line and, when a
// screen started the task, shown to the user.
#include <QCoroTask>
#include <QLoggingCategory>
#include <QString>
#include <functional>

namespace vindrel {

// Receives the user text of a failure (describeError of it).
using ShowErrorText = std::function<void(const QString& text)>;

// Runs `task` to its end without an awaiting caller. `what` names the flow in
// the log line ("home: open section"); it must hold no URL or credential.
// `showError`, when given, receives describeError(failure).
void startDetached(QCoro::Task<void> task, const QLoggingCategory& category, QString what,
                   ShowErrorText showError = {});

// As above, for a flow built by a callable (its captures live as long as the task).
void startDetached(std::function<QCoro::Task<void>()> flow, const QLoggingCategory& category,
                   QString what, ShowErrorText showError = {});

// How many detached tasks have started and not yet ended, in the whole process:
// a test lets those its case started end before the case is over.
int runningDetachedTasks();

} // namespace vindrel

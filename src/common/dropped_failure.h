#pragma once
// A failure dropped on purpose (an optional step, a refresh, a clean-up) leaves
// one warning line: what was given up and the user text of the failure, never
// its message, since messages of lower layers may quote a provider URL.
#include <QLoggingCategory>
#include <exception>

namespace vindrel {

// Call inside the catch block, or pass the failure.
void logDroppedFailure(const QLoggingCategory& category, const char* what,
                       std::exception_ptr failure = std::current_exception());

} // namespace vindrel

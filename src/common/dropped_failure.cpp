/*
 * Writes one warning line for a failure the caller survives: a null failure gets the type
 * "unknown", a thrown non-exception "not a std::exception", and describeError words both
 * generically.
 */
#include "common/dropped_failure.h"

#include "common/error_text.h"
#include "common/errors.h"

namespace vindrel {

void logDroppedFailure(const QLoggingCategory& category, const char* what,
                       std::exception_ptr failure) {
    const QString kind = failure ? failureTypeName(failure, QStringLiteral("not a std::exception"))
                                 : QStringLiteral("unknown");
    qCWarning(category).noquote() << what << "failed; carrying on:" << describeError(failure) << "("
                                  << kind << ")";
}

} // namespace vindrel

#include "common/dropped_failure.h"

#include "common/errors.h"

#include <typeinfo>

namespace vindrel {

void logDroppedFailure(const QLoggingCategory& category, const char* what,
                       std::exception_ptr failure) {
    QString kind = QStringLiteral("unknown");
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        kind = QString::fromUtf8(typeid(error).name());
    } catch (...) {
        kind = QStringLiteral("not a std::exception");
    }
    qCWarning(category).noquote() << what << "failed; carrying on:" << describeError(failure) << "("
                                  << kind << ")";
}

} // namespace vindrel

/*
 * Picks the user's text for a failure by its dynamic type, in falling order: its own message, the
 * time-out text, the caller's fallback, the generic text. The exception_ptr form unwraps the
 * failure and delegates to the reference form.
 */
#include "common/errors.h"

#include "common/read_failure.h"
#include "common/text.h"
#include "common/translation.h"

namespace vindrel {

QString describeError(const std::exception& error, const std::optional<QString>& fallback) {
    if (auto* ready = dynamic_cast<const ReadyToShowError*>(&error)) {
        // A blank message counts as none and falls through to the texts below.
        if (!trimText(ready->message()).isEmpty())
            return translate(ready->message());
    }
    // Ranks above the fallback, so a time-out is still reported as one.
    if (dynamic_cast<const TimeoutError*>(&error))
        return translate(QStringLiteral("No ha respondido a tiempo. Inténtalo de nuevo."));
    if (fallback)
        return *fallback;
    return translate(QStringLiteral("No se pudo completar la operación. Inténtalo de nuevo."));
}

QString describeError(std::exception_ptr error, const std::optional<QString>& fallback) {
    // No failure, or not a std::exception: described as a failure without a text of its own.
    return readFailure(
        error, [&fallback](const std::exception& e) { return describeError(e, fallback); },
        describeError(std::exception(), fallback));
}

QString describeProviderPrepareError(std::exception_ptr error) {
    return describeError(error, translate(QStringLiteral("No se pudo preparar el proveedor.")));
}

} // namespace vindrel

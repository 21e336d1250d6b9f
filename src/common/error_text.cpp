/*
 * Derives two texts from a held failure: a readable type name for logs, and describeError's
 * wording without exception labels for the message bar.
 */
#include "common/error_text.h"

#include "common/errors.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>
#if defined(__GNUC__)
#include <cxxabi.h>
#endif

namespace vindrel {

QString failureTypeName(const std::exception_ptr& failure, const QString& otherwise) {
    return readFailure(
        failure,
        [](const std::exception& error) {
            const char* name = typeid(error).name();
#if defined(__GNUC__)
            // The compiler's own form ("N7vindrel11FormatErrorE") says little in a log.
            int status = 0;
            // __cxa_demangle allocates with malloc, hence std::free as the deleter; if it fails,
            // the raw name is returned.
            const std::unique_ptr<char, decltype(&std::free)> readable(
                abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
            if (status == 0 && readable)
                return QString::fromUtf8(readable.get());
#endif
            return QString::fromUtf8(name);
        },
        otherwise);
}

QString errorBarText(const std::exception_ptr& failure) {
    QString text = describeError(failure);
    // The longer label must go first: removing "Exception: " first would turn "FormatException: x"
    // into "Formatx".
    for (const QString& label :
         {QStringLiteral("FormatException: "), QStringLiteral("Exception: ")}) {
        const qsizetype at = text.indexOf(label);
        if (at >= 0)
            text.remove(at, label.size());
    }
    return text;
}

} // namespace vindrel

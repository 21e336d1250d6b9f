#include "common/error_text.h"

#include "common/errors.h"

#include <typeinfo>

namespace vindrel {

QString failureTypeName(const std::exception_ptr& failure, const QString& otherwise) {
    return readFailure(
        failure,
        [](const std::exception& error) { return QString::fromUtf8(typeid(error).name()); },
        otherwise);
}

QString errorBarText(const std::exception_ptr& failure) {
    QString text = describeError(failure);
    for (const QString& label :
         {QStringLiteral("FormatException: "), QStringLiteral("Exception: ")}) {
        const qsizetype at = text.indexOf(label);
        if (at >= 0)
            text.remove(at, label.size());
    }
    return text;
}

} // namespace vindrel

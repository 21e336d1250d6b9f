#pragma once
// The texts made from a failure, in one place: the user's text (describeError,
// errors.h), the message bar's and the failure's type for a log line; the
// player reads the engine's own message through readFailure too.
#include "common/read_failure.h"

#include <QString>
#include <exception>

namespace vindrel {

// The failure's type by its C++ name (vindrel::FormatError), for a log line.
QString failureTypeName(const std::exception_ptr& failure, const QString& otherwise);

// The message bar's text of a failure: its user text (never a raw database
// or parser message, never an address), without a leading exception label.
QString errorBarText(const std::exception_ptr& failure);

} // namespace vindrel

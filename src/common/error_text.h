#pragma once
// The texts made from a failure, in one place: the user's text (describeError,
// errors.h), the message bar's and the failure's type for a log line; the
// player reads the engine's own message through readFailure too.
#include <QString>
#include <exception>

namespace vindrel {

// read(the failure as a std::exception); `otherwise` when there is no failure
// or what was thrown is not a std::exception.
template <class Result, class Read>
Result readFailure(const std::exception_ptr& failure, Read&& read, Result otherwise) {
    if (!failure)
        return otherwise;
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return read(error);
    } catch (...) {
        // Something else was thrown: it carries nothing to read.
        return otherwise;
    }
}

// The failure's type by its C++ name (vindrel::FormatError), for a log line.
QString failureTypeName(const std::exception_ptr& failure, const QString& otherwise);

// The message bar's text of a failure: its user text (never a raw database
// or parser message, never an address), without a leading exception label.
QString errorBarText(const std::exception_ptr& failure);

} // namespace vindrel

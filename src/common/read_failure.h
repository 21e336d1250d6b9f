#pragma once
// Reading a failure held as an exception_ptr: what the user's text (errors.h) and the
// texts made from a failure (error_text.h) both start from.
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

} // namespace vindrel

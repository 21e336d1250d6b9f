#pragma once
// Every QCoro::Task is [[nodiscard]]: a task that is neither awaited, kept nor
// handed to startDetached would run unseen and drop its failure. QCoro 0.8's
// Task carries no such attribute; a declaration with it, read before QCoro's
// own definition, marks the class. The build reads this file before every
// source file (-include) and makes the warning an error (-Werror=unused-result).
// This declaration carries no default argument: QCoro's own gives Task = void.

namespace QCoro {
template <typename T> class [[nodiscard]] Task;
} // namespace QCoro

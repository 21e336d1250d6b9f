#pragma once
// The time limits of a send; tests shorten them.
#include <chrono>

namespace vindrel::cast {

struct CastTimings {
    std::chrono::milliseconds connectTimeout{15000};
    std::chrono::milliseconds connectPoll{150};
    std::chrono::milliseconds loadConfirmTimeout{15000};
};

} // namespace vindrel::cast

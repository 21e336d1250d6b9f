// Allocator settings of our programs, applied while the program starts (linked in as an
// object, so nothing needs to call it).
#include <mimalloc.h>

namespace {

// Memory freed in bulk (a decoded provider list, an import's batches) is kept for ten
// seconds before it goes back to the system: the next list of the same size reuses it
// instead of faulting every page in again.
constexpr long kDecommitDelayMs = 10000;

[[maybe_unused]] const bool kApplied = [] {
    mi_option_set(mi_option_decommit_delay, kDecommitDelayMs);
    return true;
}();

} // namespace

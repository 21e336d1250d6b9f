#pragma once
// The first range of an HTTP "range" header, as the media server honours it.
#include <cstdint>
#include <optional>
#include <string>

namespace vindrel::cast {

struct ByteRange {
    int64_t start = 0;
    std::optional<int64_t> end; // inclusive

    bool operator==(const ByteRange&) const = default;
};

// None when the request is to be answered as if it had no range. A suffix
// range is honoured only once the file is complete (its length is known).
std::optional<ByteRange> parseByteRange(const std::optional<std::string>& header, bool finished,
                                        int64_t length);

} // namespace vindrel::cast

/*
 * Reads the first range of a "bytes=" header into a start and an inclusive end, or gives none.
 * parseByteRange cuts the text at the first comma and then at the first dash, and passes both
 * sides through trimmed and integer. Text before the dash makes a plain range; without it the
 * number after the dash counts back from the end of the file.
 */
#include "cast/byte_range.h"

#include <algorithm>
#include <charconv>

namespace vindrel::cast {

namespace {

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The whole text must be digits with an optional minus; trailing characters or a value beyond 64
// bits give none.
std::optional<int64_t> integer(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ByteRange> parseByteRange(const std::optional<std::string>& header, bool finished,
                                        int64_t length) {
    constexpr std::string_view prefix = "bytes=";
    if (!header || header->compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    std::string_view rest = std::string_view(*header).substr(prefix.size());
    const std::string spec = trimmed(rest.substr(0, rest.find(',')));
    const auto dash = spec.find('-');
    if (dash == std::string::npos)
        return std::nullopt;
    const std::string first = trimmed(std::string_view(spec).substr(0, dash));
    const std::string last = trimmed(std::string_view(spec).substr(dash + 1));
    if (!first.empty()) {
        const auto start = integer(first);
        // An end that is empty or not a number leaves the range open: "bytes=100-" gives start 100
        // and no end.
        const auto end = integer(last);
        if (!start || *start < 0 || (end && *end < *start))
            return std::nullopt;
        return ByteRange{*start, end};
    }
    const auto suffix = integer(last);
    if (!finished || !suffix || *suffix <= 0)
        return std::nullopt;
    // With a length of 1000, "bytes=-200" gives 800 to 999; "bytes=-5000" is held at 0 and gives 0
    // to 999.
    return ByteRange{std::max<int64_t>(length - *suffix, 0), length - 1};
}

} // namespace vindrel::cast

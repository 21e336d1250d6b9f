#pragma once
// Where a request read off a LAN socket ends, read as HTTP/1.1 frames it. The
// guarded server hands a request to its parser only once it is whole, so the two
// must agree on the framing; what they could read apart is refused.
#include <cstddef>
#include <string>

namespace vindrel::lan {

// How a request's body is framed. What the guard and the parser could read apart
// (two lengths, two codings, both, a folded or malformed line) is refused.
struct HeadFacts {
    bool refused = false;
    bool hasLength = false;
    unsigned long long length = 0;
    bool chunked = false;
    // The "Expect" line, [start, end) with its CRLF, or npos.
    std::size_t expectStart = std::string::npos;
    std::size_t expectEnd = std::string::npos;
};

// The facts of the head that ends at headEnd (the blank line's first byte).
HeadFacts readHead(const std::string& buffer, std::size_t headEnd);

enum class Body { Waiting, Whole, TooLarge, Refused };

// Reads a chunked body from pos by its chunk sizes: whole once the last chunk and
// the trailer section's blank line are there; too large once its data would pass
// maxData (handed over to be refused, nothing more waited for).
Body chunkedBody(const std::string& buffer, std::size_t pos, std::size_t maxData);

} // namespace vindrel::lan

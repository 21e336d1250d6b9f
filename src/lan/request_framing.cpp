/*
 * Finds how a request's body is framed and whether a chunked one has arrived in full. readHead
 * checks the line ends of the whole head, then walks its fields and gathers the length, the coding
 * and the place of an Expect line. chunkedBody follows the chunk sizes through the same buffer and
 * ends with the trailer fields, which go through the same splitField as the head's. Nothing is
 * kept between calls, so a caller with more bytes asks again from the same position.
 */
#include "lan/request_framing.h"

#include <algorithm>
#include <cstring>

namespace vindrel::lan {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Signs, blanks, lists such as "5, 5" and an empty value all fail here.
bool isDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// One "name: value" line of a head or a trailer section; false when it is malformed.
bool splitField(const std::string& buffer, std::size_t start, std::size_t end, std::string& name,
                std::string& value) {
    // The search may run past this line, hence the check against end; a colon in first place would
    // mean an empty name.
    const std::size_t colon = buffer.find(':', start);
    if (colon == std::string::npos || colon >= end || colon == start)
        return false;
    for (std::size_t i = start; i < colon; ++i)
        if (!isTokenChar(buffer[i]))
            return false; // a blank before the colon included
    name.assign(buffer, start, colon - start);
    // Field names ignore case, so callers compare against lower-case text.
    std::transform(name.begin(), name.end(), name.begin(), lower);
    value = trimmed(buffer.substr(colon + 1, end - colon - 1));
    // Bytes from 0x80 up are let through, which is why a negative char is not taken for a control
    // character.
    for (char c : value)
        if ((c >= 0 && c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    return true;
}

} // namespace

// The buffer must hold at least headEnd + 2 bytes. Once refused is set by an early return, the
// other facts may be incomplete.
HeadFacts readHead(const std::string& buffer, std::size_t headEnd) {
    HeadFacts facts;
    // A CR or LF alone, or a NUL, is read one way here and may be read another there.
    for (std::size_t i = 0; i < headEnd + 2; ++i) {
        const char c = buffer[i];
        if (c == '\0' || (c == '\r' && buffer[i + 1] != '\n') ||
            (c == '\n' && (i == 0 || buffer[i - 1] != '\r'))) {
            facts.refused = true;
            return facts;
        }
    }
    int lengths = 0;
    int codings = 0;
    // The first CRLF ends the request line, so the fields begin after it.
    std::size_t line = buffer.find("\r\n");
    while (line != std::string::npos && line + 2 < headEnd + 2) {
        const std::size_t start = line + 2;
        const std::size_t end = buffer.find("\r\n", start);
        if (start >= headEnd + 2 || end == start)
            break;
        std::string name;
        std::string value;
        // A line folded onto the one before (obsolete) starts with a blank.
        if (buffer[start] == ' ' || buffer[start] == '\t' ||
            !splitField(buffer, start, end, name, value)) {
            facts.refused = true;
            return facts;
        }
        if (name == "content-length") {
            ++lengths;
            facts.hasLength = true;
            // Eighteen digits always fit in 64 bits, so stoull below cannot overflow and throw.
            if (!isDigits(value) || value.size() > 18) {
                facts.refused = true;
                return facts;
            }
            facts.length = std::stoull(value);
        } else if (name == "transfer-encoding") {
            ++codings;
            std::transform(value.begin(), value.end(), value.begin(), lower);
            // Chunked is the only coding served, applied once.
            facts.chunked = value == "chunked";
            if (!facts.chunked) {
                facts.refused = true;
                return facts;
            }
        } else if (name == "expect") {
            facts.expectStart = start;
            // Includes the CRLF, so cutting out the range removes the whole line.
            facts.expectEnd = end + 2;
        }
        line = end;
    }
    // Two lengths are refused even when they are equal.
    if (lengths > 1 || codings > 1 || (lengths && codings))
        facts.refused = true;
    return facts;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

// For "5\r\nhello\r\n0\r\n\r\n" from pos 0: the size line ends at 1, the data starts at 3 and its
// CRLF at 8, the last chunk is read at 10, and the blank line at 13 makes the body Whole.
Body chunkedBody(const std::string& buffer, std::size_t pos, std::size_t maxData) {
    std::size_t data = 0;
    for (;;) {
        const std::size_t eol = buffer.find("\r\n", pos);
        if (eol == std::string::npos)
            return Body::Waiting;
        unsigned long long size = 0;
        std::size_t i = pos;
        for (; i < eol && hexValue(buffer[i]) >= 0; ++i) {
            // At most 15 hex digits keep the size below 2^60, so neither it nor the sums with pos
            // below can wrap.
            if (i - pos >= 15)
                return Body::Refused;
            size = size * 16 + unsigned(hexValue(buffer[i]));
        }
        if (i == pos)
            return Body::Refused;
        // Extensions are allowed after ";" and ignored; nothing else is.
        while (i < eol && (buffer[i] == ' ' || buffer[i] == '\t'))
            ++i;
        if (i < eol && buffer[i] != ';')
            return Body::Refused;
        for (; i < eol; ++i)
            if ((buffer[i] >= 0 && buffer[i] < 0x20 && buffer[i] != '\t') || buffer[i] == 0x7f)
                return Body::Refused;
        pos = eol + 2;
        if (size == 0)
            break;
        // data never exceeds maxData, so the subtraction cannot wrap. With maxData 16384 and 16000
        // bytes counted, a chunk of "200" (512) is above the 384 left and is TooLarge before its
        // data arrives.
        if (size > maxData - data)
            return Body::TooLarge;
        // The chunk's closing CRLF must be there as well before it can be checked.
        if (buffer.size() < pos + size + 2)
            return Body::Waiting;
        if (buffer.compare(pos + size, 2, "\r\n") != 0)
            return Body::Refused;
        data += size;
        pos += size + 2;
    }
    // Trailer fields are checked for form and then dropped.
    for (;;) {
        const std::size_t eol = buffer.find("\r\n", pos);
        if (eol == std::string::npos)
            return Body::Waiting;
        if (eol == pos)
            return Body::Whole;
        std::string name;
        std::string value;
        if (!splitField(buffer, pos, eol, name, value))
            return Body::Refused;
        pos = eol + 2;
    }
}

} // namespace vindrel::lan

// The binary method codec: whatever decodes must encode to bytes that decode to the same.
#include "common/errors.h"
#include "platform/codec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vindrel::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray message(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QByteArray once = encodeValue(decodeValue(message));
        if (encodeValue(decodeValue(once)) != once)
            std::abort();
    } catch (const vindrel::FormatError&) {
        // Malformed input.
    }
    try {
        (void)decodeMethodCall(message);
    } catch (const vindrel::FormatError&) {
    }
    return 0;
}

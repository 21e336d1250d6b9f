// The playlist parser, fed in two pieces split where the first byte says.
#include "catalog/m3u/m3u_parser.h"
#include "common/errors.h"

#include <cstddef>
#include <cstdint>

using namespace vindrel::catalog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = size > 0 ? qsizetype(data[0]) % (body.size() + 1) : 0;
    qsizetype entries = 0;
    M3uPlaylistParser parser(
        [&entries](M3uEntry&& entry) {
            entries += !entry.id.isEmpty();
            (void)catalogItemFromM3u(entry);
        },
        [](const std::optional<QString>&) {});
    try {
        parser.feed(body.first(split));
        parser.feed(body.sliced(split));
        parser.finish();
    } catch (const vindrel::UserFacingError&) {
        // Nothing playable.
    }
    return 0;
}

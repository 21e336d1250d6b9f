// The guide reader with gzip detection, fed in two pieces split where the first byte says.
#include "catalog/xmltv/xmltv_parser.h"
#include "common/errors.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

using namespace vindrel::catalog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = size > 0 ? qsizetype(data[0]) % (body.size() + 1) : 0;
    qsizetype programmes = 0;
    XmltvBodyParser parser([&programmes](EpgProgram&& p) { programmes += !p.title.isEmpty(); });
    try {
        parser.feed(body.first(split));
        parser.feed(body.sliced(split));
        parser.finish();
    } catch (const vindrel::FormatError&) {
        // Damaged gzip or XML, or not a guide.
    }
    return 0;
}

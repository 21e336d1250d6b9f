// The guide reader with gzip detection, fed in two pieces split where the first byte says;
// then the same bytes as XML text read whole and read in pieces side by side (piece sizes
// from the second and third bytes), which must agree on every programme and failure.
#include "catalog/xmltv/xmltv_parser.h"
#include "catalog/xmltv/xmltv_piece_reader.h"
#include "common/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

using namespace vindrel::catalog;

namespace {

struct Reading {
    QList<EpgProgram> programs;
    QByteArray error;
    qint64 seen = 0;
};

Reading readWhole(QByteArrayView text) {
    Reading r;
    XmltvParser parser([&r](EpgProgram&& p) { r.programs.append(std::move(p)); });
    try {
        parser.feed(text);
        parser.finish();
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    r.seen = parser.programmesSeen();
    return r;
}

Reading readInPieces(QByteArrayView text, const XmltvPieceTuning& tuning, qsizetype feedBytes) {
    Reading r;
    std::mutex mutex;
    XmltvPieceReader reader(
        [&](EpgProgram&& p) {
            const std::lock_guard lock(mutex);
            r.programs.append(std::move(p));
        },
        {}, tuning);
    try {
        for (qsizetype at = 0; at < text.size(); at += feedBytes)
            reader.feed(text.sliced(at, std::min(feedBytes, text.size() - at)));
        reader.finish();
    } catch (const std::exception& e) {
        r.error = e.what();
    }
    r.seen = reader.programmesSeen();
    return r;
}

} // namespace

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

    XmltvPieceTuning tuning;
    tuning.pieceBytes = 1 + (size > 1 ? data[1] % 64 : 0);
    tuning.maxPieceBytes = tuning.pieceBytes * (1 + (size > 2 ? data[2] % 8 : 0));
    tuning.readers = 2;
    const Reading whole = readWhole(body);
    const Reading pieces = readInPieces(body, tuning, 1 + split % 97);
    if (whole.error != pieces.error || whole.programs != pieces.programs ||
        whole.seen != pieces.seen) {
        std::fprintf(stderr, "pieces of %lld differ: '%s' against '%s', %lld against %lld\n",
                     (long long)tuning.pieceBytes, pieces.error.constData(),
                     whole.error.constData(), (long long)pieces.programs.size(),
                     (long long)whole.programs.size());
        std::abort();
    }
    return 0;
}

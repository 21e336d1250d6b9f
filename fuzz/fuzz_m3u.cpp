// The playlist parser, fed in two pieces split where the first byte says; once as the
// parser alone, once with plain entries read straight into staging rows. Both must make
// the same rows.
#include "catalog/database/staging_rows.h"
#include "catalog/m3u/m3u_fast_entry.h"
#include "catalog/m3u/m3u_parser.h"
#include "common/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace vindrel::catalog;

namespace {

// What one run leaves for comparison: its rows as one byte string, the number of accepted URL
// lines, and whether it ended without a UserFacingError.
struct Outcome {
    std::string rows;
    qsizetype accepted = 0;
    bool playable = true;
};

void describe(const StagingRows& rows, std::string& out) {
    for (const StagingRows::Item& item : rows.items()) {
        out += char('0' + int(item.type));
        for (const StagingRows::Span& span : item.texts) {
            // The sign keeps a span of negative length apart from one of length zero, which might
            // otherwise print the same.
            out += span.length < 0 ? '-' : '+';
            out += rows.text(span);
            out += '\0';
        }
        out += std::to_string(item.numbers[StagingRows::CatchupDays]);
        out += '\n';
    }
}

Outcome run(QByteArrayView body, qsizetype split, bool fast) {
    Outcome out;
    StagingRows rows;
    M3uFastEntries fastEntries(rows);
    M3uPlaylistParser parser(
        [&rows](M3uEntry&& entry) { rows.addItem(entry.type, catalogItemFromM3u(entry)); },
        [](const std::optional<QString>&) {});
    // The sink and the entry callback fill the same rows, so the order of the entries shows in the
    // comparison too.
    if (fast)
        parser.setFastEntrySink([&fastEntries](QByteArrayView extinf, QByteArrayView url) {
            return fastEntries.take(extinf, url).has_value();
        });
    try {
        parser.feed(body.first(split));
        parser.feed(body.sliced(split));
        parser.finish();
    } catch (const vindrel::UserFacingError&) {
        // The run goes on from here: rows staged before the failure are still described and
        // compared.
        out.playable = false; // nothing playable
    }
    out.accepted = parser.acceptedUrlLines();
    describe(rows, out.rows);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView body(reinterpret_cast<const char*>(data), qsizetype(size));
    // The + 1 lets the split fall at the very end, leaving the second piece empty. With a first
    // byte of 35 and 9 bytes, 35 % 10 = 5 gives pieces of 5 and 4.
    const qsizetype split = size > 0 ? qsizetype(data[0]) % (body.size() + 1) : 0;
    const Outcome exact = run(body, split, false);
    const Outcome fast = run(body, split, true);
    if (exact.rows != fast.rows || exact.accepted != fast.accepted ||
        exact.playable != fast.playable)
        std::abort();
    return 0;
}

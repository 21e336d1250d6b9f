// CPU time of a large provider's playlist from bytes to staging rows on one thread: the
// parser with catalogItemFromM3u and StagingRows::addItem, and the same with plain
// entries read straight from their bytes (as the import's slice parsers do). Thread CPU
// time, so a loaded machine changes the figures less than wall time would.
// Usage: bench_m3u_rows [entries, default 500000]
#include "catalog/database/staging_rows.h"
#include "catalog/m3u/m3u_fast_entry.h"
#include "catalog/m3u/m3u_parser.h"
#include "fixture_provider/generators.h"

#include <QCoreApplication>
#include <cstdio>
#include <ctime>

using namespace vindrel;
using namespace vindrel::catalog;

namespace {

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixture::PlaylistOptions options;
    options.shape = fixture::PlaylistShape::realistic;
    options.entries = argc > 1 ? QByteArray(argv[1]).toULongLong() : 500000;
    options.baseUrl = "http://127.0.0.1:8089";
    const QByteArray body =
        QByteArray::fromStdString(fixture::generateAll(*fixture::playlistGenerator(options)));
    // As the import's slices: about 1 MiB each, one parser per slice.
    constexpr qsizetype kSlice = 1024 * 1024;

    for (const bool fast : {false, true}) {
        qint64 rowsMade = 0;
        qint64 taken = 0;
        M3uFastEntries fastEntries; // one per thread, as the import's parsers keep it
        const double start = threadCpuSeconds();
        for (qsizetype at = 0; at < body.size();) {
            qsizetype end = std::min(at + kSlice, body.size());
            if (const qsizetype nl = body.indexOf('\n', end); end < body.size() && nl >= 0)
                end = nl + 1;
            StagingRows rows;
            rows.reserve((end - at) / 256, (end - at) + (end - at) / 8);
            fastEntries.setRows(rows);
            M3uPlaylistParser parser(
                [&rows](M3uEntry&& entry) { rows.addItem(entry.type, catalogItemFromM3u(entry)); });
            if (fast)
                parser.setFastEntrySink([&](QByteArrayView extinf, QByteArrayView url) {
                    const bool took = fastEntries.take(extinf, url).has_value();
                    taken += took;
                    return took;
                });
            parser.feed(QByteArrayView(body).sliced(at, end - at));
            parser.finishPart();
            rowsMade += rows.itemCount();
            at = end;
        }
        const double s = threadCpuSeconds() - start;
        std::printf("%-34s %lld rows (%lld from bytes), %.1f MB: %.3f s CPU, %.2f us/entry\n",
                    fast ? "parser + rows, plain entries fast" : "parser + catalog item + rows",
                    (long long)rowsMade, (long long)taken, body.size() / 1e6, s,
                    s * 1e6 / double(std::max<qint64>(rowsMade, 1)));
    }
    return 0;
}

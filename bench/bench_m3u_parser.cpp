// Speed of the playlist grammar alone, on a generated playlist held in memory.
// Usage: bench_m3u_parser [entries, default 500000]
#include "catalog/m3u/m3u_parser.h"
#include "fixture_provider/generators.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace vindrel;
using namespace vindrel::catalog;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fixture::PlaylistOptions options;
    options.entries = argc > 1 ? QByteArray(argv[1]).toULongLong() : 500000;
    options.groups = 40;
    options.channels = 1000;
    options.baseUrl = "http://127.0.0.1:8089";
    // Built whole before the timer starts, so making the playlist costs the measured passes
    // nothing.
    const QByteArray body =
        QByteArray::fromStdString(fixture::generateAll(*fixture::playlistGenerator(options)));
    constexpr qsizetype kChunk = 256 * 1024;

    QElapsedTimer timer;
    // The same bytes are parsed twice; the second pass adds the conversion of each entry, so the
    // difference between the two lines printed is its cost.
    for (const bool convert : {false, true}) {
        qint64 count = 0;
        timer.start();
        M3uPlaylistParser parser([&](M3uEntry&& entry) {
            if (convert) {
                const CatalogItem item = catalogItemFromM3u(entry);
                // Counting reads the converted item, so its result is used; an item with an empty
                // id is not counted.
                count += item.id.size() > 0;
            } else {
                ++count;
            }
        });
        // The last piece is what remains: 600,000 bytes go in as 262,144, 262,144 and 75,712.
        for (qsizetype at = 0; at < body.size(); at += kChunk)
            parser.feed(QByteArrayView(body).sliced(at, std::min(kChunk, body.size() - at)));
        parser.finish();
        const double s = timer.nsecsElapsed() / 1e9;
        // With a count of zero the per-entry figure is a floating-point division, so it prints as
        // inf.
        std::printf("%-22s %lld entries, %.1f MB: %.2f s (%.2f us/entry, %.0f MB/s)\n",
                    convert ? "parse + catalog item" : "parse", (long long)count, body.size() / 1e6,
                    s, s * 1e6 / double(count), body.size() / 1e6 / s);
    }
    return 0;
}

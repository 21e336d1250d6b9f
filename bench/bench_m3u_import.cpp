// A generated playlist served over 127.0.0.1, downloaded, parsed and imported into a
// catalog file. Target: 500,000 entries (about 150 MB) in at most 6 s with a peak memory
// of at most 700 MB.
// Usage: bench_m3u_import [entries, default 500000]
#include "bench_support.h"
#include "catalog/database/catalog_database.h"
#include "catalog/m3u/m3u_import.h"
#include "common/await_task.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/generators.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace vindrel;
using namespace vindrel::catalog;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 entries = argc > 1 ? QByteArray(argv[1]).toLongLong() : 500000;

    fixture::FixtureProvider provider;
    provider.addRoutes(fixture::addPlaylistRoutes);
    provider.start();
    const QString url =
        QString::fromStdString(provider.baseUrl()) +
        QStringLiteral("/playlist.m3u?entries=%1&groups=40&channels=1000").arg(entries);

    // The size of what is served (generated once more, piece by piece, not kept).
    fixture::PlaylistOptions options;
    options.entries = quint64(entries);
    options.groups = 40;
    options.channels = 1000;
    options.baseUrl = provider.baseUrl();
    qint64 bytes = 0;
    {
        auto generator = fixture::playlistGenerator(options);
        std::string piece;
        while (generator->next(piece)) {
            bytes += qint64(piece.size());
            piece.clear();
        }
    }

    QTemporaryDir dir;
    CatalogDatabase database(dir.path());
    database.open(M3uConfig{QStringLiteral("bench"), url, std::nullopt}, QStringLiteral("bench"))
        .waitForFinished();
    const double before = bench::peakMemoryMb();

    // The first import fills an empty catalog; the second replaces a full one, as every
    // later synchronisation does.
    bool ok = true;
    for (const char* round : {"into an empty catalog", "over the previous catalog"}) {
        QElapsedTimer timer;
        timer.start();
        const M3uImportResult result = waitForTask(
            importM3uPlaylist(database, M3uConfig{QStringLiteral("bench"), url, std::nullopt}));
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double peak = bench::peakMemoryMb();
        ok = ok && result.entries == entries;

        std::printf("M3U import %s: %lld entries, %.1f MB playlist over 127.0.0.1\n", round,
                    (long long)result.entries, bytes / 1e6);
        std::printf("  download + parse + import: %.2f s  (%.0f entries/s, %.1f MB/s)  [target 6 s "
                    "for 500,000: %s]\n",
                    seconds, result.entries / seconds, bytes / 1e6 / seconds,
                    bench::verdict(entries != 500000 || seconds <= 6.0));
        std::printf("  peak memory: %.0f MB (%.0f MB before the import)  [target 700 MB: %s]\n",
                    peak, before, bench::verdict(peak <= 700));
    }
    return ok ? 0 : 1;
}

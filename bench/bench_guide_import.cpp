// A generated gzip guide served over 127.0.0.1, downloaded, inflated, parsed and stored
// into a catalog of 1,000 live channels. Targets: 60 MB/s of uncompressed XML or better,
// peak memory under 200 MB whatever the guide's size (a small guide runs first to show
// that the peak does not grow with the size).
// Usage: bench_guide_import [megabytes of uncompressed XML, default 1000]
#include "bench_support.h"
#include "catalog/database/catalog_database.h"
#include "catalog/xmltv/guide_import.h"
#include "common/await_task.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/generators.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>

using namespace vindrel;
using namespace vindrel::catalog;

namespace {

constexpr int kChannels = 1000;

struct Run {
    double megabytes = 0;
    double seconds = 0;
    qint64 programmes = 0;
    double peakMb = 0;
};

Run importOnce(CatalogDatabase& database, const fixture::FixtureProvider& provider,
               qint64 targetBytes) {
    fixture::GuideOptions options;
    options.channels = kChannels;
    // From one day back: the window (no catch-up: one day back, two ahead) sees the start.
    options.startEpochSeconds = QDateTime::currentSecsSinceEpoch() / 3600 * 3600 - 86400;
    options.programmesPerChannel = fixture::programmesForSize(options, quint64(targetBytes));
    qint64 xmlBytes = 0;
    {
        auto generator = fixture::guideGenerator(options);
        std::string piece;
        while (generator->next(piece)) {
            xmlBytes += qint64(piece.size());
            piece.clear();
        }
    }
    const QString url = QString::fromStdString(provider.baseUrl()) +
                        QStringLiteral("/guide.xml.gz?channels=%1&programmes=%2&start=%3")
                            .arg(kChannels)
                            .arg(options.programmesPerChannel)
                            .arg(options.startEpochSeconds);
    QElapsedTimer timer;
    timer.start();
    const GuideImportOutcome outcome = waitForTask(importGuide(database, url));
    Run run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.megabytes = xmlBytes / 1e6;
    run.programmes = outcome.programmes;
    run.peakMb = bench::peakMemoryMb();
    if (!outcome.imported)
        std::fprintf(stderr, "the guide import failed\n");
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000;

    fixture::FixtureProvider provider;
    provider.addRoutes(fixture::addGuideRoutes);
    provider.start();

    QTemporaryDir dir;
    CatalogDatabase database(dir.path());
    database
        .open(M3uConfig{QStringLiteral("bench"), QStringLiteral("http://127.0.0.1/bench.m3u"),
                        std::nullopt},
              QStringLiteral("bench"))
        .waitForFinished();
    QList<CatalogItem> channels;
    for (int c = 0; c < kChannels; ++c) {
        CatalogItem item;
        item.id = QStringLiteral("m3u_%1").arg(c);
        item.name = QStringLiteral("Channel %1").arg(c);
        item.tvg_id = QStringLiteral("ch%1").arg(c);
        channels.append(item);
    }
    database.writeStaging(ContentType::live, {}, channels).waitForFinished();
    database.promoteStaging().waitForFinished();

    const Run small =
        importOnce(database, provider, std::max<qint64>(1, megabytes / 10) * 1000 * 1000);
    const Run large = importOnce(database, provider, megabytes * 1000 * 1000);
    for (const Run& run : {small, large}) {
        const double rate = run.megabytes / run.seconds;
        std::printf("guide import: %.0f MB of XML (gzip), %d channels: %.2f s, %.1f MB/s [target "
                    "60 MB/s: %s], "
                    "%lld programmes stored, peak memory %.0f MB [target 200 MB: %s]\n",
                    run.megabytes, kChannels, run.seconds, rate, bench::verdict(rate >= 60),
                    (long long)run.programmes, run.peakMb, bench::verdict(run.peakMb < 200));
    }
    return small.programmes > 0 && large.programmes > 0 ? 0 : 1;
}

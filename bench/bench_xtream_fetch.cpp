// Fetching and mapping get_vod_streams with 100,000 items from the local Xtream server,
// end to end, on a background worker while the UI thread keeps serving its event loop.
//
//   ./dev bench            (or build-bench/bench/bench_xtream_fetch [items] [rounds])
#include "catalog/xtream/xtream_client.h"
#include "fixture_provider/xtream_routes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>
#include <cstdio>

using namespace vindrel::catalog;
using namespace vindrel::fixture;

// Each round starts one fetch against the in-process provider, runs a local event loop until the
// fetch finishes, then checks the item count. The exit status is 0 only if every round returned
// exactly the requested number and the slowest took at most 2 seconds; the UI gap is printed but
// does not decide the result.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;

    XtreamFixtureOptions options;
    options.vodStreams = std::uint64_t(items);
    FixtureProvider provider;
    provider.addRoutes([options](FixtureProvider& p) { addXtreamRoutes(p, options); });
    provider.start();
    const XtreamConfig config{QString::fromStdString(provider.baseUrl()), QStringLiteral("demo"),
                              QStringLiteral("demo")};

    double worst = 0;
    bool ok = true;
    for (int r = 0; r < rounds; ++r) {
        // The UI thread's heartbeat: the longest gap between ticks is how long it was busy.
        QElapsedTimer beat;
        qint64 longestGap = 0;
        QTimer ticker;
        // Ticks are due every 5 ms, so even an idle loop shows a gap of about that length.
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout,
                         [&] { longestGap = std::max(longestGap, beat.restart()); });

        QElapsedTimer clock;
        clock.start();
        // Must run before the first tick, since the handler restarts this timer to read the gap.
        beat.start();
        ticker.start();
        QFutureWatcher<QList<CatalogItem>> watcher;
        QEventLoop loop;
        // Connected before setFuture so that a fetch that ends at once still stops the loop.
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(fetchStreamsInBackground(config, ContentType::vod));
        loop.exec();
        ticker.stop();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        // Counts the stretch after the last tick too: a last tick at 40 ms and an end at 100 ms
        // give 60.
        longestGap = std::max(longestGap, beat.elapsed());
        qsizetype count = 0;
        try {
            // An exception stored in the future is rethrown here, and ends the whole run with
            // status 1.
            count = watcher.result().size();
        } catch (const std::exception& e) {
            std::printf("failed: %s\n", e.what());
            return 1;
        }
        ok = ok && count == items;
        worst = std::max(worst, seconds);
        std::printf("round %d: %lld items in %.2f s, longest UI thread gap %lld ms\n", r + 1,
                    (long long)count, seconds, (long long)longestGap);
    }
    std::printf("fetch and map get_vod_streams (%d items): worst %.2f s (target 2.00 s) %s\n",
                items, worst, ok && worst <= 2.0 ? "OK" : "OVER TARGET");
    return ok && worst <= 2.0 ? 0 : 1;
}

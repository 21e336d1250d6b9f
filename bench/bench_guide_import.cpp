// A generated gzip guide (1,000 channels, 14 days, about 1 GB of XML) served over
// 127.0.0.1, downloaded, inflated, parsed and stored into a catalog of 1,000 live
// channels. Each run is a child process; the figures are medians over the runs, on every
// core and pinned to two ("taskset -c 0,1"). A guide of a tenth of the size runs once more
// to show that the peak memory does not grow with the size.
// Targets: 400 MB/s of uncompressed XML end to end on every core and 200 MB/s on two, peak
// memory under 150 MB, the event loop's longest stall 50 ms. The CPU time of the import
// (every thread of the process) moves little with the machine's load: it tells changes
// apart on a busy machine.
// The gzip body is made before the timed import and served from a file (bench_static_file.h),
// as providers serve a static guide.xml.gz: deflating 1 GB on the fly takes the serving
// thread about as long as the import itself. VINDREL_GUIDE_LIVE_GZIP=1 deflates while
// serving instead.
// Usage: bench_guide_import [megabytes of uncompressed XML, default 1000];
// VINDREL_BENCH_RUNS (default 5) runs of each kind.
#include "bench_static_file.h"
#include "bench_support.h"
#include "catalog/database/catalog_database.h"
#include "catalog/xmltv/guide_import.h"
#include "common/await_task.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/generators.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <filesystem>
#include <sys/resource.h>

using namespace vindrel;
using namespace vindrel::catalog;
using bench::ChildRun;

namespace {

constexpr int kChannels = 1000;
constexpr int kGuideDays = 14;

constexpr ImportStage kStages[] = {ImportStage::guideDownload, ImportStage::inflate,
                                   ImportStage::xml,           ImportStage::programmes,
                                   ImportStage::guideInserts,  ImportStage::checkpoint,
                                   ImportStage::handOver};
constexpr const char* kStageNames[] = {"download",           "inflate",        "XML",
                                       "programme building", "SQLite inserts", "checkpoint",
                                       "hand-over waits"};

// User and system time of every thread of this process so far.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool liveGzip() {
    return qEnvironmentVariableIntValue("VINDREL_GUIDE_LIVE_GZIP") != 0;
}

int child(qint64 targetBytes) {
    fixture::FixtureProvider provider;
    provider.addRoutes(fixture::addGuideRoutes);

    QTemporaryDir dir;
    CatalogDatabase database(dir.path());
    database
        .open(M3uConfig{QStringLiteral("bench"), QStringLiteral("http://127.0.0.1/bench.m3u"),
                        std::nullopt},
              QStringLiteral("bench"))
        .waitForFinished();
    {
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
    }

    fixture::GuideOptions options;
    options.channels = kChannels;
    // From one day back: the window (no catch-up: one day back, two ahead) sees the start.
    options.startEpochSeconds = QDateTime::currentSecsSinceEpoch() / 3600 * 3600 - 86400;
    options.programmesPerChannel = fixture::programmesForSize(options, quint64(targetBytes));
    // The programmes of a channel span the guide's days, whatever their number.
    options.programmeMinutes =
        std::max(1, int(kGuideDays * 24 * 60 / std::max<quint64>(options.programmesPerChannel, 1)));
    qint64 xmlBytes = 0;
    {
        auto generator = fixture::guideGenerator(options);
        std::string piece;
        while (generator->next(piece)) {
            xmlBytes += qint64(piece.size());
            piece.clear();
        }
    }
    const std::string file = dir.filePath(QStringLiteral("guide.xml.gz")).toStdString();
    if (!liveGzip()) {
        auto body = fixture::gzipped(fixture::guideGenerator(options), 1);
        bench::writeGeneratedFile(*body, file);
        bench::serveFile(provider.server(), "/file/guide.xml.gz", file, "application/gzip");
    }
    provider.start();
    const QString url =
        QString::fromStdString(provider.baseUrl()) +
        (liveGzip() ? QStringLiteral("/guide.xml.gz?channels=%1&programmes=%2&start=%3&minutes=%4")
                          .arg(kChannels)
                          .arg(options.programmesPerChannel)
                          .arg(options.startEpochSeconds)
                          .arg(options.programmeMinutes)
                    : QStringLiteral("/file/guide.xml.gz"));

    ImportTimings::process().reset();
    bench::resetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = cpuSeconds();
    GuideImportOutcome outcome;
    qint64 stall = 0;
    {
        const bench::StallProbe probe;
        outcome = waitForTask(importGuide(database, url));
        stall = probe.longestMs();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;
    const double peak = bench::peakMemorySinceResetMb();
    database.close().waitForFinished(); // waits for the background checkpoint
    std::printf("bytes %lld\nseconds %.4f\ncpu %.4f\nprogrammes %lld\npeak %.1f\nstall %lld\n",
                (long long)xmlBytes, seconds, cpu, (long long)outcome.programmes, peak,
                (long long)stall);
    for (const ImportStage stage : kStages)
        std::printf("stage%d %.4f\n", int(stage), ImportTimings::process().seconds(stage));
    std::fflush(stdout);
    return outcome.imported && outcome.programmes > 0 ? 0 : 1;
}

std::string selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

void printRow(const char* label, double eight, double two, const char* unit,
              const std::string& target) {
    std::printf("  %-30s %9.2f %-4s %9.2f %-4s   %s\n", label, eight, unit, two, unit,
                target.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return child(QByteArray(argv[2]).toLongLong());
    }
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000;
    const int runs = bench::runsWanted();
    const bool full = megabytes == 1000;

    bool ok = true;
    const std::string loadBefore = bench::loadText();
    const std::string size = std::to_string(megabytes * 1000 * 1000);
    std::vector<ChildRun> eight, two;
    for (const bool pinned : {false, true}) {
        for (int r = 0; r < runs; ++r) {
            ChildRun run = bench::runChild(selfPath(), {"--child", size}, pinned);
            ok = ok && run.ok;
            (pinned ? two : eight).push_back(std::move(run));
        }
    }
    const ChildRun small = bench::runChild(
        selfPath(), {"--child", std::to_string(std::max<qint64>(1, megabytes / 10) * 1000 * 1000)},
        false);
    ok = ok && small.ok;
    const std::string loadAfter = bench::loadText();

    const auto m8 = [&](const std::string& name) { return bench::medianOf(eight, name); };
    const auto m2 = [&](const std::string& name) { return bench::medianOf(two, name); };
    const double xmlMb = m8("bytes") / 1e6;
    std::printf("guide import: %.0f MB of XML (gzip), %d channels x %d days, over 127.0.0.1; "
                "%.0f programmes stored\n",
                xmlMb, kChannels, kGuideDays, m8("programmes"));
    std::printf("median of %d runs each; load average before %s, after %s; gzip %s\n", runs,
                loadBefore.c_str(), loadAfter.c_str(),
                liveGzip() ? "made while serving" : "served from a file made beforehand");
    std::printf("  %-30s %14s %14s   %s\n", "", "every core", "2 cores", "target");
    const double rate8 = xmlMb / m8("seconds"), rate2 = xmlMb / m2("seconds");
    printRow("XML end to end", rate8, rate2, "MB/s",
             std::string("400 MB/s on every core, 200 on two: ") +
                 bench::verdict(!full || (rate8 >= 400 && rate2 >= 200)));
    printRow("  time", m8("seconds"), m2("seconds"), "s", "");
    printRow("  CPU time, every thread", m8("cpu"), m2("cpu"), "s", "");
    printRow("  peak memory", m8("peak"), m2("peak"), "MB",
             std::string("150 MB: ") + bench::verdict(std::max(m8("peak"), m2("peak")) < 150));
    printRow("  longest event-loop stall", m8("stall"), m2("stall"), "ms",
             std::string("50 ms: ") + bench::verdict(std::max(m8("stall"), m2("stall")) <= 50));
    std::printf("  a tenth of the size (%.0f MB, once, every core): %.2f s, %.1f MB/s, peak memory "
                "%.0f MB\n",
                small.values.count("bytes") ? small.values.at("bytes") / 1e6 : 0.0,
                small.values.count("seconds") ? small.values.at("seconds") : 0.0,
                small.values.count("seconds")
                    ? small.values.at("bytes") / 1e6 / small.values.at("seconds")
                    : 0.0,
                small.values.count("peak") ? small.values.at("peak") : 0.0);
    std::printf("breakdown, seconds of thread time summed over threads (stages overlap;\n"
                "download and hand-over include waiting), median:\n");
    for (std::size_t s = 0; s < std::size(kStages); ++s) {
        const std::string key = "stage" + std::to_string(int(kStages[s]));
        printRow((std::string("  ") + kStageNames[s]).c_str(), m8(key), m2(key), "s", "");
    }
    if (!ok)
        std::fprintf(stderr, "a run failed\n");
    return ok ? 0 : 1;
}

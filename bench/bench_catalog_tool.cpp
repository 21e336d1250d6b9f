// The catalog tool's whole import as a user runs it: "vindrel-catalog import-m3u" of a
// large provider's playlist (500,000 entries, about 155 MB) served as a static file over
// 127.0.0.1, into a new catalog file and over the one it made. Each run is a fresh tool
// process, timed from its start to its exit; the figures are medians over the runs, on
// every core and pinned to two ("taskset -c 0,1").
// Targets: 2.5 s on 8 cores, 5 s on 2, for the whole process.
// Usage: bench_catalog_tool [entries, default 500000]; VINDREL_BENCH_RUNS (default 5) runs
// of each kind. "bench_catalog_tool --serve [entries]" only serves the playlists (their
// addresses on the first lines) until its input ends, to time the tool by hand.
#include "bench_static_file.h"
#include "bench_support.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/generators.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

using namespace vindrel;
using bench::ChildRun;

namespace {

constexpr auto& kStages = bench::kPlaylistStages;
constexpr auto& kStageNames = bench::kPlaylistStageNames;
// The tool's own steps (--timings), in order.
constexpr const char* kSteps[] = {"open", "import", "counts", "sync", "close", "replace"};

// The playlists: the import benchmark's realistic shape, and one made by another
// generator (bench/data/second_playlist.py), both pointing at this server.
struct Playlists {
    std::string realistic;
    std::string second;
    long long realisticBytes = 0;
    long long secondBytes = 0;
};

Playlists makePlaylists(fixture::FixtureProvider& provider, const QString& folder, qint64 entries) {
    Playlists p;
    p.realistic = folder.toStdString() + "/realistic.m3u";
    p.second = folder.toStdString() + "/second.m3u";
    bench::serveFile(provider.server(), "/file/realistic.m3u", p.realistic, "audio/x-mpegurl");
    bench::serveFile(provider.server(), "/file/second.m3u", p.second, "audio/x-mpegurl");
    provider.start();
    fixture::PlaylistOptions options;
    options.entries = quint64(entries);
    options.shape = fixture::PlaylistShape::realistic;
    options.groups = 40;
    options.channels = 1000;
    options.baseUrl = provider.baseUrl();
    auto generator = fixture::playlistGenerator(options);
    p.realisticBytes = bench::writeGeneratedFile(*generator, p.realistic);
    const std::string command = "python3 '" VINDREL_BENCH_DATA "/second_playlist.py' --entries " +
                                std::to_string(entries) + " --base '" + provider.baseUrl() +
                                "' > '" + p.second + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cannot make the second playlist");
    if (std::FILE* f = std::fopen(p.second.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        p.secondBytes = std::ftell(f);
        std::fclose(f);
    }
    return p;
}

QString routeUrl(const fixture::FixtureProvider& provider, const char* name) {
    return QStringLiteral("http://127.0.0.1:%1/file/%2").arg(provider.port()).arg(name);
}

void printRow(const std::string& label, double eight, double two, const char* unit,
              const std::string& target) {
    std::printf("  %-34s %9.2f %-3s %9.2f %-3s   %s\n", label.c_str(), eight, unit, two, unit,
                target.c_str());
}

// One shape: runs of a new import and one over it, each a fresh tool process.
bool measure(const QString& url, const char* shape, double megabytes, qint64 entries, int runs) {
    std::vector<ChildRun> eight, two;
    const std::string loadBefore = bench::loadText();
    bool ok = true;
    for (const bool pinned : {false, true}) {
        for (int r = 0; r < runs; ++r) {
            QTemporaryDir folder;
            const std::string db = folder.path().toStdString() + "/catalog.db";
            ChildRun run;
            for (const char* round : {"empty", "full"}) {
                ChildRun step = bench::runChild(
                    VINDREL_CATALOG_TOOL,
                    {"import-m3u", url.toStdString(), "--db", db, "--timings"}, pinned);
                ok = ok && step.ok;
                for (const auto& [name, value] : step.values)
                    if (name.rfind("timing.", 0) == 0)
                        run.values[std::string(round) + "." + name.substr(7)] = value;
                run.values[std::string(round) + ".wall"] = step.wallSeconds;
                run.values[std::string(round) + ".maxrss"] = step.maxRssMb;
            }
            (pinned ? two : eight).push_back(std::move(run));
        }
    }
    const std::string loadAfter = bench::loadText();
    const bool full = entries == 500000;
    const auto m8 = [&](const std::string& name) { return bench::medianOf(eight, name); };
    const auto m2 = [&](const std::string& name) { return bench::medianOf(two, name); };
    std::printf("catalog tool, import-m3u of the %s playlist: %lld entries, %.1f MB, over "
                "127.0.0.1\n",
                shape, (long long)entries, megabytes);
    std::printf("median of %d runs each; load average before %s, after %s\n", runs,
                loadBefore.c_str(), loadAfter.c_str());
    std::printf("  %-34s %13s %13s   %s\n", "", "8 cores", "2 cores", "target");
    for (const char* round : {"empty", "full"}) {
        const std::string r = round;
        const double a = m8(r + ".wall"), b = m2(r + ".wall");
        char target[96];
        std::snprintf(target, sizeof target, "2.5 s on 8 cores: %s, 5 s on 2: %s",
                      bench::verdict(!full || a <= 2.5), bench::verdict(!full || b <= 5));
        printRow(r == "empty" ? "whole process, new catalog file" : "whole process, over it", a, b,
                 "s", target);
        printRow("  peak memory", m8(r + ".maxrss"), m2(r + ".maxrss"), "MB", "");
        for (const char* step : kSteps)
            printRow(std::string("  tool step: ") + step, m8(r + "." + step), m2(r + "." + step),
                     "s", "");
        for (std::size_t s = 0; s < std::size(kStages); ++s) {
            const std::string key = r + ".stage" + std::to_string(int(kStages[s]));
            printRow(std::string("  stage: ") + kStageNames[s], m8(key), m2(key), "s", "");
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool serveOnly = argc > 1 && std::string(argv[1]) == "--serve";
    const int first = serveOnly ? 2 : 1;
    const qint64 entries = argc > first ? QByteArray(argv[first]).toLongLong() : 500000;
    QTemporaryDir folder;
    fixture::FixtureProvider provider;
    provider.addRoutes(fixture::addPlaylistRoutes);
    const Playlists playlists = makePlaylists(provider, folder.path(), entries);
    const QString realistic = routeUrl(provider, "realistic.m3u");
    const QString second = routeUrl(provider, "second.m3u");
    if (serveOnly) {
        std::printf("%s\n%s\n", qPrintable(realistic), qPrintable(second));
        std::fflush(stdout);
        for (std::string line; std::getline(std::cin, line);) {
        }
        return 0;
    }
    const int runs = bench::runsWanted();
    bool ok = measure(realistic, "realistic", playlists.realisticBytes / 1e6, entries, runs);
    ok = measure(second, "second", playlists.secondBytes / 1e6, entries, runs) && ok;
    if (!ok)
        std::fprintf(stderr, "a run failed\n");
    return ok ? 0 : 1;
}

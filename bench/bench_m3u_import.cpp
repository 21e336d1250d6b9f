// A large provider's playlist (realistic shape: 500,000 entries, about 155 MB) served over
// 127.0.0.1, downloaded, parsed and stored with its indexes, into an empty catalog and
// over the previous full one. Each run is a child process; the figures are medians over
// the runs, on every core and pinned to two ("taskset -c 0,1").
// Targets: 2.5 s on 8 cores, 5 s on 2, peak memory 400 MB, the parse alone (no database)
// 0.4 s, the event loop's longest stall 50 ms.
// The playlist is made before the timed import and served from a file, as providers
// serve one (VINDREL_PLAYLIST_LIVE=1 makes it while serving, as the fixture does).
// Usage: bench_m3u_import [entries, default 500000]; VINDREL_BENCH_RUNS (default 5) runs
// of each kind. The realistic shape runs first, then a playlist of another make
// (bench/data/second_playlist.py: other attribute orders, empty attributes, "|" in group
// names, long right-to-left titles, catch-up and user agents on some entries);
// VINDREL_BENCH_SHAPE=realistic, second or simple (the older, smaller shape) runs one.
// Each shape shows how many rows were made straight from their bytes and how many by
// the parser.
#include "bench_static_file.h"
#include "bench_support.h"
#include "catalog/database/catalog_database.h"
#include "catalog/m3u/m3u_client.h"
#include "catalog/m3u/m3u_import.h"
#include "common/await_task.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/generators.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace vindrel;
using namespace vindrel::catalog;
using bench::ChildRun;

namespace {

constexpr auto& kStages = bench::kPlaylistStages;
constexpr auto& kStageNames = bench::kPlaylistStageNames;

// VINDREL_PLAYLIST_LIVE=1: the fixture makes the playlist while serving it, on the
// measured cores, instead of serving a file made before the timed import.
bool livePlaylist() {
    return qEnvironmentVariableIntValue("VINDREL_PLAYLIST_LIVE") != 0;
}

enum class Shape { realistic, second, simple };

// The shape of this process: a child's comes from the parent.
Shape shape = Shape::realistic;

const char* shapeName(Shape s) {
    return s == Shape::realistic ? "realistic" : s == Shape::second ? "second" : "simple";
}

bool realisticShape() {
    return shape != Shape::simple;
}

// The second shape's file, made once by the parent (its entries' addresses are never
// fetched, so they need not name the server that serves it).
constexpr const char* kSecondFileVariable = "VINDREL_BENCH_SECOND_FILE";

long long makeSecondPlaylist(qint64 entries, const std::string& path) {
    const std::string command = "python3 '" VINDREL_BENCH_DATA "/second_playlist.py' --entries " +
                                std::to_string(entries) + " > '" + path + "'";
    if (std::system(command.c_str()) != 0)
        return -1;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -1;
    std::fseek(f, 0, SEEK_END);
    const long long bytes = std::ftell(f);
    std::fclose(f);
    return bytes;
}

fixture::PlaylistOptions playlistOptions(qint64 entries, const std::string& baseUrl) {
    fixture::PlaylistOptions options;
    options.entries = quint64(entries);
    options.shape =
        realisticShape() ? fixture::PlaylistShape::realistic : fixture::PlaylistShape::simple;
    options.groups = 40;
    options.channels = 1000;
    options.baseUrl = baseUrl;
    return options;
}

QCoro::Task<qsizetype> drain(std::shared_ptr<M3uStagingChannel> channel) {
    qsizetype entries = 0;
    while (true) {
        M3uStagingChannel::Taking taking = channel->take();
        const std::optional<M3uStagingBatch> batch = co_await taking;
        if (!batch)
            break;
        entries = batch->entriesSoFar;
    }
    co_return entries;
}

void printStages(const char* prefix) {
    for (const ImportStage stage : kStages)
        std::printf("%s.stage%d %.4f\n", prefix, int(stage),
                    ImportTimings::process().seconds(stage));
    std::printf("%s.fastRows %lld\n%s.exactRows %lld\n", prefix,
                (long long)ImportTimings::process().count(ImportCount::fastRows), prefix,
                (long long)ImportTimings::process().count(ImportCount::exactRows));
}

// One measured step in a fresh process, as a user's program would run it; prints
// "name value" lines. "parse": download, split, parse and rows, no database; "empty":
// an import into an empty catalog in `folder`; "full": one over the catalog there.
int child(qint64 entries, const std::string& mode, const QString& folder) {
    fixture::FixtureProvider provider;
    provider.addRoutes(fixture::addPlaylistRoutes);
    const std::string file = folder.toStdString() + "/playlist-" + mode + ".m3u";
    struct RemoveFile {
        std::string path;
        ~RemoveFile() { std::remove(path.c_str()); }
    } removeFile{file};
    const bool second = shape == Shape::second;
    const std::string secondFile = qEnvironmentVariable(kSecondFileVariable).toStdString();
    if (second || !livePlaylist())
        bench::serveFile(provider.server(), "/file/playlist.m3u", second ? secondFile : file,
                         "audio/x-mpegurl");
    provider.start();
    // The file's entries point at this server, so it is made once the port is known.
    qint64 bytes = 0;
    if (second) {
        std::FILE* f = std::fopen(secondFile.c_str(), "rb");
        if (!f)
            return 1;
        std::fseek(f, 0, SEEK_END);
        bytes = std::ftell(f);
        std::fclose(f);
    } else {
        auto generator = fixture::playlistGenerator(playlistOptions(entries, provider.baseUrl()));
        if (livePlaylist()) {
            std::string piece;
            while (generator->next(piece)) {
                bytes += qint64(piece.size());
                piece.clear();
            }
        } else {
            bytes = bench::writeGeneratedFile(*generator, file);
        }
    }
    std::printf("bytes %lld\n", (long long)bytes);
    const QString url =
        livePlaylist() && !second
            ? QStringLiteral(
                  "http://127.0.0.1:%1/playlist.m3u?entries=%2&groups=40&channels=1000%3")
                  .arg(provider.port())
                  .arg(entries)
                  .arg(realisticShape() ? QStringLiteral("&shape=realistic") : QString())
            : QStringLiteral("http://127.0.0.1:%1/file/playlist.m3u").arg(provider.port());
    // The catalog file is named after the configuration, so "full" replaces the catalog
    // "empty" made.
    const M3uConfig config{QStringLiteral("bench"), QStringLiteral("http://bench.invalid/"),
                           std::nullopt};
    M3uConfig source = config;
    source.playlistUrl = url;

    if (mode == "parse") {
        ImportTimings::process().reset();
        bench::resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        const qsizetype parsed = waitForTask(drain(streamStagingBatchesInBackground(source)));
        std::printf("parse.seconds %.4f\nparse.entries %lld\nparse.peak %.1f\n",
                    timer.nsecsElapsed() / 1e9, (long long)parsed, bench::peakMemorySinceResetMb());
        printStages("parse");
        std::fflush(stdout);
        return parsed == entries ? 0 : 1;
    }

    const char* round = mode == "empty" ? "empty" : "full";
    CatalogDatabase database(folder);
    database.open(config, QStringLiteral("bench")).waitForFinished();
    ImportTimings::process().reset();
    bench::resetPeakMemory();
    std::printf("%s.start %.1f\n", round, bench::peakMemorySinceResetMb());
    QElapsedTimer timer;
    timer.start();
    qint64 stall = 0;
    qsizetype imported = 0;
    {
        const bench::StallProbe probe;
        imported = waitForTask(importM3uPlaylist(database, source)).entries;
        stall = probe.longestMs();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double peak = bench::peakMemorySinceResetMb();
    // Closing waits for the background checkpoint, so its time is known.
    database.close().waitForFinished();
    std::printf("%s.seconds %.4f\n%s.entries %lld\n%s.peak %.1f\n%s.stall %lld\n", round, seconds,
                round, (long long)imported, round, peak, round, (long long)stall);
    printStages(round);
    std::fflush(stdout);
    return imported == entries ? 0 : 1;
}

std::string selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

void printRow(const char* label, double eight, double two, const char* unit,
              const std::string& target) {
    std::printf("  %-34s %9.2f %-3s %9.2f %-3s   %s\n", label, eight, unit, two, unit,
                target.c_str());
}

Shape shapeFromText(const std::string& text) {
    return text == "second" ? Shape::second : text == "simple" ? Shape::simple : Shape::realistic;
}

bool measure(qint64 entries);

} // namespace

int main(int argc, char** argv) {
    if (argc > 5 && std::string(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        shape = shapeFromText(argv[5]);
        return child(QByteArray(argv[2]).toLongLong(), argv[3], QString::fromLocal8Bit(argv[4]));
    }
    const qint64 entries = argc > 1 ? QByteArray(argv[1]).toLongLong() : 500000;
    const QString wanted = qEnvironmentVariable("VINDREL_BENCH_SHAPE");
    std::vector<Shape> shapes{Shape::realistic, Shape::second};
    if (!wanted.isEmpty())
        shapes = {shapeFromText(wanted.toStdString())};
    QTemporaryDir folder;
    bool ok = true;
    for (const Shape s : shapes) {
        shape = s;
        if (s == Shape::second) {
            const std::string path = folder.path().toStdString() + "/second.m3u";
            if (makeSecondPlaylist(entries, path) < 0) {
                std::fprintf(stderr, "cannot make the second playlist\n");
                return 1;
            }
            qputenv(kSecondFileVariable, QByteArray::fromStdString(path));
        }
        ok = measure(entries) && ok;
    }
    return ok ? 0 : 1;
}

namespace {

bool measure(qint64 entries) {
    const int runs = bench::runsWanted();
    const bool full = entries == 500000 && realisticShape();

    std::vector<ChildRun> eight, two;
    const std::string loadBefore = bench::loadText();
    bool ok = true;
    for (const bool pinned : {false, true}) {
        for (int r = 0; r < runs; ++r) {
            // Three fresh processes: the parse alone, an import into an empty catalog,
            // and one over that catalog.
            QTemporaryDir folder;
            ChildRun run;
            for (const char* mode : {"parse", "empty", "full"}) {
                ChildRun step = bench::runChild(selfPath(),
                                                {"--child", std::to_string(entries), mode,
                                                 folder.path().toStdString(), shapeName(shape)},
                                                pinned);
                ok = ok && step.ok;
                run.values.insert(step.values.begin(), step.values.end());
                run.values[std::string(mode) + ".maxrss"] = step.maxRssMb;
            }
            (pinned ? two : eight).push_back(std::move(run));
        }
    }
    const std::string loadAfter = bench::loadText();

    const auto m8 = [&](const std::string& name) { return bench::medianOf(eight, name); };
    const auto m2 = [&](const std::string& name) { return bench::medianOf(two, name); };
    std::printf("M3U import of the %s playlist: %lld entries, %.1f MB, over 127.0.0.1\n",
                shapeName(shape), (long long)entries, m8("bytes") / 1e6);
    std::printf("median of %d runs each; load average before %s, after %s; playlist %s\n", runs,
                loadBefore.c_str(), loadAfter.c_str(),
                livePlaylist() ? "made while serving" : "served from a file made beforehand");
    std::printf("  %-34s %13s %13s   %s\n", "", "8 cores", "2 cores", "target");
    const auto seconds = [&](const char* label, const char* key, double target8, double target2) {
        const double a = m8(key), b = m2(key);
        std::string target;
        if (target8 > 0) {
            char text[96];
            std::snprintf(text, sizeof text, "%.1f s on 8 cores: %s", target8,
                          bench::verdict(!full || a <= target8));
            target = text;
            if (target2 > 0) {
                std::snprintf(text, sizeof text, ", %.0f s on 2: %s", target2,
                              bench::verdict(!full || b <= target2));
                target += text;
            }
        }
        printRow(label, a, b, "s", target);
    };
    const auto peak = [&](const char* label, const char* key) {
        const double a = m8(key), b = m2(key);
        printRow(label, a, b, "MB",
                 std::string("400 MB: ") + bench::verdict(!full || std::max(a, b) <= 400));
    };
    const auto stall = [&](const char* label, const char* key) {
        const double a = m8(key), b = m2(key);
        printRow(label, a, b, "ms", std::string("50 ms: ") + bench::verdict(std::max(a, b) <= 50));
    };
    seconds("parse alone (no database)", "parse.seconds", 0.4, 0);
    printRow("  peak memory", m8("parse.peak"), m2("parse.peak"), "MB", "");
    seconds("into an empty catalog", "empty.seconds", 2.5, 5);
    peak("  peak memory", "empty.peak");
    stall("  longest event-loop stall", "empty.stall");
    seconds("over the previous catalog", "full.seconds", 2.5, 5);
    peak("  peak memory", "full.peak");
    stall("  longest event-loop stall", "full.stall");
    printRow("max RSS of the process, empty", m8("empty.maxrss"), m2("empty.maxrss"), "MB",
             "(from start-up: the fixture server, the file, the import)");
    printRow("max RSS of the process, full", m8("full.maxrss"), m2("full.maxrss"), "MB", "");

    std::printf("breakdown, seconds of thread time summed over threads (stages overlap;\n"
                "download and hand-over include waiting), median:\n");
    for (const char* round : {"parse", "empty", "full"}) {
        std::printf("  %s\n", round[0] == 'p'   ? "parse alone (no database)"
                              : round[0] == 'e' ? "into an empty catalog"
                                                : "over the previous catalog");
        for (std::size_t s = 0; s < std::size(kStages); ++s) {
            if (round[0] == 'p' && s >= 4 && kStages[s] != ImportStage::handOver)
                continue;
            const std::string key = bench::stageKey(round, kStages[s]);
            printRow((std::string("  ") + kStageNames[s]).c_str(), m8(key), m2(key), "s", "");
        }
    }
    printRow("rows made from their bytes, empty", m8("empty.fastRows"), m2("empty.fastRows"), "",
             "");
    printRow("rows made by the parser, empty", m8("empty.exactRows"), m2("empty.exactRows"), "",
             "");
    if (!ok)
        std::fprintf(stderr, "a run failed\n");
    return ok;
}

} // namespace

#pragma once
// Small helpers shared by the import benchmarks: peak memory, the event loop's longest
// stall, and measuring runs in child processes (each run starts from a fresh process, its
// peak memory is the child's own, and a run can be pinned to fewer cores).
#include "catalog/core/import_timings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vindrel::bench {

// A playlist import's stages in the order the benchmarks print them, with their names.
constexpr catalog::ImportStage kPlaylistStages[] = {
    catalog::ImportStage::download,  catalog::ImportStage::split,
    catalog::ImportStage::parse,     catalog::ImportStage::rowBuilding,
    catalog::ImportStage::inserts,   catalog::ImportStage::indexBuilds,
    catalog::ImportStage::promotion, catalog::ImportStage::checkpoint,
    catalog::ImportStage::handOver};
constexpr const char* kPlaylistStageNames[] = {"download",     "split",          "parse",
                                               "row building", "SQLite inserts", "index builds",
                                               "promotion",    "checkpoint",     "hand-over waits"};

// Peak resident memory of this process so far, in MB.
inline double peakMemoryMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Peak resident memory since the last resetPeakMemory() (VmHWM), in MB.
inline double peakMemorySinceResetMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return peakMemoryMb();
}

// Makes VmHWM start again from the current resident size.
inline void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Where resident memory lies, from /proc/self/smaps: anonymous memory (the heap
// and the allocator's segments), files mapped in (libraries, fonts) and the rest,
// with the largest anonymous mappings: tells an allocator's high-water mark from a
// library's caches.
inline std::string residentBreakdown() {
    std::ifstream smaps("/proc/self/smaps");
    std::string line, name;
    double anonymous = 0, files = 0, other = 0, current = 0;
    std::vector<std::pair<double, std::string>> largest;
    auto close = [&] {
        if (current <= 0)
            return;
        if (name.empty() || name == "[heap]")
            anonymous += current, largest.emplace_back(current, name.empty() ? "anon" : name);
        else if (name[0] == '/')
            files += current;
        else
            other += current;
    };
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') != std::string::npos && line.find(':') > line.find(' ')) {
            close();
            current = 0;
            // The sixth field, if any, names the mapping.
            std::istringstream fields(line);
            std::string skip;
            for (int i = 0; i < 5; ++i)
                fields >> skip;
            name.clear();
            std::getline(fields >> std::ws, name);
        } else if (line.rfind("Rss:", 0) == 0) {
            current = std::atof(line.c_str() + 4) / 1024.0;
        }
    }
    close();
    std::sort(largest.rbegin(), largest.rend());
    char text[256];
    std::snprintf(text, sizeof text, "anonymous %.0f MiB, files %.0f MiB, other %.0f MiB; largest",
                  anonymous, files, other);
    std::string out = text;
    for (size_t i = 0; i < largest.size() && i < 5; ++i) {
        std::snprintf(text, sizeof text, " %.0f", largest[i].first);
        out += text;
    }
    return out + " MiB";
}

inline const char* verdict(bool ok) {
    return ok ? "ok" : "OVER TARGET";
}

// The system's load averages (1, 5, 15 minutes), as text.
inline std::string loadText() {
    std::ifstream file("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    file >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

// Runs count: VINDREL_BENCH_RUNS, else 5.
inline int runsWanted() {
    const int runs = qEnvironmentVariableIntValue("VINDREL_BENCH_RUNS");
    return runs > 0 ? runs : 5;
}

// The calling thread keeps a 1 ms timer; its longest gap is how long its loop was blocked.
class StallProbe {
  public:
    StallProbe() {
        tick_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick_, &QTimer::timeout, [this] {
            const qint64 gap = since_.elapsed();
            // VINDREL_BENCH_TRACE=1: every gap past 30 ms, with when it ended.
            if (trace_ && gap > 30)
                std::fprintf(stderr, "[%.3f s] the event loop was held %lld ms\n",
                             started_.elapsed() / 1e3, (long long)gap);
            if (gap > longest_) {
                longest_ = gap;
                longestEnd_ = started_.elapsed();
            }
            since_.restart();
        });
        started_.start();
        since_.start();
        tick_.start(1);
    }
    qint64 longestMs() const { return std::max(longest_, since_.elapsed()); }
    // When the longest gap ended, in seconds from the probe's start.
    double longestEndSeconds() const {
        return since_.elapsed() > longest_ ? started_.elapsed() / 1e3 : longestEnd_ / 1e3;
    }

  private:
    const bool trace_ = qEnvironmentVariableIsSet("VINDREL_BENCH_TRACE");
    QTimer tick_;
    QElapsedTimer started_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
    qint64 longestEnd_ = 0;
};

// What a child run printed ("name value" lines) and its peak memory.
struct ChildRun {
    std::map<std::string, double> values;
    double maxRssMb = 0;
    double wallSeconds = 0; // from the start of the process to its end
    bool ok = false;
};

// Runs this program again with the given arguments (under "taskset -c 0,1" when
// twoCores), reading its standard output.
inline ChildRun runChild(const std::string& self, const std::vector<std::string>& arguments,
                         bool twoCores) {
    std::vector<std::string> words;
    if (twoCores)
        words = {"taskset", "-c", "0,1"};
    words.push_back(self);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    ChildRun run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    QElapsedTimer wall;
    wall.start();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        return run;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wallSeconds = wall.nsecsElapsed() / 1e9;
    run.maxRssMb = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        const std::size_t space = line.find(' ');
        if (space != std::string::npos)
            run.values[line.substr(0, space)] = std::atof(line.c_str() + space + 1);
        at = end + 1;
    }
    return run;
}

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median of one printed value over runs.
inline double medianOf(const std::vector<ChildRun>& runs, const std::string& name) {
    std::vector<double> values;
    for (const ChildRun& run : runs)
        if (const auto it = run.values.find(name); it != run.values.end())
            values.push_back(it->second);
    return median(values);
}

inline double medianPeak(const std::vector<ChildRun>& runs) {
    std::vector<double> values;
    for (const ChildRun& run : runs)
        values.push_back(run.maxRssMb);
    return median(values);
}

inline std::string stageKey(const char* prefix, catalog::ImportStage stage) {
    return std::string(prefix) + ".stage" + std::to_string(int(stage));
}

// Runs the UI thread's events until `done` holds (everything it looks at changes in an
// event of this thread) or the time is up. Between events the thread sleeps until the
// next one: a poll that napped would hold the loop for its naps, which a stall probe
// counts as the application's, and one that spun would take a core from the threads
// being timed.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    bool expired = false;
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, [&expired] { expired = true; });
    limit.start(timeoutMs);
    while (!done()) {
        if (expired)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace vindrel::bench

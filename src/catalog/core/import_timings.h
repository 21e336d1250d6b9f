#pragma once
// Where the time of imports goes, stage by stage, summed over every thread of this
// process since the last reset. Stages run side by side, so their sum exceeds the wall
// time. Timers sit around whole slices and batches (never single entries), so keeping
// the figures costs nothing measurable. Read by the benchmarks.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace vindrel::catalog {

enum class ImportStage : int {
    // playlist
    download,    // waiting for and reading body bytes
    split,       // cutting the body into slices of whole lines
    parse,       // the playlist grammar
    rowBuilding, // entries into staging rows, merging slices in order
    inserts,     // staging rows into SQLite
    indexBuilds, // the browsing indexes, at promotion
    promotion,   // the rest of the swap and the first page's positions
    checkpoint,  // copying the log into the file (in the background)
    // guide
    guideDownload, // waiting for and reading body bytes
    inflate,       // gzip
    xml,           // the XML reader
    programmes,    // building the programmes that are kept
    guideInserts,  // programmes into SQLite
    // both
    handOver, // a producer waiting for room in a full hand-over queue
    count
};

// Playlist entries by the way they became rows: straight from their bytes, or through
// the parser (see M3uFastEntries). Counted per slice.
enum class ImportCount : int { fastRows, exactRows, count };

class ImportTimings {
  public:
    static ImportTimings& process() {
        static ImportTimings timings;
        return timings;
    }

    void add(ImportStage stage, std::chrono::nanoseconds spent) {
        ns_[std::size_t(stage)].fetch_add(spent.count(), std::memory_order_relaxed);
    }
    double seconds(ImportStage stage) const {
        return double(ns_[std::size_t(stage)].load(std::memory_order_relaxed)) / 1e9;
    }
    void add(ImportCount what, std::int64_t n) {
        counts_[std::size_t(what)].fetch_add(n, std::memory_order_relaxed);
    }
    std::int64_t count(ImportCount what) const {
        return counts_[std::size_t(what)].load(std::memory_order_relaxed);
    }
    void reset() {
        for (auto& value : ns_)
            value.store(0, std::memory_order_relaxed);
        for (auto& value : counts_)
            value.store(0, std::memory_order_relaxed);
    }

  private:
    std::array<std::atomic<std::int64_t>, std::size_t(ImportStage::count)> ns_{};
    std::array<std::atomic<std::int64_t>, std::size_t(ImportCount::count)> counts_{};
};

// Adds the time from its construction to its destruction (or to stop()) to a stage.
// With `within`, the time is taken off that enclosing stage, whose own timer counts it too.
class StageTimer {
  public:
    explicit StageTimer(ImportStage stage, ImportStage within = ImportStage::count)
        : stage_(stage), within_(within), start_(std::chrono::steady_clock::now()) {}
    ~StageTimer() { stop(); }
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;

    // The time so far; later calls add nothing.
    std::chrono::nanoseconds stop() {
        if (stopped_)
            return {};
        stopped_ = true;
        const auto spent = std::chrono::steady_clock::now() - start_;
        ImportTimings::process().add(stage_, spent);
        if (within_ != ImportStage::count)
            ImportTimings::process().add(within_, -spent);
        return spent;
    }

  private:
    ImportStage stage_;
    ImportStage within_;
    std::chrono::steady_clock::time_point start_;
    bool stopped_ = false;
};

} // namespace vindrel::catalog

// The playlist import's background side: download, parse and conversion to staging rows,
// spread over several threads so that a playlist of hundreds of thousands of entries
// is ready about as fast as it arrives.
//
//   download thread   cuts the body into slices of whole lines (about 1 MiB each) and
//                     follows the "#EXTM3U" lines, so each slice knows the header
//                     attributes in force where it starts;
//   slice parsers     parse slices side by side, each as if the slice began right after
//                     an accepted URL line, and turn their entries into staging rows;
//   merger            takes the slices in playlist order, checks that assumption (the
//                     slice before must have ended with nothing pending, else the slice
//                     is parsed again from that state), numbers untitled entries, adds
//                     the categories met for the first time and hands batches over.
//
// The result is exactly what one parser reading the whole body would produce.
#include "catalog/m3u/m3u_client.h"

#include "catalog/core/catalog_limits.h"
#include "catalog/core/import_timings.h"
#include "catalog/m3u/m3u_fast_entry.h"
#include "common/await_task.h"
#include "common/errors.h"
#include "common/text.h"

#include <QSet>
#include <QThread>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace vindrel::catalog {

namespace {

// Slice parsers: half the cores this process may use (the download, the merger and
// the database thread, the import's slowest step, need the rest), one to four. On two
// cores one parser keeps ahead of the database, and a second one only takes time from
// it and from the event loop.
int sliceParsers() {
    return std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}

struct SliceJob {
    qsizetype index = 0;
    QByteArray text; // whole lines, each ended by "\n"
    M3uAttributes headerAttributes;
};

struct PreparedEntry {
    ContentType type = ContentType::live;
    QString categoryId;
    QString group;
    qsizetype row = -1;                 // in PreparedSlice::rows; -1 for an untitled entry
    std::unique_ptr<M3uEntry> untitled; // numbered by the merger, which alone knows the count
    qsizetype localNumber = 0;
    // False when an entry of the slice before it had its type and category: the merger
    // then knows the category already (and categoryId and group stay empty).
    bool mayMeetCategory = true;
};

struct PreparedSlice {
    QByteArray text;
    M3uAttributes headerAttributes;
    StagingRows rows;
    std::vector<PreparedEntry> entries;
    M3uParserState end;
    qsizetype acceptedUrlLines = 0;
    qsizetype fastRows = 0; // entries made straight from their bytes
    std::optional<QString> guideUrl;
    std::exception_ptr failure;
};

// Hands slices from the download thread to the parsers and, in order, to the merger.
// At most `limit` slices are between submission and merging, so memory stays bounded
// whatever the playlist's size.
class SliceBoard {
  public:
    explicit SliceBoard(qsizetype limit) : limit_(limit) {}

    // Download thread. Throws BatchChannelCancelled once the merger stopped.
    void submit(SliceJob job) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return stopped_ || submitted_ - merged_ < limit_; });
        if (stopped_)
            throw BatchChannelCancelled();
        jobs_.push_back(std::move(job));
        ++submitted_;
        work_.notify_one();
    }
    // Download thread: no more slices; a failure reaches the merger after the slices
    // submitted before it.
    void endSubmitting(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        submitting_ = false;
        failure_ = failure;
        work_.notify_all();
        ready_.notify_all();
    }

    // Parsers: the next slice to parse, none when there is no more work.
    std::optional<SliceJob> takeJob() {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return stopped_ || !jobs_.empty() || !submitting_; });
        if (stopped_ || jobs_.empty())
            return std::nullopt;
        SliceJob job = std::move(jobs_.front());
        jobs_.pop_front();
        return job;
    }
    void deliver(qsizetype index, PreparedSlice slice) {
        std::lock_guard lock(mutex_);
        results_.emplace(index, std::move(slice));
        ready_.notify_all();
    }

    // Merger: the next slice in playlist order; none after the last one, or the
    // download's failure.
    std::optional<PreparedSlice> next() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] {
            return stopped_ || results_.count(merged_) > 0 ||
                   (!submitting_ && merged_ == submitted_);
        });
        if (stopped_)
            throw BatchChannelCancelled();
        if (const auto it = results_.find(merged_); it != results_.end()) {
            PreparedSlice slice = std::move(it->second);
            results_.erase(it);
            ++merged_;
            room_.notify_all();
            return slice;
        }
        if (failure_)
            std::rethrow_exception(failure_);
        return std::nullopt;
    }
    // Merger: give up; pending work is dropped and the download stops.
    void stop() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        jobs_.clear();
        results_.clear();
        room_.notify_all();
        work_.notify_all();
        ready_.notify_all();
    }

  private:
    const qsizetype limit_;
    std::mutex mutex_;
    std::condition_variable room_, work_, ready_;
    std::deque<SliceJob> jobs_;
    std::map<qsizetype, PreparedSlice> results_;
    qsizetype submitted_ = 0;
    qsizetype merged_ = 0;
    bool submitting_ = true;
    bool stopped_ = false;
    std::exception_ptr failure_;
};

bool startsWithExtm3u(QByteArrayView text) {
    return text.size() >= 7 && qstrnicmp(text.data(), "#EXTM3U", 7) == 0;
}

// Download thread: whole lines into slices, cut after a URL-like line once a slice is
// big enough (so that the next one usually starts with nothing pending).
class SliceSplitter {
  public:
    SliceSplitter(SliceBoard& board, qsizetype sliceBytes)
        : board_(board), sliceBytes_(std::max<qsizetype>(1, sliceBytes)),
          maxSliceBytes_(std::max<qsizetype>(4 * sliceBytes_, M3uLineSplitter::kMaxLineBytes)),
          lineSink_([this](QByteArrayView raw) { line(raw); }) {}

    // Runs of ordinary lines ("\n" ends, no header, no blanks to drop) are copied as
    // they are; every other line goes through line(), as all did once. A line ended by
    // "\r\n" is ordinary too and is copied without its "\r", as line() would take it
    // (the empty line between the two breaks is blank): some providers end every line so.
    void feed(QByteArrayView bytes) {
        const char* p = bytes.data();
        const char* const end = p + bytes.size();
        if (lines_.hasPartial()) {
            const char* lineEnd = p;
            while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r')
                ++lineEnd;
            if (lineEnd == end) {
                lines_.feed(bytes, lineSink_);
                return;
            }
            lines_.feed(QByteArrayView(p, lineEnd + 1 - p), lineSink_);
            p = lineEnd + 1;
        }
        const char* run = p; // ordinary lines not yet copied
        while (p < end) {
            const auto* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            if (!nl)
                break;
            const char* const textEnd = nl > p && nl[-1] == '\r' ? nl - 1 : nl;
            const auto first = static_cast<unsigned char>(*p);
            const bool ordinary =
                first >= 0x21 && first < 0x80 && textEnd - p <= M3uLineSplitter::kMaxLineBytes &&
                !std::memchr(p, '\r', std::size_t(textEnd - p)) &&
                !(first == '#' && startsWithExtm3u(QByteArrayView(p, textEnd - p)));
            if (!ordinary) {
                copyRun(run, p);
                lines_.feed(QByteArrayView(p, nl + 1 - p), lineSink_);
                p = run = nl + 1;
                continue;
            }
            if (textEnd != nl) {
                copyRun(run, textEnd);
                current_.text.append('\n');
                run = nl + 1;
            }
            p = nl + 1;
            const qsizetype size = current_.text.size() + (p - run);
            if ((first != '#' && size >= sliceBytes_) || size >= maxSliceBytes_) {
                copyRun(run, p);
                run = p;
                flush();
            }
        }
        copyRun(run, p);
        if (p < end)
            lines_.feed(QByteArrayView(p, end - p), lineSink_);
    }
    void finish() {
        lines_.finish(lineSink_);
        flush();
    }

  private:
    void line(QByteArrayView raw) {
        qsizetype b = 0;
        while (b < raw.size() && (raw[b] == ' ' || raw[b] == '\t'))
            ++b;
        if (b == raw.size())
            return; // blank: the parser skips it too
        const auto first = static_cast<unsigned char>(raw[b]);
        if (first == '#') {
            if (startsWithExtm3u(raw.sliced(b)))
                header_ = parseAttributes(trimText(QString::fromUtf8(raw)));
        } else if (first < 0x21 || first >= 0x80) {
            // Other white space may come first: decide as the parser does.
            const QString text = trimText(QString::fromUtf8(raw));
            if (text.startsWith(u"#EXTM3U", Qt::CaseInsensitive))
                header_ = parseAttributes(text);
        }
        current_.text.append(raw);
        current_.text.append('\n');
        // Cut after a URL-like line, or anywhere once directives pile up without one (a
        // body of endless "#EXTINF" lines): the merger then reads the next slice again
        // from the pending state, so the result is the same and memory stays bounded.
        if ((first != '#' && current_.text.size() >= sliceBytes_) ||
            current_.text.size() >= maxSliceBytes_)
            flush();
    }

    void copyRun(const char* begin, const char* end) {
        if (end > begin)
            current_.text.append(begin, end - begin);
    }

    void flush() {
        if (current_.text.isEmpty())
            return;
        current_.index = nextIndex_++;
        SliceJob job = std::exchange(current_, SliceJob());
        current_.headerAttributes = header_;
        current_.text.reserve(std::min<qsizetype>(sliceBytes_, kPlaylistSliceBytes) + 4096);
        const StageTimer waiting(ImportStage::handOver, ImportStage::split);
        board_.submit(std::move(job));
    }

    SliceBoard& board_;
    const qsizetype sliceBytes_;
    const qsizetype maxSliceBytes_;
    M3uLineSplitter lines_;
    M3uLineSplitter::LineSink lineSink_;
    SliceJob current_;
    M3uAttributes header_;
    qsizetype nextIndex_ = 0;
};

// A parser thread's work on one slice. Plain entries go straight from their bytes to
// rows; the parser makes the others, turned into rows as they come so the order holds.
// `fast` belongs to the calling parser thread, which reuses it from slice to slice.
PreparedSlice prepareSlice(SliceJob job, M3uFastEntries& fast) {
    PreparedSlice out;
    out.headerAttributes = job.headerAttributes;
    try {
        M3uParserState start;
        start.headerAttributes = job.headerAttributes;
        const M3uPlaylistParser* reader = nullptr;
        M3uPlaylistParser parser(
            [&out, &reader](M3uEntry&& entry) {
                PreparedEntry prepared;
                prepared.type = entry.type;
                prepared.categoryId = m3uCategoryId(entry.group);
                prepared.group = entry.group;
                const auto& numbered = reader->numberedTitles();
                if (!numbered.empty() && numbered.back().first == qsizetype(out.entries.size())) {
                    prepared.localNumber = numbered.back().second;
                    prepared.untitled = std::make_unique<M3uEntry>(std::move(entry));
                } else {
                    prepared.row = out.rows.itemCount();
                    out.rows.addItem(entry.type, catalogItemFromM3u(entry));
                }
                out.entries.push_back(std::move(prepared));
            },
            [&out](const std::optional<QString>& url) {
                if (url && !out.guideUrl)
                    out.guideUrl = url;
            },
            std::move(start), 0);
        reader = &parser;
        fast.setRows(out.rows);
        parser.setFastEntrySink([&out, &fast](QByteArrayView extinf, QByteArrayView url) {
            const qsizetype row = out.rows.itemCount();
            const std::optional<M3uFastEntries::Taken> taken = fast.take(extinf, url);
            if (!taken)
                return false;
            ++out.fastRows;
            PreparedEntry prepared;
            prepared.type = taken->type;
            prepared.mayMeetCategory = taken->firstOfItsCategory;
            if (prepared.mayMeetCategory) {
                prepared.categoryId = *taken->categoryId;
                prepared.group = *taken->group;
            }
            prepared.row = row;
            out.entries.push_back(std::move(prepared));
            return true;
        });
        // A large provider's entry takes about 300 bytes, and about as many in its row.
        out.entries.reserve(std::size_t(job.text.size() / 256));
        out.rows.reserve(job.text.size() / 256, job.text.size() + job.text.size() / 8);
        {
            // Rows are made while parsing: the two are one stage here.
            const StageTimer timer(ImportStage::parse);
            parser.feed(job.text);
            parser.finishPart();
        }
        out.end = parser.state();
        out.acceptedUrlLines = parser.acceptedUrlLines();
    } catch (...) {
        out.failure = std::current_exception();
    }
    out.text = std::move(job.text); // for a second parse, should the slice before end mid-entry
    return out;
}

// Gathers staging rows in playlist order: the categories met for the first time, a
// progress batch whenever a content type has kPlaylistBatchEntries more entries, and the
// rows themselves once kStagingRowsPerWrite have gathered (then the rest at the end).
class StagingBatcher {
  public:
    explicit StagingBatcher(M3uStagingChannel& channel) : channel_(channel) {}

    void add(const M3uEntry& entry) {
        meetCategory(entry.type, m3uCategoryId(entry.group), entry.group);
        rows_.addItem(entry.type, catalogItemFromM3u(entry));
        counted(entry.type);
    }
    void addPrepared(const PreparedEntry& entry, const StagingRows& rows) {
        if (entry.mayMeetCategory)
            meetCategory(entry.type, entry.categoryId, entry.group);
        rows_.addItemFrom(rows, entry.row);
        counted(entry.type);
    }
    // A slice without untitled entries: its rows follow in one piece, after the progress
    // reports their entries make (so a report may go before rows of entries it counts).
    void addPreparedSlice(const std::vector<PreparedEntry>& entries, const StagingRows& rows) {
        for (const PreparedEntry& entry : entries) {
            if (entry.mayMeetCategory)
                meetCategory(entry.type, entry.categoryId, entry.group);
            counted(entry.type);
        }
        rows_.append(rows);
        if (rows_.itemCount() >= kStagingRowsPerWrite)
            send(false, true);
    }

    void guideUrl(const std::optional<QString>& url) {
        if (!guideUrlKnown_ && url) {
            guideUrlKnown_ = true;
            guideUrl_ = url;
        }
    }

    qsizetype entries() const { return entries_; }

    void finish() {
        if (!rows_.isEmpty() || guideUrl_)
            send(false, true);
    }

  private:
    void meetCategory(ContentType type, const QString& id, const QString& name) {
        QSet<QString>& met = metCategories_[std::size_t(type)];
        if (met.contains(id))
            return;
        met.insert(id);
        rows_.addCategory(type, CatalogCategory{id, name});
    }

    void counted(ContentType type) {
        // Past sizes no real provider reaches the playlist is refused before it fills
        // the disk; nothing is promoted, so the previous catalog stays.
        if (++entries_ > limits_.catalogEntries ||
            ++perType_[std::size_t(type)] > limits_.entriesPerList)
            throw UserFacingError(catalogTooLargeText());
        qsizetype& since = sinceReport_[std::size_t(type)];
        if (++since >= kPlaylistBatchEntries) {
            since = 0;
            send(true, rows_.itemCount() >= kStagingRowsPerWrite);
        }
    }

    void send(bool full, bool withRows) {
        M3uStagingBatch batch;
        if (withRows)
            batch.rows = std::exchange(rows_, StagingRows());
        batch.entriesSoFar = entries_;
        if (full)
            batch.reports.push_back(entries_);
        batch.guideUrl = std::exchange(guideUrl_, std::nullopt);
        // Waiting for the database is no row building.
        const StageTimer waiting(ImportStage::handOver, ImportStage::rowBuilding);
        // A report every 500 entries of a type is a thousand batches for a large playlist;
        // the reader is the UI thread, which takes them between two frames. Reports join
        // a batch of reports still waiting for it instead of holding the parse. Behind a
        // batch of rows they wait, as rows do: the database is behind, and parsing ahead
        // would only fill another batch of rows in memory.
        if (batch.rows.isEmpty())
            channel_.pushMerging(std::move(batch), foldInto);
        else
            channel_.push(std::move(batch));
    }

    static bool foldInto(M3uStagingBatch& queued, M3uStagingBatch& later) {
        if (!queued.rows.isEmpty() || !later.rows.isEmpty())
            return false;
        queued.entriesSoFar = later.entriesSoFar;
        queued.reports.insert(queued.reports.end(), later.reports.begin(), later.reports.end());
        if (!queued.guideUrl)
            queued.guideUrl = std::move(later.guideUrl);
        return true;
    }

    M3uStagingChannel& channel_;
    StagingRows rows_;
    std::array<QSet<QString>, 3> metCategories_;
    std::array<qsizetype, 3> sinceReport_{};
    std::array<qsizetype, 3> perType_{};
    const CatalogLimits limits_ = catalogLimits();
    qsizetype entries_ = 0;
    bool guideUrlKnown_ = false;
    std::optional<QString> guideUrl_;
};

void mergeSlices(SliceBoard& board, M3uStagingChannel& channel) {
    try {
        StagingBatcher batcher(channel);
        M3uParserState state; // after the slices merged so far
        qsizetype accepted = 0;
        while (std::optional<PreparedSlice> slice = board.next()) {
            if (state.hasPending()) {
                // The slice before ended inside an entry: read this one again from there.
                M3uParserState start = std::move(state);
                start.headerAttributes = slice->headerAttributes;
                std::vector<M3uEntry> entries;
                std::optional<QString> guide;
                M3uPlaylistParser parser(
                    [&entries](M3uEntry&& entry) { entries.push_back(std::move(entry)); },
                    [&guide](const std::optional<QString>& url) {
                        if (url && !guide)
                            guide = url;
                    },
                    std::move(start), accepted);
                {
                    const StageTimer timer(ImportStage::parse);
                    parser.feed(slice->text);
                    parser.finishPart();
                }
                const StageTimer timer(ImportStage::rowBuilding);
                ImportTimings::process().add(ImportCount::exactRows, qint64(entries.size()));
                batcher.guideUrl(guide);
                for (const M3uEntry& entry : entries)
                    batcher.add(entry);
                accepted = parser.acceptedUrlLines();
                state = parser.state();
                continue;
            }
            if (slice->failure)
                std::rethrow_exception(slice->failure);
            ImportTimings::process().add(ImportCount::fastRows, slice->fastRows);
            ImportTimings::process().add(ImportCount::exactRows,
                                         qint64(slice->entries.size()) - slice->fastRows);
            batcher.guideUrl(slice->guideUrl);
            const StageTimer timer(ImportStage::rowBuilding);
            const bool untitled =
                std::any_of(slice->entries.begin(), slice->entries.end(),
                            [](const PreparedEntry& entry) { return entry.untitled != nullptr; });
            if (!untitled) {
                batcher.addPreparedSlice(slice->entries, slice->rows);
                accepted += slice->acceptedUrlLines;
                state = std::move(slice->end);
                continue;
            }
            for (PreparedEntry& entry : slice->entries) {
                if (entry.untitled) {
                    entry.untitled->title =
                        QStringLiteral("Elemento ") + QString::number(accepted + entry.localNumber);
                    batcher.add(*entry.untitled);
                } else {
                    batcher.addPrepared(entry, slice->rows);
                }
            }
            accepted += slice->acceptedUrlLines;
            state = std::move(slice->end);
        }
        if (batcher.entries() == 0)
            throw nothingPlayableError();
        batcher.finish();
        channel.close();
    } catch (...) {
        board.stop();
        channel.close(std::current_exception());
    }
}

} // namespace

std::shared_ptr<M3uStagingChannel> streamStagingBatchesInBackground(M3uConfig config,
                                                                    WorkerPool& pool,
                                                                    std::size_t capacity,
                                                                    qsizetype sliceBytes) {
    auto channel = std::make_shared<M3uStagingChannel>(capacity);
    pool.run([channel, config = std::move(config), sliceBytes] {
        // The parsers and the merger are threads of this job, not pool jobs of their
        // own, which could wait behind it.
        const int parserCount = sliceParsers();
        // A slice in flight holds its text, its entries and its rows (a few MB).
        SliceBoard board(parserCount + 3);
        std::vector<std::thread> parsers;
        parsers.reserve(std::size_t(parserCount));
        for (int i = 0; i < parserCount; ++i)
            parsers.emplace_back([&board] {
                M3uFastEntries fast;
                while (std::optional<SliceJob> job = board.takeJob()) {
                    const qsizetype index = job->index;
                    board.deliver(index, prepareSlice(std::move(*job), fast));
                }
            });
        std::thread merger([&board, channel] { mergeSlices(board, *channel); });
        try {
            SliceSplitter splitter(board, sliceBytes);
            M3uClient client(config);
            std::chrono::nanoseconds inSink{0};
            std::function<void(QByteArrayView)> sink = [&splitter, &inSink](QByteArrayView bytes) {
                StageTimer timer(ImportStage::split);
                splitter.feed(bytes);
                inSink += timer.stop();
            };
            const auto reading = std::chrono::steady_clock::now();
            waitForTask(client.readPlaylist(std::move(sink)));
            ImportTimings::process().add(ImportStage::download,
                                         std::chrono::steady_clock::now() - reading - inSink);
            client.close();
            {
                const StageTimer timer(ImportStage::split);
                splitter.finish();
            }
            board.endSubmitting(nullptr);
        } catch (...) {
            board.endSubmitting(std::current_exception());
        }
        merger.join();
        for (std::thread& parser : parsers)
            parser.join();
    });
    return channel;
}

} // namespace vindrel::catalog

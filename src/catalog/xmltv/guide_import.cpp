#include "catalog/xmltv/guide_import.h"

#include "catalog/core/catalog_limits.h"
#include "catalog/core/catalog_logging.h"
#include "catalog/core/import_timings.h"
#include "catalog/database/bulk_write_settings.h"
#include "catalog/http/gzip_stream.h"
#include "catalog/xmltv/guide_store.h"
#include "catalog/xmltv/text_hand_over.h"
#include "catalog/xmltv/xmltv_piece_reader.h"
#include "common/await_task.h"
#include "common/dropped_failure.h"
#include "common/errors.h"
#include "common/translation.h"

#include <QCoroFuture>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <variant>

namespace vindrel::catalog {

namespace {

QString downloadingText() {
    return translate(QStringLiteral("Descargando guía de programas"));
}
QString unavailableText() {
    return translate(QStringLiteral("Guía no disponible; continuando sin EPG"));
}

GuideFilter filterOf(const GuideWindow& window, std::optional<QSet<QString>> channels) {
    GuideFilter filter;
    filter.window = window;
    filter.channels = std::move(channels);
    return filter;
}

struct CancelOnExit {
    std::shared_ptr<GuideChannel> channel;
    std::shared_ptr<TextHandOver> text;
    std::shared_ptr<GuideImportStop> stop;
    std::function<void()> cancelFilter;
    ~CancelOnExit() {
        if (channel)
            channel->cancel();
        if (text)
            text->stop();
        if (stop)
            stop->forget();
        if (cancelFilter)
            cancelFilter();
    }
};

GuideImportOutcome outcome(bool imported, qint64 programmes) {
    GuideImportOutcome o;
    o.imported = imported;
    o.programmes = programmes;
    return o;
}

} // namespace

void GuideImportStop::stop() {
    std::shared_ptr<TextHandOver> text;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        text = text_.lock();
    }
    if (text)
        text->stop();
}

void GuideImportStop::watch(const std::shared_ptr<TextHandOver>& text) {
    bool stopNow = false;
    {
        std::lock_guard lock(mutex_);
        text_ = text;
        stopNow = stopped_;
    }
    if (stopNow)
        text->stop();
}

void GuideImportStop::forget() {
    std::lock_guard lock(mutex_);
    text_.reset();
}

QCoro::Task<void> XmltvClient::parseGuide(QString url, XmltvParser::ProgramSink sink,
                                          GuideFilter filter) {
    // The HTTP layer inflates a gzip body while reading: that time is the inflate stage's.
    const auto started = std::chrono::steady_clock::now();
    const double inflatedBefore = ImportTimings::process().seconds(ImportStage::inflate);
    std::chrono::nanoseconds reading{0};
    DownloadStream stream = co_await downloadStream(*http_, url, guideErrorTexts());
    XmltvBodyParser parser(std::move(sink), std::move(filter));
    while (std::optional<QByteArray> chunk = co_await stream.nextChunk()) {
        const auto at = std::chrono::steady_clock::now();
        parser.feed(*chunk);
        reading += std::chrono::steady_clock::now() - at;
    }
    parser.finish();
    const std::chrono::duration<double> inflating(
        ImportTimings::process().seconds(ImportStage::inflate) - inflatedBefore);
    ImportTimings::process().add(
        ImportStage::guideDownload,
        std::chrono::steady_clock::now() - started - reading -
            std::chrono::duration_cast<std::chrono::nanoseconds>(inflating));
}

QFuture<QList<EpgProgram>> fetchGuideInBackground(QString url, QDateTime windowStart,
                                                  QDateTime windowEnd,
                                                  std::optional<QSet<QString>> channels,
                                                  WorkerPool& pool) {
    const GuideWindow window = GuideWindow::fromTimes(windowStart, windowEnd);
    return pool.run([url = std::move(url), window, channels = std::move(channels)] {
        QList<EpgProgram> programs;
        ProviderHttpClient http;
        XmltvClient client(http);
        waitForTask(client.parseGuide(
            url, [&programs](EpgProgram&& p) { programs.append(std::move(p)); },
            filterOf(window, channels)));
        http.close();
        return programs;
    });
}

namespace {

// Inflated text handed to the guide reader per chunk, and chunks waiting at most.
constexpr qsizetype kGuideTextChunkBytes = 256 * 1024;
constexpr std::size_t kGuideTextChunksInFlight = 4;

// The inflated text, written by the inflater straight into the chunk handed over next.
class GuideTextChunks final : public InflateTarget {
  public:
    explicit GuideTextChunks(TextHandOver& text) : text_(text) {}

    std::span<char> space() override {
        if (chunk_.size() != kGuideTextChunkBytes)
            chunk_.resize(kGuideTextChunkBytes);
        return {chunk_.data() + used_, std::size_t(chunk_.size() - used_)};
    }
    void filled(qsizetype bytes) override {
        used_ += bytes;
        if (used_ == chunk_.size())
            handOver();
    }
    bool isEmpty() const { return used_ == 0; }
    void handOver() {
        const StageTimer waiting(ImportStage::handOver, ImportStage::inflate);
        chunk_.truncate(used_);
        used_ = 0;
        text_.push(std::exchange(chunk_, QByteArray()));
    }
    // A whole chunk of text, after what was written before it.
    void handOver(QByteArray chunk) {
        if (!isEmpty())
            handOver();
        const StageTimer waiting(ImportStage::handOver, ImportStage::inflate);
        text_.push(std::move(chunk));
    }

  private:
    TextHandOver& text_;
    QByteArray chunk_;
    qsizetype used_ = 0;
};

// Download thread: the body, inflated when it is gzip (decided on its bytes), handed
// over in chunks. A body that ends inside a gzip member fails after what came before.
QCoro::Task<void> downloadGuideText(ProviderHttpClient& http, QString url, TextHandOver& text) {
    const auto started = std::chrono::steady_clock::now();
    DownloadStream stream = co_await downloadStream(http, url, guideErrorTexts());
    GuideTextChunks pending(text);
    GzipAutoInflater inflater(pending);
    // Receiving is the download's time, less what the HTTP layer spent inflating (the
    // inflate stage's).
    std::chrono::nanoseconds receiving = std::chrono::steady_clock::now() - started;
    double inflatedByHttp = 0;
    std::exception_ptr failure;
    try {
        for (;;) {
            const auto asked = std::chrono::steady_clock::now();
            const double inflatedBefore = ImportTimings::process().seconds(ImportStage::inflate);
            std::optional<QByteArray> chunk = co_await stream.nextChunk();
            receiving += std::chrono::steady_clock::now() - asked;
            inflatedByHttp +=
                ImportTimings::process().seconds(ImportStage::inflate) - inflatedBefore;
            if (!chunk)
                break;
            const StageTimer timer(ImportStage::inflate);
            // Plain text (a body the HTTP layer inflated, or one never compressed) goes on
            // as it came, unless it came in small pieces.
            if (inflater.passesThrough() && chunk->size() >= kGuideTextChunkBytes / 4)
                pending.handOver(std::move(*chunk));
            else
                inflater.feed(*chunk);
            // What came is read at once, however little: a guide that fails in its first
            // bytes fails then, not once a slow body has brought a full chunk.
            if (!pending.isEmpty() && text.idle())
                pending.handOver();
        }
        inflater.finish();
    } catch (...) {
        failure = std::current_exception();
    }
    ImportTimings::process().add(ImportStage::guideDownload,
                                 receiving - std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                 std::chrono::duration<double>(inflatedByHttp)));
    // The text that arrived before a cut still reaches the reader, ahead of the failure.
    if (!pending.isEmpty())
        pending.handOver();
    if (failure)
        std::rethrow_exception(failure);
}

// Reader thread: the XML of the text, read in pieces side by side, programmes handed over
// in slices. On a failure (the reading's, the download's, or the consumer's leaving) the
// download is told to stop and the slice read so far is handed over before the channel
// ends with the failure.
// Programmes a guide may keep: a number per channel for each day of the window, and one in
// all. A guide past them is no real one; it fails before it fills the disk.
class GuideVolume {
  public:
    explicit GuideVolume(const std::optional<GuideWindow>& window)
        : limits_(catalogLimits()),
          perChannel_(limits_.programmesPerChannelDay * windowDays(window)) {}

    void count(const EpgProgram& p) {
        if (++total_ > limits_.guideProgrammes || ++channels_[p.stream_id] > perChannel_)
            throw UserFacingError(catalogTooLargeText());
    }

  private:
    static qsizetype windowDays(const std::optional<GuideWindow>& window) {
        if (!window)
            return 16; // the widest window: 14 days back, 2 ahead
        constexpr qint64 kDayMs = 24 * 3600 * 1000;
        return qsizetype(
            std::max<qint64>(1, (window->endMs - window->startMs + kDayMs - 1) / kDayMs));
    }

    const CatalogLimits limits_;
    const qsizetype perChannel_;
    qsizetype total_ = 0;
    QHash<QString, qsizetype> channels_;
};

// The filter of a guide import, known only once the guide answered: reading the catalog's
// channel keys is a pass over every row, which a guide that is not there need not cost.
class FilterHandOver {
  public:
    void set(GuideFilter filter) {
        std::lock_guard lock(mutex_);
        filter_ = std::move(filter);
        ready_.notify_all();
    }
    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        ready_.notify_all();
    }
    // Reader thread. Throws BatchChannelCancelled once the import gave up.
    GuideFilter wait() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return filter_ || cancelled_; });
        if (!filter_)
            throw BatchChannelCancelled();
        return std::move(*filter_);
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::optional<GuideFilter> filter_;
    bool cancelled_ = false;
};

// The filter itself, or one handed over after the reader announced that the guide answered
// (an empty slice, the channel's first).
using FilterSource = std::variant<GuideFilter, std::shared_ptr<FilterHandOver>>;

void readGuideText(TextHandOver& text, GuideChannel& channel, FilterSource source) {
    // Filled on the reader's merging thread, until the reader is gone.
    QList<EpgProgram> slice;
    std::exception_ptr failure;
    try {
        std::optional<QByteArray> first;
        GuideFilter filter;
        if (auto* handOver = std::get_if<std::shared_ptr<FilterHandOver>>(&source)) {
            // A failed download fails here, before anything is asked of the catalog.
            first = text.next();
            channel.push(QList<EpgProgram>());
            filter = (*handOver)->wait();
        } else {
            filter = std::move(std::get<GuideFilter>(source));
        }
        GuideVolume volume(filter.window);
        XmltvPieceReader reader(
            [&](EpgProgram&& p) {
                volume.count(p);
                slice.append(std::move(p));
                if (slice.size() >= kGuideSliceProgrammes) {
                    const StageTimer waiting(ImportStage::handOver, ImportStage::programmes);
                    channel.push(std::exchange(slice, QList<EpgProgram>()));
                }
            },
            std::move(filter));
        std::exception_ptr cut;
        if (first)
            reader.feed(std::move(*first));
        for (;;) {
            std::optional<QByteArray> chunk;
            try {
                chunk = text.next();
            } catch (...) {
                cut = std::current_exception();
                break;
            }
            if (!chunk)
                break;
            reader.feed(std::move(*chunk));
        }
        if (cut) {
            // What arrived before a cut is still read; a failure found in it comes first.
            reader.finishShort();
            std::rethrow_exception(cut);
        }
        reader.finish();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            if (!slice.isEmpty())
                channel.push(std::move(slice));
            channel.close();
            return;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    text.stop();
    // What was read before a cut or a syntax error is still good guide data.
    try {
        if (!slice.isEmpty())
            channel.push(std::move(slice));
    } catch (...) {
        logDroppedFailure(lcCatalog(), "guide: handing over the programmes read before a failure");
    }
    channel.close(failure);
}

// A guide being read: its programmes, and its text, which the consumer stops when it gives
// up so that the download ends at once whatever the body still sends.
struct GuideStream {
    std::shared_ptr<GuideChannel> channel;
    std::shared_ptr<TextHandOver> text;
};

GuideStream streamGuide(QString url, FilterSource source, WorkerPool& pool, std::size_t capacity) {
    GuideStream stream;
    stream.channel = std::make_shared<GuideChannel>(capacity);
    stream.text = std::make_shared<TextHandOver>(kGuideTextChunksInFlight);
    pool.run([channel = stream.channel, text = stream.text, url = std::move(url),
              source = std::move(source)]() mutable {
        // Inflating and reading the XML take cores of their own: the reader and its
        // threads belong to this job, not to pool jobs, which could wait behind it.
        std::thread reader([text, channel, source = std::move(source)]() mutable {
            readGuideText(*text, *channel, std::move(source));
        });
        try {
            ProviderHttpClient http;
            // A reader that gave up closes the client on this thread, which ends the wait
            // for the next bytes (the download's loop runs this thread's events).
            QObject wake;
            ProviderHttpClient* const client = &http;
            text->setStopHook([&wake, client] {
                QMetaObject::invokeMethod(
                    &wake, [client] { client->close(); }, Qt::QueuedConnection);
            });
            std::exception_ptr failure;
            try {
                waitForTask(downloadGuideText(http, url, *text));
            } catch (...) {
                failure = std::current_exception();
            }
            text->setStopHook({});
            http.close();
            if (failure)
                std::rethrow_exception(failure);
            text->close();
        } catch (...) {
            text->close(std::current_exception());
        }
        reader.join();
    });
    return stream;
}

} // namespace

std::shared_ptr<GuideChannel> streamGuideInBackground(QString url, GuideWindow window,
                                                      std::optional<QSet<QString>> channels,
                                                      WorkerPool& pool, std::size_t capacity) {
    return streamGuide(std::move(url), filterOf(window, std::move(channels)), pool, capacity)
        .channel;
}

namespace {

constexpr std::size_t kGuideStoresInFlight = 2;

// Page cache of a guide import. Rows arrive grouped by channel, so inserts touch few
// pages at a time: a quarter of the bulk default keeps their speed and leaves room for
// the pieces read side by side.
constexpr int kGuideImportCacheKiB = kGuideBulkCacheKiB / 4;

QCoro::Task<GuideImportOutcome> importSteps(CatalogDatabase& database, QString url,
                                            ImportProgress progress,
                                            ProviderStillActive expectActiveSource,
                                            const Clock& clock, WorkerPool& pool,
                                            std::shared_ptr<GuideImportStop> stop) {
    reportImportProgress(progress, downloadingText(), 0.85);
    const QDateTime now = clock.now();
    std::optional<GuideWindow> window;
    std::exception_ptr catchupFailure;

    qint64 gathered = 0;
    std::exception_ptr guideFailure;
    {
        CancelOnExit guard;
        const auto filter = std::make_shared<FilterHandOver>();
        guard.cancelFilter = [filter] { filter->cancel(); };
        // One slice is gathered while the next is queued behind it: the database thread
        // need not wait for this coroutine between two slices.
        const auto chain = std::make_shared<GuideStoreChain>();
        std::deque<std::pair<QFuture<void>, qsizetype>> storing;
        const auto awaitOldest = [&]() -> QCoro::Task<void> {
            auto [future, size] = std::move(storing.front());
            storing.pop_front();
            co_await future;
            gathered += size;
        };
        bool gathering = false;
        try {
            // The download starts at once; what to keep is read once the guide answered.
            GuideStream stream = streamGuide(url, filter, pool, 4);
            guard.channel = stream.channel;
            guard.text = stream.text;
            if (stop) {
                guard.stop = stop;
                stop->watch(stream.text);
            }
            gathering = true;
            co_await beginGuideGathering(database);
            while (std::optional<QList<EpgProgram>> slice = co_await guard.channel->next()) {
                if (!window) {
                    try {
                        window = GuideWindow::around(now, co_await maxCatchupDays(database));
                    } catch (...) {
                        catchupFailure = std::current_exception();
                    }
                    if (catchupFailure)
                        break;
                    filter->set(filterOf(*window, co_await guideChannelKeys(database)));
                    continue;
                }
                expectStillActive(expectActiveSource);
                const qsizetype size = slice->size();
                storing.emplace_back(gatherEpgPrograms(database, std::move(*slice), clock, chain),
                                     size);
                if (storing.size() >= kGuideStoresInFlight)
                    co_await awaitOldest();
            }
            while (!storing.empty())
                co_await awaitOldest();
            if (catchupFailure)
                std::rethrow_exception(catchupFailure);
            expectStillActive(expectActiveSource);
            // The whole guide replaces the stored one, or nothing does.
            co_await commitGatheredGuide(database, *window);
            gathering = false;
            co_await database.markEpgSynced();
        } catch (...) {
            guideFailure = std::current_exception();
            // The guide is optional: the failure itself is not shown.
            if (!catchupFailure)
                logDroppedFailure(lcCatalog(), "guide import");
        }
        // Slices handed to the database before a failure are done before their rows go.
        while (!storing.empty()) {
            try {
                co_await awaitOldest();
            } catch (...) {
                storing.clear();
            }
        }
        if (guideFailure && gathering) {
            try {
                co_await discardGatheredGuide(database);
            } catch (...) {
                // The table is the connection's own and goes with it.
                logDroppedFailure(lcCatalog(), "guide import: dropping the gathered rows");
            }
        }
    }
    // Reading the catch-up days is no guide failure: it propagates, unless the provider went
    // meanwhile (its file closed under the read), which is what the caller must hear.
    if (catchupFailure) {
        expectStillActive(expectActiveSource);
        std::rethrow_exception(catchupFailure);
    }
    if (!guideFailure)
        co_return outcome(true, gathered);

    expectStillActive(expectActiveSource);
    co_await database.markEpgSynced();
    reportImportProgress(progress, unavailableText(), 0.9);
    GuideImportOutcome failed = outcome(false, 0);
    failed.failure = describeError(guideFailure);
    co_return failed;
}

} // namespace

QCoro::Task<GuideImportOutcome> importGuide(CatalogDatabase& database, QString url,
                                            ImportProgress progress,
                                            ProviderStillActive expectActiveSource,
                                            const Clock& clock, WorkerPool& pool,
                                            std::shared_ptr<GuideImportStop> stop) {
    // The gathered guide lives in temporary files, not in memory.
    const BulkWriteSettings previous =
        co_await beginBulkWrites(database, kGuideImportCacheKiB, BulkTempStorage::files);
    std::optional<GuideImportOutcome> result;
    std::exception_ptr failure;
    const ProviderStillActive stillActive = expectActiveSource;
    try {
        result = co_await importSteps(database, std::move(url), std::move(progress),
                                      std::move(expectActiveSource), clock, pool, stop);
    } catch (...) {
        failure = std::current_exception();
    }
    std::exception_ptr restoreFailure;
    try {
        co_await endBulkWrites(database, previous);
    } catch (...) {
        restoreFailure = std::current_exception();
    }
    // A provider change closes the file under the import: that, not the closed file, is
    // the failure to report.
    if (failure || restoreFailure)
        expectStillActive(stillActive);
    if (failure) {
        if (restoreFailure)
            logDroppedFailure(lcCatalog(), "guide import: restoring the write settings");
        std::rethrow_exception(failure);
    }
    if (restoreFailure)
        std::rethrow_exception(restoreFailure);
    co_return *result;
}

} // namespace vindrel::catalog

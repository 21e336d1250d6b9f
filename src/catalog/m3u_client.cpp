#include "catalog/m3u_client.h"

#include "common/await_task.h"
#include "common/translation.h"

#include <QSet>
#include <QStringDecoder>
#include <array>
#include <thread>
#include <vector>

namespace vindrel::catalog {

namespace {

UserFacingError notAPlaylist() {
    return UserFacingError(translate(QStringLiteral("La URL no parece una lista M3U válida.")));
}

bool mentionsExtinf(QStringView text) {
    return text.toString().toUpper().contains(QLatin1String("#EXTINF"));
}

} // namespace

M3uClient::M3uClient(M3uConfig config)
    : config_(std::move(config)), http_(createProviderHttpClient()) {}

M3uClient::~M3uClient() {
    close();
}

void M3uClient::close() {
    http_->close();
}

QCoro::Task<void> M3uClient::parsePlaylist(M3uPlaylistParser::EntrySink entrySink,
                                           M3uPlaylistParser::GuideUrlSink guideUrlSink) {
    DownloadStream stream = co_await downloadStream(*http_, config_.playlistUrl, m3uErrorTexts());
    M3uPlaylistParser parser(std::move(entrySink), std::move(guideUrlSink));
    while (std::optional<QByteArray> chunk = co_await stream.nextChunk())
        parser.feed(*chunk);
    parser.finish();
}

QCoro::Task<void> M3uClient::probePlaylist(std::chrono::milliseconds headTimeout) {
    DownloadStream stream =
        co_await downloadStream(*http_, config_.playlistUrl, m3uErrorTexts(), headTimeout);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text;
    while (std::optional<QByteArray> chunk = co_await stream.nextChunk()) {
        // Only the new text (and the few characters before it that may start the
        // directive) needs looking at.
        const qsizetype from = std::max<qsizetype>(0, text.size() - 6);
        text += decoder.decode(*chunk);
        if (mentionsExtinf(QStringView(text).sliced(from)))
            co_return; // dropping the stream cancels the rest of the body
        if (text.size() >= kProbeMaxChars)
            throw notAPlaylist();
    }
    throw notAPlaylist();
}

QFuture<PlaylistResult> fetchPlaylistInBackground(M3uConfig config, WorkerPool& pool) {
    return pool.run([config = std::move(config)] {
        PlaylistResult result;
        M3uClient client(config);
        waitForTask(client.parsePlaylist(
            [&result](M3uEntry&& entry) { result.entries.append(std::move(entry)); },
            [&result](const std::optional<QString>& url) {
                if (!result.guideUrl && url)
                    result.guideUrl = url;
            }));
        client.close();
        return result;
    });
}

namespace {

// Entries handed from the parse to the conversion in slices of this many.
constexpr std::size_t kEntriesPerSlice = 1000;

struct EntrySlice {
    std::vector<M3uEntry> entries;
    std::optional<QString> guideUrl;
};
using EntrySliceChannel = BatchChannel<EntrySlice>;

// Turns the entries of one playlist into staging rows, on the conversion thread: the
// categories met for the first time, a progress batch whenever a content type has
// kPlaylistBatchEntries more entries, and the rows themselves once kStagingRowsPerWrite
// have gathered (then the rest at the end).
class StagingBatcher {
  public:
    explicit StagingBatcher(M3uStagingChannel& channel) : channel_(channel) {}

    void add(const M3uEntry& entry) {
        const auto type = std::size_t(entry.type);
        QString categoryId = m3uCategoryId(entry.group);
        if (!metCategories_[type].contains(categoryId)) {
            metCategories_[type].insert(categoryId);
            CatalogCategory category;
            category.id = std::move(categoryId);
            category.name = entry.group;
            rows_.addCategory(entry.type, category);
        }
        rows_.addItem(entry.type, catalogItemFromM3u(entry));
        ++entries_;
        if (++sinceReport_[type] >= kPlaylistBatchEntries) {
            sinceReport_[type] = 0;
            send(true, rows_.itemCount() >= kStagingRowsPerWrite);
        }
    }

    void guideUrl(const std::optional<QString>& url) {
        if (!guideUrlKnown_ && url) {
            guideUrlKnown_ = true;
            guideUrl_ = url;
        }
    }

    void finish() {
        if (!rows_.isEmpty() || guideUrl_)
            send(false, true);
    }

  private:
    void send(bool full, bool withRows) {
        M3uStagingBatch batch;
        if (withRows)
            batch.rows = std::exchange(rows_, StagingRows());
        batch.entriesSoFar = entries_;
        batch.full = full;
        batch.guideUrl = std::exchange(guideUrl_, std::nullopt);
        channel_.push(std::move(batch));
    }

    M3uStagingChannel& channel_;
    StagingRows rows_;
    std::array<QSet<QString>, 3> metCategories_;
    std::array<qsizetype, 3> sinceReport_{};
    qsizetype entries_ = 0;
    bool guideUrlKnown_ = false;
    std::optional<QString> guideUrl_;
};

// The conversion thread: reads slices until the parse ends, and settles the staging
// channel. A failure here (the reader gave up, a bad entry) stops the parse.
void convertSlices(EntrySliceChannel& slices, M3uStagingChannel& channel) {
    try {
        StagingBatcher batcher(channel);
        while (std::optional<EntrySlice> slice = slices.next().result()) {
            batcher.guideUrl(slice->guideUrl);
            for (const M3uEntry& entry : slice->entries)
                batcher.add(entry);
        }
        batcher.finish();
        channel.close();
    } catch (...) {
        slices.cancel();
        channel.close(std::current_exception());
    }
}

} // namespace

std::shared_ptr<M3uStagingChannel>
streamStagingBatchesInBackground(M3uConfig config, WorkerPool& pool, std::size_t capacity) {
    auto channel = std::make_shared<M3uStagingChannel>(capacity);
    pool.run([channel, config = std::move(config)] {
        // Download and parse here, conversion to rows beside it on a thread of its own
        // (not a second pool job, which could wait behind this one).
        auto slices = std::make_shared<EntrySliceChannel>(4);
        std::thread conversion([slices, channel] { convertSlices(*slices, *channel); });
        try {
            EntrySlice slice;
            slice.entries.reserve(kEntriesPerSlice);
            M3uClient client(config);
            waitForTask(client.parsePlaylist(
                [&](M3uEntry&& entry) {
                    slice.entries.push_back(std::move(entry));
                    if (slice.entries.size() >= kEntriesPerSlice) {
                        slices->push(std::exchange(slice, EntrySlice()));
                        slice.entries.reserve(kEntriesPerSlice);
                    }
                },
                [&](const std::optional<QString>& url) {
                    if (url && !slice.guideUrl)
                        slice.guideUrl = url;
                }));
            client.close();
            if (!slice.entries.empty() || slice.guideUrl)
                slices->push(std::move(slice));
            slices->close();
        } catch (...) {
            slices->close(std::current_exception());
        }
        conversion.join();
    });
    return channel;
}

} // namespace vindrel::catalog

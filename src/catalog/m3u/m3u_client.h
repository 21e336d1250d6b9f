#pragma once
// The client of an M3U provider: playlist download and parse, the quick probe, and the
// background jobs that run the parse on a worker.
#include "catalog/core/provider_config.h"
#include "catalog/database/staging_rows.h"
#include "catalog/http/provider_http.h"
#include "catalog/m3u/m3u_parser.h"
#include "common/batch_channel.h"
#include "common/worker_pool.h"

#include <QCoroTask>
#include <QFuture>
#include <chrono>
#include <memory>
#include <vector>

namespace vindrel::catalog {

// The probe waits this long for the response head.
inline constexpr std::chrono::milliseconds kProbeHeadTimeout = std::chrono::seconds(15);
// The probe gives up once it has read this many characters without "#EXTINF".
inline constexpr qsizetype kProbeMaxChars = 262144;
// Entries handed over per batch by the background parse.
inline constexpr qsizetype kPlaylistBatchEntries = 500;

class M3uClient {
  public:
    explicit M3uClient(M3uConfig config);
    ~M3uClient(); // closes
    M3uClient(const M3uClient&) = delete;
    M3uClient& operator=(const M3uClient&) = delete;

    const M3uConfig& config() const { return config_; }
    ProviderHttpClient& http() { return *http_; }
    // Forced and repeatable; later requests fail with the cannot-connect text.
    void close();

    // Downloads the playlist and parses it while it arrives. Fails with the download
    // texts, or with "La lista M3U no contiene contenido reproducible." when nothing
    // playable was found; a failure of a sink ends the parse with that failure.
    QCoro::Task<void> parsePlaylist(M3uPlaylistParser::EntrySink entrySink,
                                    M3uPlaylistParser::GuideUrlSink guideUrlSink = {});
    // The same download, the body handed out as it arrives (the sink may throw to stop).
    QCoro::Task<void> readPlaylist(std::function<void(QByteArrayView)> chunkSink);

    // Succeeds as soon as the text says "#EXTINF" (any case); fails with "La URL no
    // parece una lista M3U válida." when it ends or grows past kProbeMaxChars first.
    QCoro::Task<void> probePlaylist(std::chrono::milliseconds headTimeout = kProbeHeadTimeout);

  private:
    M3uConfig config_;
    std::unique_ptr<ProviderHttpClient> http_;
};

struct PlaylistResult {
    QList<M3uEntry> entries;
    // The first guide URL a header line named; none when no header had one.
    std::optional<QString> guideUrl;
};

// The whole playlist parsed on a worker that builds and closes its own client.
QFuture<PlaylistResult> fetchPlaylistInBackground(M3uConfig config,
                                                  WorkerPool& pool = WorkerPool::shared());

// Staging rows gather to this many entries before they are written, one transaction
// per write. Up to four such batches are held at once (being gathered, in the channel,
// queued on the database thread and being written), a few MB each at this size; the
// staging table has no key until the promotion, so a commit only appends pages, and
// fewer rows per write would cost commits and trips through the UI thread.
inline constexpr qsizetype kStagingRowsPerWrite = 10000;

struct M3uStagingBatch {
    StagingRows rows;           // entries of any types and first-met categories; may be empty
    qsizetype entriesSoFar = 0; // entries of all types parsed up to this batch
    // Entries of all types so far each time a type reached kPlaylistBatchEntries more, in
    // order (none at the end). A batch without rows is folded into one without rows still
    // waiting for the reader, so a reader that fell behind gets several at once.
    std::vector<qsizetype> reports;
    std::optional<QString> guideUrl; // set on the first batch after a header named one
};
using M3uStagingChannel = BatchChannel<M3uStagingBatch>;

// The body is parsed in slices of about this many bytes, side by side.
inline constexpr qsizetype kPlaylistSliceBytes = 1024 * 1024;

// The playlist parsed and turned into staging rows on a worker, handed over as batches:
// a full batch whenever a content type has kPlaylistBatchEntries more entries (carrying
// rows once kStagingRowsPerWrite have gathered), then one with the rest. The UI thread
// only passes the rows on to the database. Reports fold into a batch of reports waiting
// for the reader, so the capacity bounds the batches of rows held there: the database is
// the slower side, and more would only take memory (tens of MB each).
std::shared_ptr<M3uStagingChannel>
streamStagingBatchesInBackground(M3uConfig config, WorkerPool& pool = WorkerPool::shared(),
                                 std::size_t capacity = 1,
                                 qsizetype sliceBytes = kPlaylistSliceBytes);

} // namespace vindrel::catalog

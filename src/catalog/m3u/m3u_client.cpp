/*
 * Downloads an M3U playlist and either pushes the body through a parser chunk by chunk, or stops
 * as soon as the text shows the directive it looks for. The full parse is built on the plain
 * chunked read, with the parser as the receiver, and is finished once the body ends. The
 * background job runs that same parse on a worker and gathers its output into one result.
 */
#include "catalog/m3u/m3u_client.h"

#include "common/await_task.h"
#include "common/translation.h"

#include <QSet>
#include <QStringDecoder>
#include <array>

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

QCoro::Task<void> M3uClient::readPlaylist(std::function<void(QByteArrayView)> chunkSink) {
    DownloadStream stream = co_await downloadStream(*http_, config_.playlistUrl, m3uErrorTexts());
    while (std::optional<QByteArray> chunk = co_await stream.nextChunk())
        chunkSink(*chunk);
}

QCoro::Task<void> M3uClient::parsePlaylist(M3uPlaylistParser::EntrySink entrySink,
                                           M3uPlaylistParser::GuideUrlSink guideUrlSink) {
    // Shared because std::function needs a copyable callable, and the parser is used again here
    // after the sink has been moved away.
    auto parser =
        std::make_shared<M3uPlaylistParser>(std::move(entrySink), std::move(guideUrlSink));
    std::function<void(QByteArrayView)> sink = [parser](QByteArrayView bytes) {
        parser->feed(bytes);
    };
    co_await readPlaylist(std::move(sink));
    parser->finish();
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
        // The decoder keeps its state between chunks, so a character split across two of them
        // still decodes. If 100 characters end in "#EXT", the search starts at 94 and finds the
        // directive at 96.
        text += decoder.decode(*chunk);
        if (mentionsExtinf(QStringView(text).sliced(from)))
            co_return; // dropping the stream cancels the rest of the body
        // Tested after the search, so a directive in the chunk that crosses the limit still
        // counts.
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

} // namespace vindrel::catalog

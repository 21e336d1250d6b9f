#include "catalog/m3u_client.h"

#include "common/await_task.h"
#include "common/translation.h"

#include <QStringDecoder>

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

M3uClient::~M3uClient() { close(); }

void M3uClient::close() { http_->close(); }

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

std::shared_ptr<PlaylistChannel> streamPlaylistInBackground(M3uConfig config, WorkerPool& pool,
                                                            std::size_t capacity) {
    auto channel = std::make_shared<PlaylistChannel>(capacity);
    pool.run([channel, config = std::move(config)] {
        try {
            M3uClient client(config);
            PlaylistPiece piece;
            bool guideUrlKnown = false;
            waitForTask(client.parsePlaylist(
                [&](M3uEntry&& entry) {
                    piece.entries.append(std::move(entry));
                    if (piece.entries.size() >= kPlaylistBatchEntries)
                        channel->push(std::exchange(piece, PlaylistPiece()));
                },
                [&](const std::optional<QString>& url) {
                    if (!guideUrlKnown && url) {
                        guideUrlKnown = true;
                        piece.guideUrl = url;
                    }
                }));
            client.close();
            if (!piece.entries.isEmpty() || piece.guideUrl)
                channel->push(std::move(piece));
            channel->close();
        } catch (...) {
            channel->close(std::current_exception());
        }
    });
    return channel;
}

} // namespace vindrel::catalog

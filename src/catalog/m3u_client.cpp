#include "catalog/m3u_client.h"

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

// The per-type pending rows of one playlist, on the worker.
class StagingBatcher {
  public:
    explicit StagingBatcher(M3uStagingChannel& channel) : channel_(channel) {}

    void add(const M3uEntry& entry) {
        Pending& p = pending_[std::size_t(entry.type)];
        QString categoryId = m3uCategoryId(entry.group);
        if (!p.metCategories.contains(categoryId)) {
            p.metCategories.insert(categoryId);
            CatalogCategory category;
            category.id = std::move(categoryId);
            category.name = entry.group;
            p.categories.append(std::move(category));
        }
        p.items.append(catalogItemFromM3u(entry));
        ++entries_;
        if (p.items.size() >= kPlaylistBatchEntries)
            send(entry.type, true);
    }

    void guideUrl(const std::optional<QString>& url) {
        if (!guideUrlKnown_ && url) {
            guideUrlKnown_ = true;
            guideUrl_ = url;
        }
    }

    void finish() {
        for (const ContentType type : kContentTypes)
            if (!pending_[std::size_t(type)].items.isEmpty() ||
                !pending_[std::size_t(type)].categories.isEmpty())
                send(type, false);
        if (guideUrl_) // a header after the last entry
            send(ContentType::live, false);
    }

  private:
    struct Pending {
        QSet<QString> metCategories;
        QList<CatalogCategory> categories;
        QList<CatalogItem> items;
    };

    void send(ContentType type, bool full) {
        Pending& p = pending_[std::size_t(type)];
        M3uStagingBatch batch;
        batch.type = type;
        batch.categories = std::exchange(p.categories, QList<CatalogCategory>());
        batch.items = std::exchange(p.items, QList<CatalogItem>());
        batch.entriesSoFar = entries_;
        batch.full = full;
        batch.guideUrl = std::exchange(guideUrl_, std::nullopt);
        p.items.reserve(kPlaylistBatchEntries);
        channel_.push(std::move(batch));
    }

    M3uStagingChannel& channel_;
    std::array<Pending, 3> pending_;
    qsizetype entries_ = 0;
    bool guideUrlKnown_ = false;
    std::optional<QString> guideUrl_;
};

} // namespace

std::shared_ptr<M3uStagingChannel>
streamStagingBatchesInBackground(M3uConfig config, WorkerPool& pool, std::size_t capacity) {
    auto channel = std::make_shared<M3uStagingChannel>(capacity);
    pool.run([channel, config = std::move(config)] {
        try {
            StagingBatcher batcher(*channel);
            M3uClient client(config);
            waitForTask(client.parsePlaylist(
                [&batcher](M3uEntry&& entry) { batcher.add(entry); },
                [&batcher](const std::optional<QString>& url) { batcher.guideUrl(url); }));
            client.close();
            batcher.finish();
            channel->close();
        } catch (...) {
            channel->close(std::current_exception());
        }
    });
    return channel;
}

} // namespace vindrel::catalog

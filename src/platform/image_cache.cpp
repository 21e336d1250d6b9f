/*
 * Loads http and https images for QML and keeps the decoded results in memory, most recently used
 * first, above a disk cache of downloads. A provider request is queued to the cache's thread,
 * where load() tries memory, then downloads under a size and a time limit, has a worker decode the
 * bytes and stores the image. The list, its index and the byte total describe the same entries and
 * must change together; no lock guards them.
 */
#include "platform/image_cache.h"

#include "common/detached_task.h"
#include "common/errors.h"
#include "common/worker_pool.h"
#include "platform/platform_logging.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDir>
#include <QImageReader>
#include <QMetaEnum>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPointer>
#include <QQuickAsyncImageProvider>
#include <QTimer>
#include <limits>
#include <string>

namespace vindrel::platform {

namespace {

// The requested size is part of the key, since images are stored as decoded for it: a request of
// 200 by 0 ends in "#200x0" and shares nothing with one of 400 by 0.
QString cacheKey(const QUrl& url, const QSize& size) {
    return url.toString(QUrl::FullyEncoded) + u'#' + QString::number(size.width()) + u'x' +
           QString::number(size.height());
}

// Images are only ever scaled down. A 4000x3000 image asked for at 400 by 0 gets the bound 400 by
// the largest int and decodes at 400x300; a 200x150 one keeps its size. With both sides 0 or less
// no bound applies.
QImage decodeImage(const QByteArray& bytes, const QSize& requestedSize) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // A side of 0 or less leaves that side free (QML asks by width alone).
    QSize bound = requestedSize;
    if (bound.width() <= 0 && bound.height() > 0)
        bound.setWidth(std::numeric_limits<int>::max());
    if (bound.height() <= 0 && bound.width() > 0)
        bound.setHeight(std::numeric_limits<int>::max());
    // The scaled size must be set before read(). When the header gives no valid size, the image is
    // decoded in full.
    if (bound.width() > 0 && bound.height() > 0 && full.isValid() &&
        (full.width() > bound.width() || full.height() > bound.height()))
        reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        throw FormatError(
            QStringLiteral("the image does not decode: %1").arg(reader.errorString()));
    return image;
}

// Why a download failed, without its address: Qt's own error texts carry the
// whole URL (a provider's logo URL may hold its login), and QML prints the
// text of a failed image as it is.
std::string downloadFailure(QNetworkReply::NetworkError error, int status, bool timedOut) {
    // Tested first because the deadline aborts the reply, perhaps after a status has arrived; a
    // slow body would otherwise be reported as "HTTP 200".
    if (timedOut)
        return "the image download passed its time limit";
    if (status > 0)
        return "the image download failed: HTTP " + std::to_string(status);
    const char* name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return std::string("the image download failed: ") + (name ? name : "network error");
}

// One request from the QML image loader, answered from the cache's thread.
class CacheResponse : public QQuickImageResponse {
  public:
    QQuickTextureFactory* textureFactory() const override {
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override { return error_; }
    // The result is stored before the signal because the loader reads it in answer. Nothing may
    // touch the response afterwards, as the loader is then free to delete it.
    void finish(QImage image, QString error) {
        image_ = std::move(image);
        error_ = std::move(error);
        emit finished();
    }

  private:
    QImage image_;
    QString error_;
};

class CacheProvider : public QQuickAsyncImageProvider {
  public:
    explicit CacheProvider(ImageCache* cache) : cache_(cache) {}

    QQuickImageResponse* requestImageResponse(const QString& id,
                                              const QSize& requestedSize) override {
        auto* response = new CacheResponse;
        QPointer<ImageCache> cache = cache_;
        // The loader thread asks; the cache works on its own thread. The
        // response lives until it has said finished, exactly once.
        QMetaObject::invokeMethod(
            cache_.data(),
            [cache, response, id, requestedSize] {
                if (!cache) {
                    response->finish({}, QStringLiteral("the image cache is gone"));
                    return;
                }
                // The lambda captures nothing and takes all it needs as parameters: those are
                // copied into the coroutine's frame, while captures would die with the closure at
                // the first suspension.
                auto run = [](QPointer<ImageCache> c, CacheResponse* r, QString address,
                              QSize size) -> QCoro::Task<void> {
                    QImage image;
                    QString error;
                    try {
                        QUrl url(address); // named: no temporary inside a co_await
                        image = co_await c->load(std::move(url), size);
                    } catch (const std::exception& e) {
                        // A failed load becomes the response's error text, so finish() is still
                        // reached and the QML image does not stay loading.
                        error = QString::fromUtf8(e.what());
                    }
                    r->finish(std::move(image), std::move(error));
                };
                startDetached(run(cache, response, id, requestedSize), lcPlatform(),
                              QStringLiteral("image load"));
            },
            Qt::QueuedConnection);
        return response;
    }

  private:
    QPointer<ImageCache> cache_;
};

} // namespace

ImageCache::ImageCache(const QString& diskCacheDir, QObject* parent)
    : QObject(parent), network_(std::make_unique<QNetworkAccessManager>()) {
    QDir().mkpath(diskCacheDir);
    // This holds the bytes as downloaded, so an address asked for at a new size misses in memory
    // but can still be answered from disk.
    auto* disk = new QNetworkDiskCache(network_.get());
    disk->setCacheDirectory(diskCacheDir);
    network_->setCache(disk);
}

ImageCache::~ImageCache() = default;

// Both limits are at least 1. A load reads them before its first wait, so downloads under way keep
// the old ones.
void ImageCache::setDownloadLimits(qint64 maxBytes, int transferTimeoutMs) {
    maxImageBytes_ = std::max<qint64>(1, maxBytes);
    transferTimeoutMs_ = std::max(1, transferTimeoutMs);
}

// A limit of 0 turns the memory cache off: insert() then trims each image straight away.
void ImageCache::setMemoryLimits(int maxEntries, qint64 maxBytes) {
    maxEntries_ = std::max(0, maxEntries);
    maxBytes_ = std::max<qint64>(0, maxBytes);
    trim();
}

// splice() moves the list node without invalidating iterators, so the index stays right. The
// pointer holds only until the entry is replaced or trimmed; copy the image before any wait.
const QImage* ImageCache::lookup(const QString& key) {
    const auto it = index_.find(key);
    if (it == index_.end())
        return nullptr;
    entries_.splice(entries_.begin(), entries_, it.value());
    return &entries_.front().image;
}

void ImageCache::insert(const QString& key, const QImage& image) {
    // Two loads of one key can overlap and both insert. The older entry goes first, so its bytes
    // are not counted twice.
    if (const auto it = index_.find(key); it != index_.end()) {
        memoryBytes_ -= it.value()->bytes;
        entries_.erase(it.value());
        index_.erase(it);
    }
    const qint64 bytes = image.sizeInBytes();
    entries_.push_front({key, image, bytes});
    index_.insert(key, entries_.begin());
    memoryBytes_ += bytes;
    // The new image can itself be dropped here when it alone passes the byte limit.
    trim();
}

// Drops from the least recently used end until both limits hold. With a limit of 1000 bytes, a
// newer entry of 600 and an older one of 500 make 1100, so the older goes and 600 remain.
void ImageCache::trim() {
    while (!entries_.empty() && (int(entries_.size()) > maxEntries_ || memoryBytes_ > maxBytes_)) {
        memoryBytes_ -= entries_.back().bytes;
        index_.remove(entries_.back().key);
        entries_.pop_back();
    }
}

QCoro::Task<QImage> ImageCache::load(QUrl url, QSize requestedSize) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        throw FormatError(QStringLiteral("images load only from http and https addresses"));
    const QString key = cacheKey(url, requestedSize);
    if (const QImage* cached = lookup(key))
        co_return *cached;

    // Becomes null if the cache is destroyed during a wait; the signals and the insert below are
    // then skipped.
    QPointer<ImageCache> self(this);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    ++networkRequests_;
    // Deleted later, not at once, because the coroutine may end while the reply is still emitting
    // a signal.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        network_->get(request), [](QNetworkReply* r) { r->deleteLater(); });
    // Cut as soon as the declared length or the bytes so far pass the limit.
    // The network is read at most twice the limit ahead, so the body is never
    // held whole. Shared: the reply may still signal after this frame is gone.
    const auto tooLarge = std::make_shared<bool>(false);
    const qint64 maxBytes = maxImageBytes_;
    QNetworkReply* raw = reply.get();
    // The buffer must be larger than the limit for an excess to show: with a limit of 1000, a
    // buffer of 1000 could never hold the 1001st byte, and the transfer would stall until the
    // deadline.
    raw->setReadBufferSize(2 * maxBytes);
    const auto cutWhenTooLarge = [raw, maxBytes, tooLarge] {
        // A missing length header reads as 0 and passes, leaving the byte count to decide. The
        // flag stops a second abort, and is set before the first because abort() itself emits
        // signals.
        if (*tooLarge ||
            (raw->bytesAvailable() <= maxBytes &&
             raw->header(QNetworkRequest::ContentLengthHeader).toLongLong() <= maxBytes))
            return;
        *tooLarge = true;
        raw->abort();
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, cutWhenTooLarge);
    QObject::connect(raw, &QNetworkReply::readyRead, raw, cutWhenTooLarge);
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, cutWhenTooLarge);
    // The whole transfer, a trickle included, ends by this time.
    QTimer deadline;
    deadline.setSingleShot(true);
    const auto timedOut = std::make_shared<bool>(false);
    QObject::connect(&deadline, &QTimer::timeout, raw, [raw, timedOut] {
        *timedOut = true;
        raw->abort();
    });
    deadline.start(transferTimeoutMs_);
    if (!raw->isFinished())
        co_await qCoro(raw).waitForFinished();
    deadline.stop();
    // Checked before the reply's error, since the abort also leaves one and would pass for a
    // network failure.
    if (*tooLarge) {
        // Logged without the address: a provider's logo URL may carry its login.
        qCWarning(lcPlatform) << "image refused: larger than" << maxBytes << "bytes";
        if (self)
            emit loadFailed(url.toString(), true);
        throw FormatError(QStringLiteral("the image is larger than the limit"));
    }
    if (reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // The flag is true for 4xx answers, as for oversized and undecodable images: 404 gives
        // true, 503 or no answer (status 0) false.
        if (self)
            emit loadFailed(url.toString(), status >= 400 && status < 500);
        throw std::runtime_error(downloadFailure(reply->error(), status, *timedOut));
    }
    const QByteArray bytes = reply->readAll();
    if (reply->attribute(QNetworkRequest::SourceIsFromCacheAttribute).toBool())
        --networkRequests_;
    // Named, not written inside the co_await: GCC 12 destroys such lambdas twice.
    auto decode = [bytes, requestedSize] { return decodeImage(bytes, requestedSize); };
    QImage image;
    try {
        // Decoding runs on a worker to keep the cache's thread free; the lambda owns its copy of
        // the bytes.
        image = co_await WorkerPool::shared().run(std::move(decode));
    } catch (const FormatError&) {
        if (self)
            emit loadFailed(url.toString(), true);
        throw;
    }
    if (self)
        insert(key, image);
    co_return image;
}

// Each call makes a new provider for the caller to own; all of them share this cache.
QQuickImageProvider* ImageCache::createProvider() {
    return new CacheProvider(this);
}

} // namespace vindrel::platform

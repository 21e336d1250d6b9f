#pragma once
// Downloaded images: a disk cache across runs and a bounded memory cache of
// decoded images, with decoding on a background worker. Only http and https
// addresses are loaded. Serves QML through an image provider:
// "image://<provider id>/<address>".
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSize>
#include <QUrl>
#include <list>
#include <memory>

class QQuickImageProvider;

namespace vindrel::platform {

class ImageCache : public QObject {
    Q_OBJECT
  public:
    // diskCacheDir: folder of the disk cache (created when missing).
    explicit ImageCache(const QString& diskCacheDir, QObject* parent = nullptr);
    ~ImageCache() override;

    // A poster or logo is small: an answer past maxBytes, or still running
    // after transferTimeoutMs, is cut and the load fails.
    static constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;
    static constexpr int kTransferTimeoutMs = 30000;
    void setDownloadLimits(qint64 maxBytes, int transferTimeoutMs);

    void setMemoryLimits(int maxEntries, qint64 maxBytes);
    int memoryEntries() const { return int(entries_.size()); }
    qint64 memoryBytes() const { return memoryBytes_; }
    int networkRequests() const { return networkRequests_; }

    // The decoded image, scaled down to fit requestedSize when it is valid.
    // Fails with FormatError for an address that is not http(s), an image
    // that does not decode or an answer over the size limit, and with
    // std::runtime_error when the download fails or passes its time limit.
    QCoro::Task<QImage> load(QUrl url, QSize requestedSize = {});

    // A provider for a QML engine (which owns it); it forwards to this cache,
    // which must outlive the engine.
    QQuickImageProvider* createProvider();

  signals:
    // A load failed. permanent: the server refused the address (HTTP 4xx), its
    // bytes are no image or too many; other failures (time-outs, lost
    // connections) may pass on a later try.
    void loadFailed(const QString& address, bool permanent);

  private:
    struct Entry {
        QString key;
        QImage image;
        qint64 bytes = 0;
    };
    const QImage* lookup(const QString& key);
    void insert(const QString& key, const QImage& image);
    void trim();

    std::unique_ptr<QNetworkAccessManager> network_;
    std::list<Entry> entries_; // most recent first
    QHash<QString, std::list<Entry>::iterator> index_;
    int maxEntries_ = 200;
    qint64 maxBytes_ = 64 * 1024 * 1024;
    qint64 memoryBytes_ = 0;
    int networkRequests_ = 0;
    qint64 maxImageBytes_ = kMaxImageBytes;
    int transferTimeoutMs_ = kTransferTimeoutMs;
};

} // namespace vindrel::platform

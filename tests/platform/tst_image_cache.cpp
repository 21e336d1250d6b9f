// The image cache over 127.0.0.1: memory hits, limits, the disk cache across
// instances, refused addresses, answers too large or too slow, and the QML
// image provider.
#include "common/errors.h"
#include "platform/image_cache.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QSignalSpy>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vindrel;
using namespace vindrel::platform;
using test::FixtureReply;

namespace {

// Encodes a plain image in memory. The buffer writes straight into bytes and has to be open before
// save() can use it.
QByteArray png(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The one-hour lifetime lets a later cache instance answer from disk without asking the server,
// which diskCacheOutlivesTheMemoryCache() depends on.
FixtureReply image(QSize size, QColor colour) {
    FixtureReply reply = FixtureReply::text(png(size, colour));
    reply.contentType = "image/png";
    reply.header("Cache-Control", "max-age=3600");
    return reply;
}

// A server on 127.0.0.1 that streams up to 100 MiB of image bytes to one
// client, as fast as the client takes them, and counts what it could send
// before the client hung up.
class FloodServer {
  public:
    static constexpr qint64 kTotal = 100 * 1024 * 1024;

    explicit FloodServer(bool declareLength) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at 0, so the system picks a free one and getsockname() reads it back
        // for url().
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The socket already listens here, so a client that connects before the thread reaches
        // accept() waits in the queue and is not refused.
        thread_ = std::thread([this, declareLength] { serve(declareLength); });
    }
    // Shutting the listener down wakes a thread still blocked in accept(), without which join()
    // would hang if no client ever came. The descriptor is closed only after the thread has
    // finished with it.
    ~FloodServer() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/huge.png").arg(port_)); }
    // Waits for the streaming to end; the bytes that went out.
    qint64 waitForSent() {
        thread_.join();
        // An idle thread takes the place of the joined one, because the destructor joins again and
        // joining a finished std::thread object throws.
        thread_ = std::thread([] {});
        return sent_;
    }

  private:
    void serve(bool declareLength) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            return;
        char request[4096];
        ::recv(client, request, sizeof request, 0);
        // Without a declared length the body ends when the connection closes, so the client cannot
        // know the size beforehand and has to count what arrives.
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n" +
                                (declareLength ? "Content-Length: " + QByteArray::number(kTotal)
                                               : QByteArray("Connection: close")) +
                                "\r\n\r\n";
        ::send(client, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
        const QByteArray piece(64 * 1024, '\x7f');
        while (sent_ < kTotal) {
            // MSG_NOSIGNAL turns a client that hung up into an error result; otherwise SIGPIPE
            // would end the whole test process.
            const ssize_t n = ::send(client, piece.constData(), size_t(piece.size()), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            // Counts what the kernel accepted, which may be less than a full piece and more than
            // the client has read.
            sent_ += n;
        }
        ::close(client);
    }

    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<qint64> sent_{0};
    std::thread thread_;
};

// Linux gives ru_maxrss in KiB. It is a peak that never falls, so a body that was held and freed
// again still shows.
qint64 peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace

class ImageCacheTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::FixtureServer> server_;
    std::unique_ptr<test::TempDir> dir_;

  private slots:
    void init() {
        server_ = std::make_unique<test::FixtureServer>();
        dir_ = std::make_unique<test::TempDir>();
        server_->on("/red.png", image({40, 30}, Qt::red));
        server_->on("/green.png", image({40, 30}, Qt::green));
        server_->on("/blue.png", image({40, 30}, Qt::blue));
        // Fitted into 100 by 100 this shrinks to a quarter, 100 by 75, since the width reaches the
        // bound first.
        server_->on("/big.png", image({400, 300}, Qt::white));
        server_->on("/broken.png", FixtureReply::text("not an image"));
    }
    void cleanup() {
        // Runs the deletions left by deleteLater() while the server still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server_.reset();
    }

    void decodesAndServesRepeatsFromMemory() {
        ImageCache cache(dir_->file("cache"));
        const QImage first = test::runTask(cache.load(server_->url("/red.png")));
        QCOMPARE(first.size(), QSize(40, 30));
        QCOMPARE(first.pixelColor(5, 5), QColor(Qt::red));
        test::runTask(cache.load(server_->url("/red.png")));
        QCOMPARE(server_->requestCount("/red.png"), 1);
        QCOMPARE(cache.memoryEntries(), 1);
        // A requested size scales down, keeping the proportions.
        QCOMPARE(test::runTask(cache.load(server_->url("/big.png"), QSize(100, 100))).size(),
                 QSize(100, 75));
    }

    void memoryStaysWithinItsLimits() {
        ImageCache cache(dir_->file("cache"));
        // The byte limit is far above three small images, so here the count of 2 decides.
        cache.setMemoryLimits(2, 64 * 1024 * 1024);
        for (const char* path : {"/red.png", "/green.png", "/blue.png"})
            test::runTask(cache.load(server_->url(path)));
        QCOMPARE(cache.memoryEntries(), 2);
        // Entries are counted by their decoded size of four bytes per pixel, 9600 bytes for two,
        // and not by the size of the PNG.
        QCOMPARE(cache.memoryBytes(), qint64(2 * 40 * 30 * 4));
        // Now the bytes decide: 4800 is exactly one image, which may fill the limit completely.
        // The lower limit takes effect at once, without another load.
        cache.setMemoryLimits(200, 40 * 30 * 4);
        QCOMPARE(cache.memoryEntries(), 1);
        // The one kept is the most recent.
        const int before = cache.networkRequests();
        test::runTask(cache.load(server_->url("/blue.png")));
        QCOMPARE(cache.networkRequests(), before);
    }

    void diskCacheOutlivesTheMemoryCache() {
        {
            ImageCache cache(dir_->file("cache"));
            test::runTask(cache.load(server_->url("/green.png")));
        }
        // Finishes pending deletions, so that nothing left of the first cache is still using the
        // directory when the second one opens it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ImageCache again(dir_->file("cache"));
        const QImage image = test::runTask(again.load(server_->url("/green.png")));
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::green));
        QCOMPARE(server_->requestCount("/green.png"), 1);
        QCOMPARE(again.networkRequests(), 0);
    }

    void refusedAddressesAndBadImages_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("data") << QStringLiteral("data:image/png;base64,AAAA");
        QTest::newRow("no host") << QStringLiteral("http:///x.png");
        QTest::newRow("relative") << QStringLiteral("x.png");
        // The table is filled before init() has started a server, so the real address is not known
        // yet; the test puts it in for this marker.
        QTest::newRow("not an image") << QStringLiteral("BROKEN");
    }
    void refusedAddressesAndBadImages() {
        QFETCH(QString, address);
        if (address == QLatin1String("BROKEN"))
            address = server_->url("/broken.png").toString();
        ImageCache cache(dir_->file("cache"));
        QVERIFY_THROWS_EXCEPTION(FormatError, test::runTask(cache.load(QUrl(address))));
        QCOMPARE(cache.memoryEntries(), 0);
    }

    void missingImageFails() {
        ImageCache cache(dir_->file("cache"));
        // The failure's text is what QML prints: it names no address, which
        // may carry the account's login.
        try {
            // The address carries login data in both its path and its query, the two places that
            // might leak into the message.
            test::runTask(cache.load(server_->url("/ana/s3cret/nothing.png?password=s3cret")));
            QFAIL("a missing image loaded");
        } catch (const std::runtime_error& e) {
            const QString text = QString::fromUtf8(e.what());
            // The whole text is compared, so an address added anywhere in it would fail the test.
            QCOMPARE(text, QStringLiteral("the image download failed: HTTP 404"));
        }
    }

    // 100 MiB from a server that says so up front, or that only streams: the
    // load is cut past the limit, fails as a refused image, and the process
    // never holds the body.
    void oversizedImagesAreCut_data() {
        QTest::addColumn<bool>("declareLength");
        QTest::newRow("declared length") << true;
        QTest::newRow("streamed to the end") << false;
    }
    void oversizedImagesAreCut() {
        QFETCH(bool, declareLength);
        constexpr qint64 kLimit = 2 * 1024 * 1024;
        FloodServer flood(declareLength);
        ImageCache cache(dir_->file("cache"));
        // A minute is ample for 2 MiB over loopback, so the size limit and not the time limit ends
        // the load.
        cache.setDownloadLimits(kLimit, 60000);
        QSignalSpy failed(&cache, &ImageCache::loadFailed);
        const qint64 peakBefore = peakResidentBytes();
        QVERIFY_THROWS_EXCEPTION(FormatError, test::runTask(cache.load(flood.url())));
        QCOMPARE(failed.size(), 1);
        // The second argument is true for an image that is refused for good; the slow transfers
        // below expect false, as they may be tried again.
        QCOMPARE(failed[0][1].toBool(), true);
        QCOMPARE(cache.memoryEntries(), 0);
        // What went out is the limit plus what the sockets buffer on the way.
        const qint64 sent = flood.waitForSent();
        // A client that read to the end would have taken all 100 MiB.
        QVERIFY2(sent < 40 * 1024 * 1024, qPrintable(QString::number(sent)));
        const qint64 grown = peakResidentBytes() - peakBefore;
        QVERIFY2(grown < 48 * 1024 * 1024, qPrintable(QString::number(grown)));
    }

    // A body that stops, or one that trickles on: the transfer's time limit
    // ends it as a failure that a later try may mend.
    void slowImagesFailWithinTheTimeLimit_data() {
        QTest::addColumn<bool>("trickle");
        QTest::newRow("stalls") << false;
        QTest::newRow("trickles") << true;
    }
    void slowImagesFailWithinTheTimeLimit() {
        QFETCH(bool, trickle);
        FixtureReply slow = image({400, 300}, Qt::white);
        if (trickle) {
            // 16 bytes every 100 ms is about 160 bytes a second. Data keeps arriving, so a timeout
            // that restarts with each chunk would never end this transfer.
            slow.chunkSize = 16;
            slow.chunkDelay = std::chrono::milliseconds(100);
        } else {
            slow.stallAfter = 100;
        }
        server_->on("/slow.png", slow);
        constexpr int kLimitMs = 1500;
        ImageCache cache(dir_->file("cache"));
        // The size limit stays at the class's own maximum, which leaves time as the only reason to
        // stop.
        cache.setDownloadLimits(ImageCache::kMaxImageBytes, kLimitMs);
        QSignalSpy failed(&cache, &ImageCache::loadFailed);
        QElapsedTimer clock;
        clock.start();
        bool threw = false;
        try {
            // The helper's own limit of 60 s is far above the cache's 1.5 s, so the cache is the
            // one that gives up.
            test::runTask(cache.load(server_->url("/slow.png")), 60000);
        } catch (const std::runtime_error&) {
            threw = true;
        }
        QVERIFY(threw);
        const qint64 elapsed = clock.elapsed();
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed[0][1].toBool(), false);
        // The lower bound shows that the load waited for its limit and did not fail at once; 100
        // ms allows for timer inaccuracy. The upper bound leaves a busy machine 20 s and still
        // ends well before the helper's minute.
        QVERIFY2(elapsed >= kLimitMs - 100, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < kLimitMs + 20000, qPrintable(QString::number(elapsed)));
        server_->releaseStalls();
    }

    void qmlImagesLoadThroughTheProvider() {
        ImageCache cache(dir_->file("cache"));
        QQmlEngine engine;
        // The engine takes ownership of the provider. It is declared after the cache and so
        // destroyed first, which means the provider goes while its cache still exists.
        engine.addImageProvider(QStringLiteral("poster"), cache.createProvider());
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nImage { property string address; source: "
                          "'image://poster/' + address }",
                          QUrl());
        // The address is set before the bindings are first evaluated, so the image never asks the
        // provider for an empty one.
        std::unique_ptr<QObject> item(component.createWithInitialProperties(
            {{QStringLiteral("address"), server_->url("/blue.png").toString()}}));
        QVERIFY2(item, qPrintable(component.errorString()));
        QTRY_COMPARE(item->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(item->property("sourceSize").toSize(), QSize(40, 30));
        QCOMPARE(cache.memoryEntries(), 1);
    }
};

QTEST_MAIN(ImageCacheTest)
#include "tst_image_cache.moc"

// The image cache over 127.0.0.1: memory hits, limits, the disk cache across
// instances, refused addresses, and the QML image provider.
#include "common/errors.h"
#include "platform/image_cache.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <QBuffer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QTest>

using namespace vindrel;
using namespace vindrel::platform;
using test::FixtureReply;

namespace {

QByteArray png(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

FixtureReply image(QSize size, QColor colour) {
    FixtureReply reply = FixtureReply::text(png(size, colour));
    reply.contentType = "image/png";
    reply.header("Cache-Control", "max-age=3600");
    return reply;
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
        server_->on("/big.png", image({400, 300}, Qt::white));
        server_->on("/broken.png", FixtureReply::text("not an image"));
    }
    void cleanup() {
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
        cache.setMemoryLimits(2, 64 * 1024 * 1024);
        for (const char* path : {"/red.png", "/green.png", "/blue.png"})
            test::runTask(cache.load(server_->url(path)));
        QCOMPARE(cache.memoryEntries(), 2);
        QCOMPARE(cache.memoryBytes(), qint64(2 * 40 * 30 * 4));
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
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 test::runTask(cache.load(server_->url("/nothing.png"))));
    }

    void qmlImagesLoadThroughTheProvider() {
        ImageCache cache(dir_->file("cache"));
        QQmlEngine engine;
        engine.addImageProvider(QStringLiteral("poster"), cache.createProvider());
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nImage { property string address; source: "
                          "'image://poster/' + address }",
                          QUrl());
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

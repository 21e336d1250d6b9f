// The local provider's media routes play on the real engine: the looping live
// TS, the movie with byte ranges and the HLS channel.
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/media_routes.h"
#include "playback_test_support.h"
#include "support/run_task.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using namespace vindrel;
using namespace vindrel::playback;
using namespace vindrel::test;
using Kind = PlayerEvent::Kind;

class TestFixtureMedia : public QObject {
    Q_OBJECT
    fixture::FixtureProvider provider_;
    QString base_;

  private slots:
    // The base URL is read once the provider has been started, and the tests build their URLs from
    // it.
    void initTestCase() {
        useQuietEngine();
        fixture::mediaFiles();
        provider_.addRoutes(fixture::addMediaRoutes);
        provider_.start();
        base_ = QString::fromStdString(provider_.baseUrl());
    }

    // Only the looping TS has no duration to wait for; the HLS channel is expected to tell one,
    // like the files.
    void plays_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("hasDuration");
        QTest::newRow("live ts") << "/live/demo/demo/1.ts" << false;
        QTest::newRow("hls channel") << "/live/demo/demo/2.m3u8" << true;
        QTest::newRow("movie") << "/movie/demo/demo/3.mkv" << true;
        QTest::newRow("episode") << "/series/demo/demo/4.mp4" << true;
    }

    void plays() {
        QFETCH(QString, path);
        QFETCH(bool, hasDuration);
        PlayerTimings timings;
        timings.readyFallback = std::chrono::milliseconds(200);
        VideoPlatformAdapter adapter([] { return createMpvEnginePlayer(); }, timings);
        EventLog log;
        const int id = adapter.createPlayer(base_ + path, {});
        adapter.setEventListener(id, log.listener());
        runTask(adapter.open(id));
        // Waiting for either outcome lets a failed open end the wait at once; the check below then
        // tells which it was.
        QTRY_VERIFY_WITH_TIMEOUT(log.has(Kind::initialized) || log.has(Kind::error), 15000);
        QVERIFY(log.has(Kind::initialized));
        // Size and duration may come after the initialisation on a busy
        // machine (the fallback above is short): wait for what the engine tells.
        QTRY_COMPARE_WITH_TIMEOUT(log.size(), QSize(640, 360), 15000);
        if (hasDuration)
            QTRY_VERIFY_WITH_TIMEOUT(log.durationMs() > 5000, 15000);
        runTask(adapter.play(id));
        // A position past 500 ms shows that playback moves, not merely that the file opened.
        QTRY_VERIFY_WITH_TIMEOUT(runTask(adapter.position(id)) > 500, 10000);
        runTask(adapter.dispose(id));
    }

    void movieAnswersRanges() {
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(base_ + QStringLiteral("/movie/demo/demo/3.mp4")));
        // Both ends of a byte range are included, so 100-199 is 100 bytes, and a server that
        // honours it answers 206 instead of 200.
        request.setRawHeader("Range", "bytes=100-199");
        // The manager is the reply's parent. Declared after it, the reply is deleted first and
        // leaves the parent's list, so it is not deleted twice.
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
        QCOMPARE(reply->readAll().size(), 100);
    }
};

QTEST_GUILESS_MAIN(TestFixtureMedia)
#include "tst_fixture_media.moc"

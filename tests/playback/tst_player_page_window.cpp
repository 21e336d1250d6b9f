// The player page in a real window: the software video item draws the red
// test movie, and the error view shows its text and retry button.
#include "fake_player_catalog.h"
#include "playback/mpv_core.h"
#include "playback/mpv_gl_video_item.h"
#include "playback/player_page_opener.h"
#include "playback/player_screen.h"
#include "playback_test_support.h"
#include "shell/kit/qml_registration.h"
#include "support/fixture_server.h"
#include "support/media_fixtures.h"
#include "support/raw_http_server.h"
#include "support/run_task.h"
#include "support/window_fixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QtTest>

using namespace vindrel;
using namespace vindrel::playback;
using namespace vindrel::test;

// The output choice is process-wide and outlasts a test, so every test that shows a page sets it
// first. The tests also count live engine cores, which makes a page left open by one test visible
// to the next.
class TestPlayerPageWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<PlayerScreen> screenFor(const QString& url,
                                            catalog::ContentType type = catalog::ContentType::vod) {
        // No status client is set here, unlike in the engine tests, so the 404 text in
        // showsTheErrorView has to come without one being supplied.
        PlayerServices services;
        services.catalog = std::make_shared<FakePlayerCatalog>();
        services.timings.retryDelays = {std::chrono::milliseconds(1)};
        catalog::PlaybackSource source;
        source.url = url;
        source.title = QStringLiteral("Roja");
        source.content_type = type;
        catalog::CatalogItem item;
        item.id = QStringLiteral("7");
        item.content_type = type;
        return std::make_unique<PlayerScreen>(std::move(services),
                                              PlayerInputs{item, std::nullopt, source, 0});
    }

    // The view only borrows the screen, so the screen must outlive it: tests reset the view first
    // or declare it after the screen. No test here calls pageShown(), because the loaded page
    // starts the open.
    std::unique_ptr<QQuickView> show(PlayerScreen* screen) {
        return showView(playerPageSource(),
                        {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}},
                        QSize(320, 240));
    }

  private slots:
    void initTestCase() {
        useQuietEngine(true);
        registerVideoPlatform();
        // Both registrations must precede the first view, and the QML snippet in showsTheErrorView
        // imports Vindrel.Playback by name.
        shell::registerShellQml();
        registerPlaybackQml();
        mediaFixtures();
    }

    void drawsTheVideo_data() {
        QTest::addColumn<bool>("software");
        QTest::newRow("software item") << true;
        QTest::newRow("OpenGL item") << false;
    }

    void drawsTheVideo() {
        QFETCH(bool, software);
        // Set before the screen and the view exist, so the page is built with the wanted kind of
        // video item. The class name check below confirms which one it got.
        VideoOutputChoice::forceSoftware(software);
        FixtureServer server;
        FixtureReply red;
        red.contentType = "video/mp4";
        red.body = MediaFixtures::read(mediaFixtures().redMp4);
        server.on(QStringLiteral("/movie/u/p/7.mp4"), red);
        auto screen = screenFor(server.url("/movie/u/p/7.mp4").toString());
        auto view = show(screen.get());
        QVERIFY(view->rootObject());
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Only the OpenGL row depends on the graphics API; the software row runs on whatever the
        // scene graph uses. The question is asked once the window is exposed and its scene graph
        // is running.
        if (!software && view->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
            QSKIP("the scene graph does not run on OpenGL here");
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && screen->controller(), 20000);
        auto* video = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("playerVideo"));
        QVERIFY(video);
        // Compared by its ending because a meta-object's class name includes the namespace. The
        // software row requires the opposite result, so a wrong item fails in either row.
        QCOMPARE(QByteArray(video->metaObject()->className()).endsWith("MpvGlVideoItem"),
                 !software);
        // A rendered frame does not prove that the picture reached the window, so the pixel check
        // follows.
        QTRY_VERIFY_WITH_TIMEOUT(video->property("framesRendered").toInt() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The centre of the 320x240 window, grabbed anew at each retry. The limits leave
                // room for colour shifts in video conversion: 250, 10, 10 passes, while a black or
                // white pixel fails.
                const QColor c = view->grabWindow().pixelColor(160, 120);
                return c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }(),
            10000);
        QCOMPARE(screen->videoSize(), QSize(320, 240));
        // Closing the page releases the render context and then the engine core.
        screen->dispose();
        // The screen is disposed but not yet deleted, so the page can still refer to it while the
        // view is torn down.
        view.reset();
        // One core is expected to remain after the page's own has gone. The later tests compare
        // with a count taken at their start instead.
        QTRY_COMPARE_WITH_TIMEOUT(MpvCore::liveCount(), 1, 10000);
    }

    // Leaving the page at each stage of an open on the real engine: before the
    // engine has answered, once the picture has somewhere to go, once the
    // stream is initialised (seek, tracks, subtitles and play still to come),
    // after the open, and as the subtitle listing follows it.
    void leavingWhileItOpens_data() {
        // These names are matched literally in leavingWhileItOpens, where the last branch takes
        // any other name as "tracks". A new moment needs a branch of its own.
        QTest::addColumn<QString>("moment");
        for (const char* m : {"at once", "video source", "initialised", "opened", "tracks"})
            QTest::newRow(m) << QString::fromLatin1(m);
    }

    void leavingWhileItOpens() {
        QFETCH(QString, moment);
        VideoOutputChoice::forceSoftware(true);
        FixtureServer server;
        FixtureReply red;
        red.contentType = "video/mp4";
        red.body = MediaFixtures::read(mediaFixtures().redMp4);
        server.on(QStringLiteral("/movie/u/p/7.mp4"), red);
        const int cores = MpvCore::liveCount();
        // The rounds follow each other without waiting for the cores to go, so one teardown may
        // overlap the next open. The count after the loop catches any core left behind by the
        // three.
        for (int round = 0; round < 3; ++round) {
            auto screen = screenFor(server.url("/movie/u/p/7.mp4").toString());
            // Both spies are attached before show(), since loading the page starts the open and
            // signals may follow at once.
            QSignalSpy opened(screen.get(), &PlayerScreen::opened);
            QSignalSpy tracks(screen.get(), &PlayerScreen::tracksChanged);
            auto view = show(screen.get());
            QVERIFY(view->rootObject());
            if (moment == QLatin1String("at once"))
                QTRY_VERIFY(screen->isOpening());
            else if (moment == QLatin1String("video source"))
                QTRY_VERIFY_WITH_TIMEOUT(screen->videoSource(), 20000);
            else if (moment == QLatin1String("initialised"))
                QTRY_VERIFY_WITH_TIMEOUT(screen->isInitialized(), 20000);
            else if (moment == QLatin1String("opened"))
                QTRY_VERIFY_WITH_TIMEOUT(opened.size() == 1, 20000);
            else
                // The open's own listing, then the subtitles' after it.
                QTRY_VERIFY_WITH_TIMEOUT(opened.size() == 1 && tracks.size() >= 3, 20000);
            // There is no dispose() first: the page and then the screen are destroyed in whatever
            // state the open has reached. The view goes first because the page refers to the
            // screen.
            view.reset();
            screen.reset();
        }
        QTRY_COMPARE_WITH_TIMEOUT(MpvCore::liveCount(), cores, 20000);
    }

    // Channel changes on one page, with the picture drawn: each change closes
    // the old channel's stream before it opens the new one, and each new
    // channel draws its own picture.
    void zapsNeverHoldTwoStreams_data() {
        QTest::addColumn<bool>("software");
        QTest::newRow("software item") << true;
        QTest::newRow("OpenGL item") << false;
    }

    void zapsNeverHoldTwoStreams() {
        QFETCH(bool, software);
        VideoOutputChoice::forceSoftware(software);
        HeldStreamServer server(MediaFixtures::read(mediaFixtures().liveTs));
        // Counted before the first screen, so the checks below hold however many cores were
        // already alive.
        const int cores = MpvCore::liveCount();
        auto screen =
            screenFor(server.url(QStringLiteral("/live/u/p/1.ts")), catalog::ContentType::live);
        auto view = show(screen.get());
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        if (!software && view->rendererInterface()->graphicsApi() != QSGRendererInterface::OpenGL)
            QSKIP("the scene graph does not run on OpenGL here");
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isOpening() && screen->isInitialized(), 20000);
        auto* video = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("playerVideo"));
        QVERIFY(video);
        // The first channel and the five changes, 2 to 6, make the six connections expected after
        // the loop.
        for (int zap = 2; zap <= 6; ++zap) {
            runTask(screen->openSource(server.url(QStringLiteral("/live/u/p/%1.ts").arg(zap)), 0));
            QTRY_VERIFY_WITH_TIMEOUT(!screen->isOpening() && screen->isInitialized(), 20000);
            QVERIFY(screen->videoSource());
            // The item takes its source from the page, which may pass it on a little later than
            // the screen changes it, hence the wait.
            QTRY_COMPARE_WITH_TIMEOUT(video->property("source").value<QObject*>(),
                                      screen->videoSource(), 10000);
            // The item is kept across changes, so its counter may already be above zero. Reading
            // it after the source has switched means that growth, say from 40 to 41, belongs to
            // the new channel.
            const int frames = video->property("framesRendered").toInt();
            QTRY_VERIFY_WITH_TIMEOUT(video->property("framesRendered").toInt() > frames, 10000);
            QCOMPARE(server.openNow(), 1);
            // The page's engine took the next channel: no second one was started.
            QCOMPARE(MpvCore::liveCount(), cores + 1);
        }
        // An extra connection, such as a reconnect during a change, would raise this above six
        // even if it closed quickly.
        QCOMPARE(server.connectionCount(), 6);
        // openNow() samples one instant per channel; this maximum also catches two streams that
        // overlapped briefly between samples.
        QCOMPARE(server.mostOpenAtOnce(), 1);
        screen->dispose();
        view.reset();
        screen.reset();
        // The server is declared before the screen and the view, so it is still there to see the
        // last stream close.
        QTRY_COMPARE_WITH_TIMEOUT(server.openNow(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(MpvCore::liveCount(), cores, 20000);
    }

    void showsTheErrorView() {
        VideoOutputChoice::forceSoftware(true);
        FixtureServer server;
        server.on(QStringLiteral("/movie/u/p/8.mp4"), FixtureReply::text("gone", 404));
        auto screen = screenFor(server.url("/movie/u/p/8.mp4").toString());
        auto view = show(screen.get());
        QTRY_VERIFY_WITH_TIMEOUT(screen->hasError(), 15000);
        // QML sees the process-wide count of open players.
        QQmlComponent counter(view->engine());
        // Evaluated in the view's own engine, so it reads the same count that the page's QML would
        // see.
        counter.setData("import QtQml\nimport Vindrel.Playback\nQtObject { property int n: "
                        "PlayerOpenCount.value }",
                        QUrl());
        // The caller owns what create() returns. It is null when the snippet fails to compile, and
        // the component's error string then explains why.
        std::unique_ptr<QObject> probe(counter.create());
        QVERIFY2(probe, qPrintable(counter.errorString()));
        QCOMPARE(probe->property("n").toInt(), 1);
        auto* errorView =
            view->rootObject()->findChild<QQuickItem*>(QStringLiteral("playerErrorView"));
        auto* text = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("playerErrorText"));
        auto* button =
            view->rootObject()->findChild<QQuickItem*>(QStringLiteral("playerRetryButton"));
        // All three must be found before any is used, as findChild() returns null for a name that
        // does not exist.
        QVERIFY(errorView && text && button);
        QTRY_VERIFY(errorView->isVisible());
        QCOMPARE(text->property("text").toString(),
                 QStringLiteral("Este contenido ya no está disponible."));
        // The key press below is sent to the window, which passes it to the focused item, so the
        // button must have gained focus by itself.
        QTRY_VERIFY(button->hasActiveFocus());
        // Taken just before the key press, because the first open and its retries have already
        // made requests. Only growth beyond this number shows that the button asked again.
        const int before = server.requestCount(QStringLiteral("/movie/u/p/8.mp4"));
        QTest::keyClick(view.get(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(QStringLiteral("/movie/u/p/8.mp4")) > before,
                                 10000);
        // The path still answers 404, so the retry has to end in the error state as well.
        QTRY_VERIFY_WITH_TIMEOUT(screen->hasError(), 15000);
    }
};

QTEST_MAIN(TestPlayerPageWindow)
#include "tst_player_page_window.moc"

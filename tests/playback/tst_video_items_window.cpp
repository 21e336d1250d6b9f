// Both video items in a real window on the real engine: a playing page is
// opened and left again and again while the engine is still decoding, and a
// red-over-blue film reads the right way up, in the movie and the live layout.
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
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "support/window_items.h"
#include "support/window_shot.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QtTest>

using namespace vindrel;
using namespace vindrel::playback;
using namespace vindrel::test;

namespace {

// The page comes and goes inside a window that stays, as in the application.
const char* kScene = R"QML(
import QtQuick
import Vindrel.Playback

Item {
    id: root
    property PlayerScreen screen
    property bool pageShown: false
    Loader {
        anchors.fill: parent
        active: root.pageShown
        sourceComponent: Component {
            PlayerPage {
                screen: root.screen
            }
        }
    }
}
)QML";

bool isRed(const QColor& c) {
    return c.red() > 180 && c.green() < 80 && c.blue() < 80;
}
bool isBlue(const QColor& c) {
    return c.blue() > 180 && c.red() < 80 && c.green() < 80;
}

} // namespace

class TestVideoItemsWindow : public QObject {
    Q_OBJECT

    TempDir dir_;
    QString scenePath_;
    FixtureServer server_;
    std::unique_ptr<QQuickView> view_;
    // The page's screen while it is shown, so a failed check still leaves it.
    QPointer<PlayerScreen> screen_;

    PlayerScreen* newScreen(bool live, const QString& url = {}) {
        PlayerServices services;
        services.catalog = std::make_shared<FakePlayerCatalog>();
        services.timings.retryDelays = {std::chrono::milliseconds(50)};
        services.timings.hideControls = std::chrono::milliseconds(60000);
        catalog::PlaybackSource source;
        source.url = !url.isEmpty()
                         ? url
                         : server_.url(live ? "/live/u/p/3.ts" : "/movie/u/p/3.mp4").toString();
        source.title = QStringLiteral("Rojo sobre azul");
        source.content_type = live ? catalog::ContentType::live : catalog::ContentType::vod;
        catalog::CatalogItem item;
        item.id = QStringLiteral("3");
        item.content_type = source.content_type;
        screen_ =
            new PlayerScreen(std::move(services), PlayerInputs{item, std::nullopt, source, 0});
        return screen_;
    }

    // False when this window cannot run the item asked for.
    bool showWindow(bool software) {
        VideoOutputChoice::forceSoftware(software);
        view_ = showView(QUrl::fromLocalFile(scenePath_), {}, QSize(640, 360));
        if (!view_->rootObject())
            return false;
        if (!QTest::qWaitForWindowExposed(view_.get()))
            return false;
        return software ||
               view_->rendererInterface()->graphicsApi() == QSGRendererInterface::OpenGL;
    }

    QQuickItem* videoItem() {
        QQuickItem* page = view_->rootObject();
        return page ? findVisibleItem(page, QStringLiteral("playerVideo")) : nullptr;
    }

    void showPage(PlayerScreen* screen) {
        view_->rootObject()->setProperty("screen", QVariant::fromValue<QObject*>(screen));
        view_->rootObject()->setProperty("pageShown", true);
    }

    // Leaves the way the page opener does: the page goes, then the screen.
    static void leavePage(QQuickView& view, PlayerScreen* screen) {
        view.rootObject()->setProperty("pageShown", false);
        screen->dispose();
        screen->deleteLater();
    }

    static bool isType(QQuickItem* item, bool software) {
        return QByteArray(item->metaObject()->className())
            .endsWith(software ? "MpvVideoItem" : "MpvGlVideoItem");
    }

  private slots:
    void initTestCase() {
        useQuietEngine(true);
        registerVideoPlatform();
        shell::registerShellQml();
        registerPlaybackQml();
        scenePath_ = dir_.file(QStringLiteral("scene.qml"));
        QFile file(scenePath_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kScene);
        file.close();
        FixtureReply halves;
        halves.contentType = "video/mp4";
        halves.body = MediaFixtures::read(mediaFixtures().halvesMp4);
        server_.on(QStringLiteral("/movie/u/p/3.mp4"), halves);
        server_.on(QStringLiteral("/live/u/p/3.ts"), halves);
    }
    void cleanup() {
        if (screen_ && view_)
            leavePage(*view_, screen_);
        view_.reset();
        QTRY_COMPARE_WITH_TIMEOUT(MpvCore::liveCount(), 1, 10000);
    }

    void leavingAPlayingPage_data() {
        QTest::addColumn<bool>("software");
        QTest::newRow("software item") << true;
        QTest::newRow("OpenGL item") << false;
    }

    // The engine keeps decoding, and asking for repaints, until the render
    // thread lets go of the item's renderer: after the item has gone.
    void leavingAPlayingPage() {
        QFETCH(bool, software);
        if (!showWindow(software))
            QSKIP("this window does not run the item asked for");
        constexpr int kRounds = 50;
        for (int round = 0; round < kRounds; ++round) {
            PlayerScreen* screen = newScreen(false);
            showPage(screen);
            QTRY_VERIFY_WITH_TIMEOUT(
                videoItem() && videoItem()->property("framesRendered").toInt() > 0, 20000);
            QVERIFY(isType(videoItem(), software));
            // Left at a different moment of playback each round.
            QTRY_VERIFY_WITH_TIMEOUT(screen->isPlaying() &&
                                         videoItem()->property("framesRendered").toInt() >
                                             1 + round % 4,
                                     20000);
            leavePage(*view_, screen);
            QVERIFY(!videoItem());
            // Every engine core of the page is released in the end.
            QTRY_COMPARE_WITH_TIMEOUT(MpvCore::liveCount(), 1, 10000);
        }
    }

    // Until the file has a picture the OpenGL item draws black, and that is not
    // a frame of the video: a channel that sends nothing leaves the count at
    // zero however often the item is drawn (here: at two sizes, two frames each).
    void noFrameCountedBeforeThePicture() {
        if (!showWindow(false))
            QSKIP("this window does not run the OpenGL item");
        HeldStreamServer silent{QByteArray()};
        PlayerScreen* screen = newScreen(true, silent.url(QStringLiteral("/live/u/p/9.ts")));
        showPage(screen);
        // The engine asks for the stream once the item has attached its renderer.
        QTRY_VERIFY_WITH_TIMEOUT(silent.connectionCount() > 0, 20000);
        QVERIFY(videoItem() && isType(videoItem(), false));
        int swapped = 0;
        QObject receiver;
        connect(
            view_.get(), &QQuickWindow::frameSwapped, &receiver, [&swapped] { ++swapped; },
            Qt::QueuedConnection);
        for (const QSize size : {QSize(800, 450), QSize(640, 360)}) {
            const int before = swapped;
            view_->resize(size);
            videoItem()->update();
            QTRY_VERIFY_WITH_TIMEOUT(swapped >= before + 2, 10000);
        }
        QVERIFY(screen->isOpening());
        QCOMPARE(videoItem()->property("framesRendered").toInt(), 0);
        leavePage(*view_, screen);
        QTRY_COMPARE_WITH_TIMEOUT(MpvCore::liveCount(), 1, 10000);
    }

    void rightWayUp_data() {
        QTest::addColumn<bool>("software");
        QTest::addColumn<bool>("live");
        QTest::newRow("software item, movie") << true << false;
        QTest::newRow("software item, live layout") << true << true;
        QTest::newRow("OpenGL item, movie") << false << false;
        QTest::newRow("OpenGL item, live layout") << false << true;
    }

    void rightWayUp() {
        QFETCH(bool, software);
        QFETCH(bool, live);
        if (!showWindow(software))
            QSKIP("this window does not run the item asked for");
        view_->resize(live ? QSize(1280, 720) : QSize(640, 360));
        PlayerScreen* screen = newScreen(live);
        showPage(screen);
        QTRY_VERIFY_WITH_TIMEOUT(videoItem() && videoItem()->property("framesRendered").toInt() > 2,
                                 20000);
        QVERIFY(isType(videoItem(), software));
        QTRY_COMPARE_WITH_TIMEOUT(screen->videoSize(), QSize(640, 360), 10000);
        // The picture's quarter and three-quarter heights, wherever the layout puts it.
        auto pixelAt = [&](qreal fy) {
            QQuickItem* video = videoItem();
            const QPointF at = video->mapToScene(QPointF(video->width() / 2, video->height() * fy));
            const QImage shot = view_->grabWindow();
            const qreal ratio = shot.devicePixelRatio();
            return shot.pixelColor(qRound(at.x() * ratio), qRound(at.y() * ratio));
        };
        QTRY_VERIFY_WITH_TIMEOUT(isRed(pixelAt(0.25)) && isBlue(pixelAt(0.75)), 10000);
        const QString name =
            QStringLiteral("video-items-%1-%2.png")
                .arg(software ? QStringLiteral("software") : QStringLiteral("opengl"),
                     live ? QStringLiteral("live") : QStringLiteral("movie"));
        QVERIFY(saveWindowShot(*view_, name));
        leavePage(*view_, screen);
    }
};

QTEST_MAIN(TestVideoItemsWindow)
#include "tst_video_items_window.moc"

// The player follows the program's own window: the page's view is a child of
// that window and never sees it minimised or hidden, so the program's report
// through the engine interface is what pauses and resumes the film, whether
// the window was minimised or taken off the screen by the window system.
#include "platform/engine.h"
#include "player_rig.h"
#include "runner/linux/main_window.h"

#include <QQuickItem>
#include <QTest>
#include <cstdlib>
#include <xcb/xcb.h>

using namespace vindrel;
using namespace vindrel::test;
using vindrel::catalog::ContentType;

namespace {

// The program's window with its engine, shown for its first frame.
struct HostWindow {
    platform::Engine* engine = nullptr;
    std::unique_ptr<runner::MainWindow> window;

    bool open() {
        const VindrelEngineApi* api = platform::engineApi(
            VINDREL_ENGINE_API_VERSION, [this](platform::Engine& e) { engine = &e; });
        if (!api)
            return false;
        window = std::make_unique<runner::MainWindow>(*api, QStringLiteral("1.0.1.2"));
        VindrelProjectSettings settings{sizeof(VindrelProjectSettings), "", "", 0, nullptr};
        if (!window->createEngine(settings) || !QTest::qWaitFor([this] { return engine; }))
            return false;
        bool shown = false;
        window->onShown = [&] { shown = true; };
        engine->attachRoot(new QQuickItem);
        return QTest::qWaitFor([&] { return shown && window->isExposed(); });
    }
};

// A film playing on the rig in the host's lifecycle, at 38 s and saved once.
bool playFilm(PlayerRig& rig, HostWindow& host) {
    rig.lifecycle = &host.engine->lifecycle();
    rig.make(testSource(ContentType::vod), 0);
    rig.screen->pageShown();
    if (!QTest::qWaitFor([&] {
            return rig.settled() && rig.platform.players[0].playing &&
                   rig.catalog->saves.size() == 1;
        }))
        return false;
    rig.platform.setPosition(0, 38000);
    return QTest::qWaitFor([&] { return rig.screen->controller()->value().positionMs == 38000; }) &&
           rig.keepAwake.last();
}

// Maps or unmaps the window as a window system does, on a connection of its
// own: Qt learns of it only from the server's notice.
bool mapFromOutside(WId window, bool mapped) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const auto id = xcb_window_t(window);
    const xcb_void_cookie_t cookie =
        mapped ? xcb_map_window_checked(connection, id) : xcb_unmap_window_checked(connection, id);
    xcb_generic_error_t* error = xcb_request_check(connection, cookie);
    const bool done = error == nullptr;
    std::free(error);
    xcb_disconnect(connection);
    return done;
}

} // namespace

class PlayerHostWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void hostWindowMinimisedAndHiddenPausesThenResumesInPlace() {
        HostWindow host;
        QVERIFY(host.open());
        platform::Engine* engine = host.engine;
        auto& window = host.window;

        {
            PlayerRig rig;
            QVERIFY(playFilm(rig, host));

            window->showMinimized();
            // The page's own window goes on as shown: only the host knows.
            QVERIFY(engine->view()->isVisible());
            QCOMPARE_NE(engine->view()->visibility(), QWindow::Minimized);
            QTRY_COMPARE(rig.catalog->saves.size(), 2);
            QCOMPARE(rig.catalog->saves[1].positionMs, 38000);
            QTRY_VERIFY(!rig.platform.players[0].playing);
            QCOMPARE(rig.keepAwake.last(), false);
            QVERIFY(rig.screen->isBackgrounded());

            window->hide();
            QTRY_COMPARE(engine->lifecycle().state(), platform::LifecycleState::hidden);
            QCOMPARE(rig.catalog->saves.size(), 2);
            QVERIFY(!rig.platform.players[0].playing);

            window->showNormal();
            QTRY_VERIFY(rig.platform.players[0].playing);
            QVERIFY(!rig.screen->isBackgrounded());
            QCOMPARE(rig.keepAwake.last(), true);
            // In place: the same player, never sought nor reopened.
            QCOMPARE(rig.platform.players.size(), 1);
            QVERIFY(rig.platform.players[0].seeks.isEmpty());
            QCOMPARE(rig.platform.players[0].positionMs, 38000);
        }
        window.reset();
    }

    // A window system that takes the window off the screen without
    // minimising it: the visibility stays, the film is saved and paused all
    // the same, and resumes in place once the window is back.
    void hostWindowUnmappedFromOutsidePausesThenResumesInPlace() {
        HostWindow host;
        QVERIFY(host.open());
        auto& window = host.window;
        {
            PlayerRig rig;
            QVERIFY(playFilm(rig, host));
            const QWindow::Visibility visibility = window->visibility();

            QVERIFY(mapFromOutside(window->winId(), false));
            QTRY_VERIFY(!window->isExposed());
            QCOMPARE(window->visibility(), visibility);
            QTRY_COMPARE(host.engine->lifecycle().state(), platform::LifecycleState::hidden);
            QTRY_COMPARE(rig.catalog->saves.size(), 2);
            QCOMPARE(rig.catalog->saves[1].positionMs, 38000);
            QTRY_VERIFY(!rig.platform.players[0].playing);
            QCOMPARE(rig.keepAwake.last(), false);
            QVERIFY(rig.screen->isBackgrounded());

            QVERIFY(mapFromOutside(window->winId(), true));
            QTRY_VERIFY(rig.platform.players[0].playing);
            QVERIFY(!rig.screen->isBackgrounded());
            QCOMPARE(rig.keepAwake.last(), true);
            QCOMPARE(rig.catalog->saves.size(), 2);
            QCOMPARE(rig.platform.players.size(), 1);
            QVERIFY(rig.platform.players[0].seeks.isEmpty());
            QCOMPARE(rig.platform.players[0].positionMs, 38000);
        }
        window.reset();
    }
};

QTEST_MAIN(PlayerHostWindowTest)
#include "tst_player_host_window.moc"

// The player follows the program's own window: the page's view is a child of
// that window and never sees it minimised or hidden, so the program's report
// through the engine interface is what pauses and resumes the film.
#include "platform/engine.h"
#include "player_rig.h"
#include "runner/linux/main_window.h"

#include <QQuickItem>
#include <QTest>

using namespace vindrel;
using namespace vindrel::test;
using vindrel::catalog::ContentType;

class PlayerHostWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void hostWindowMinimisedAndHiddenPausesThenResumesInPlace() {
        platform::Engine* engine = nullptr;
        const VindrelEngineApi* api = platform::engineApi(
            VINDREL_ENGINE_API_VERSION, [&](platform::Engine& e) { engine = &e; });
        QVERIFY(api);
        auto window = std::make_unique<runner::MainWindow>(*api, QStringLiteral("1.0.1.2"));
        VindrelProjectSettings settings{sizeof(VindrelProjectSettings), "", "", 0, nullptr};
        QVERIFY(window->createEngine(settings));
        QTRY_VERIFY(engine);
        bool shown = false;
        window->onShown = [&] { shown = true; };
        engine->attachRoot(new QQuickItem);
        QTRY_VERIFY(shown);
        QTRY_VERIFY(window->isExposed());

        {
            PlayerRig rig;
            rig.lifecycle = &engine->lifecycle();
            rig.make(testSource(ContentType::vod), 0);
            rig.screen->pageShown();
            QTRY_VERIFY(rig.settled());
            QTRY_VERIFY(rig.platform.players[0].playing);
            QTRY_COMPARE(rig.catalog->saves.size(), 1);
            rig.platform.setPosition(0, 38000);
            QTRY_COMPARE(rig.screen->controller()->value().positionMs, 38000);
            QCOMPARE(rig.keepAwake.last(), true);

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
};

QTEST_MAIN(PlayerHostWindowTest)
#include "tst_player_host_window.moc"

// Opening a source, progress saves, the next episode, favorites, the
// lifecycle and the open-player count, on the fake platform and catalog.
#include "player_rig.h"
#include "support/run_task.h"

#include <QtTest>

using namespace vindrel;
using namespace vindrel::playback;
using namespace vindrel::test;
using catalog::ContentType;

namespace {
catalog::CatalogEpisode episode(const QString& id) {
    catalog::CatalogEpisode e;
    e.id = id;
    e.title = QStringLiteral("Episodio ") + id;
    return e;
}
} // namespace

class TestPlayerScreen : public QObject {
    Q_OBJECT
  private slots:
    void startPositionAndLiveMarker_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<QList<qint64>>("seeks");
        QTest::newRow("movie seeks to its start") << false << QList<qint64>{95000};
        QTest::newRow("live starts at the live edge") << true << QList<qint64>{};
    }

    void startPositionAndLiveMarker() {
        QFETCH(bool, live);
        QFETCH(QList<qint64>, seeks);
        PlayerRig rig;
        rig.make(testSource(live ? ContentType::live : ContentType::vod), 95000);
        QCOMPARE(PlayerOpenCount::instance().value(), 1);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        const auto& player = rig.platform.players[0];
        QCOMPARE(player.seeks, seeks);
        QVERIFY(player.playing);
        QCOMPARE(player.headers.value(QStringLiteral("X-Vindrel-Live")),
                 live ? QStringLiteral("1") : QString());
        QCOMPARE(rig.keepAwake, QList<bool>{true});
        rig.screen.reset();
        QCOMPARE(PlayerOpenCount::instance().value(), 0);
        QCOMPARE(rig.keepAwake.last(), false);
    }

    void theStoredPositionIsTheDefaultStart() {
        PlayerRig rig;
        rig.catalog->resume = std::chrono::milliseconds(61000);
        rig.make(testSource(ContentType::vod));
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.platform.players[0].seeks, QList<qint64>{61000});
    }

    void aSecondOpenWhileOneRunsDoesNothing() {
        PlayerRig rig;
        rig.platform.script = {QStringLiteral("timeout")};
        PlayerTimings t = rig.timings();
        t.openTimeout = std::chrono::milliseconds(5000);
        rig.make(testSource(ContentType::vod), 0, std::nullopt, t);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.screen->isOpening());
        runTask(rig.screen->openSource(QStringLiteral("http://127.0.0.1:9/other.mp4"), 0));
        QCOMPARE(rig.platform.players.size(), 1);
        // Closed during initialisation: the late result neither rebuilds nor plays.
        rig.screen->dispose();
        QTRY_VERIFY(!rig.screen->isOpening());
        QVERIFY(!rig.platform.players[0].playing);
        QVERIFY(rig.platform.players[0].disposed);
        QCOMPARE(rig.platform.players.size(), 1);
    }

    void progressSaves() {
        PlayerRig rig;
        rig.make(testSource(ContentType::vod), 0);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        auto& player = rig.platform.players[0];
        // Value changes while playing: at most one save per 15 s.
        QTRY_COMPARE(rig.catalog->saves.size(), 1);
        for (int i = 1; i <= 5; ++i) {
            rig.clock.advance(2000);
            player.positionMs = i * 2000;
            QTRY_COMPARE(rig.screen->controller()->value().positionMs, i * 2000);
        }
        QTRY_VERIFY(rig.screen->pendingSave().isFinished());
        QCOMPARE(rig.catalog->saves.size(), 1);
        rig.clock.advance(6000);
        player.positionMs = 16000;
        QTRY_COMPARE(rig.catalog->saves.size(), 2);
        QCOMPARE(rig.catalog->saves[1].positionMs, 16000);
        QCOMPARE(rig.catalog->saves[1].durationMs, 100000);
        // A pause saves at once, 2 s after the last save.
        rig.clock.advance(2000);
        player.positionMs = 18000;
        QTRY_COMPARE(rig.screen->controller()->value().positionMs, 18000);
        rig.screen->togglePlay();
        QTRY_COMPARE(rig.catalog->saves.size(), 3);
        QCOMPARE(rig.catalog->saves[2].positionMs, 18000);
    }

    void liveNeverSaves() {
        PlayerRig rig;
        rig.make(testSource(ContentType::live));
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        rig.screen->togglePlay();
        rig.screen->onLifecycleChange(AppLifecycle::hidden);
        runTask(rig.screen->leaveFlow());
        rig.screen.reset();
        QCoreApplication::processEvents();
        QVERIFY(rig.catalog->saves.isEmpty());
    }

    void savesRunInOrderAndLeaveWaitsForThem() {
        PlayerRig rig;
        Gate gate;
        rig.make(testSource(ContentType::vod), 0);
        int closes = 0;
        rig.screen->closePage = [&] { ++closes; };
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        QTRY_COMPARE(rig.catalog->saves.size(), 1);
        rig.catalog->saveGate = &gate;
        rig.screen->leave();
        rig.screen->leave();
        QCoreApplication::processEvents();
        QCOMPARE(closes, 0);
        gate.release();
        QTRY_COMPARE(closes, 1);
        QCOMPARE(rig.catalog->saves.size(), 2);
        // Disposal after leaving saves nothing more.
        rig.catalog->saveGate = nullptr;
        rig.screen.reset();
        QCoreApplication::processEvents();
        QCOMPARE(rig.catalog->saves.size(), 2);
        QCOMPARE(closes, 1);
    }

    void hidingPausesAndSavesShowingResumes() {
        PlayerRig rig;
        rig.make(testSource(ContentType::vod), 0);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        QTRY_COMPARE(rig.catalog->saves.size(), 1);
        rig.platform.players[0].positionMs = 7000;
        QTRY_COMPARE(rig.screen->controller()->value().positionMs, 7000);
        rig.screen->windowVisibilityChanged(QWindow::Minimized);
        QTRY_VERIFY(!rig.platform.players[0].playing);
        QTRY_COMPARE(rig.catalog->saves.size(), 2);
        QCOMPARE(rig.catalog->saves[1].positionMs, 7000);
        rig.screen->windowVisibilityChanged(QWindow::Minimized);
        QCOMPARE(rig.catalog->saves.size(), 2);
        rig.screen->windowVisibilityChanged(QWindow::Maximized);
        QTRY_VERIFY(rig.platform.players[0].playing);
        QCOMPARE(rig.platform.players.size(), 1);

        // A movie the user paused stays paused.
        rig.screen->togglePlay();
        QTRY_VERIFY(!rig.platform.players[0].playing);
        rig.screen->windowVisibilityChanged(QWindow::Hidden);
        rig.screen->windowVisibilityChanged(QWindow::Windowed);
        QCoreApplication::processEvents();
        QVERIFY(!rig.platform.players[0].playing);
    }

    void nextEpisodeAndFavorite() {
        PlayerRig rig;
        rig.catalog->episodes = {episode("1"), episode("2"), episode("3")};
        catalog::PlaybackSource source = testSource(ContentType::series);
        rig.make(source, 0, episode("1"));
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        QTRY_VERIFY(rig.screen->hasNextEpisode());

        rig.screen->toggleFavorite();
        QTRY_VERIFY(rig.screen->isFavorite());

        const auto savesBefore = rig.catalog->saves.size();
        rig.screen->playNextEpisode();
        QTRY_COMPARE(rig.platform.players.size(), 2);
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.screen->episode()->id, QStringLiteral("2"));
        QCOMPARE(rig.screen->nextEpisode()->id, QStringLiteral("3"));
        QCOMPARE(rig.screen->title(), QStringLiteral("Serie - Episodio 2"));
        QCOMPARE(rig.platform.players[1].url,
                 QStringLiteral("http://127.0.0.1:9/series/u/p/2.mp4"));
        QVERIFY(rig.platform.players[1].seeks.isEmpty());
        // The previous episode was saved before the switch.
        QVERIFY(rig.catalog->saves.size() > savesBefore);
        QCOMPARE(rig.catalog->saves[savesBefore].episodeId,
                 std::optional<QString>(QStringLiteral("1")));

        rig.catalog->failResolve = true;
        rig.screen->playNextEpisode();
        QTRY_COMPARE(rig.screen->messageText(), QStringLiteral("no source"));
        QCOMPARE(rig.screen->episode()->id, QStringLiteral("2"));
        QCOMPARE(rig.platform.players.size(), 2);
        QTRY_COMPARE(rig.screen->messageText(), QString());

        rig.catalog->failResolve = false;
        rig.screen->playNextEpisode();
        QTRY_COMPARE(rig.screen->episode()->id, QStringLiteral("3"));
        QVERIFY(!rig.screen->hasNextEpisode());
    }
};

QTEST_GUILESS_MAIN(TestPlayerScreen)
#include "tst_player_screen.moc"

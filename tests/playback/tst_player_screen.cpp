// Opening a source, progress saves, the next episode, favorites, the
// lifecycle and the open-player count, on the fake platform and catalog.
#include "catalog/http/provider_http.h"
#include "common/detached_task.h"
#include "playback/playback_logging.h"
#include "player_rig.h"
#include "support/fixture_server.h"
#include "support/run_task.h"

#include <QtTest>

using namespace vindrel;
using namespace vindrel::playback;
using namespace vindrel::test;
using catalog::ContentType;

namespace {
// The id reaches the title, so episode("2") gives the "Episodio 2" that the page title checks
// expect.
catalog::CatalogEpisode episode(const QString& id) {
    catalog::CatalogEpisode e;
    e.id = id;
    e.title = QStringLiteral("Episodio ") + id;
    return e;
}
// The programme ran from two hours to one hour before the given clock's time, so a case sets the
// clock before it calls this. The title is the one the cases list as replayable.
catalog::EpgProgram pastProgram(const FakeClock& clock) {
    catalog::EpgProgram p;
    p.stream_id = QStringLiteral("1");
    p.title = QStringLiteral("Antes");
    p.start = clock.now().addSecs(-7200);
    p.end = clock.now().addSecs(-3600);
    return p;
}
} // namespace

// Each case builds its own PlayerRig and drives the page through it. The fake platform can script
// how opens end, hold a named call until releaseAll(), and keep a record of each player, so a case
// can stop the page half way through a step, act, and then look at what happened. Waiting checks
// (QTRY) run the event loop; plain ones look at the state as it is.
class TestPlayerScreen : public QObject {
    Q_OBJECT
  private slots:
    void startPositionAndLiveMarker_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<QList<qint64>>("seeks");
        QTest::newRow("movie seeks to its start") << false << QList<qint64>{95000};
        // The live row gets the same start position of 95000 as the movie, so its empty list shows
        // that the position is ignored.
        QTest::newRow("live starts at the live edge") << true << QList<qint64>{};
    }

    void startPositionAndLiveMarker() {
        QFETCH(bool, live);
        QFETCH(QList<qint64>, seeks);
        PlayerRig rig;
        rig.make(testSource(live ? ContentType::live : ContentType::vod), 95000);
        // The page counts as open from its construction, before pageShown(), and until its
        // destruction.
        QCOMPARE(PlayerOpenCount::instance().value(), 1);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        const auto& player = rig.platform.players[0];
        QCOMPARE(player.seeks, seeks);
        QVERIFY(player.playing);
        // A header that is missing reads as an empty string, so the movie row checks that no live
        // marker was sent.
        QCOMPARE(player.headers.value(QStringLiteral("X-Vindrel-Live")),
                 live ? QStringLiteral("1") : QString());
        // The whole list is compared: by the time playback has settled, keep-awake has been asked
        // for once and not dropped in between.
        QCOMPARE(rig.keepAwake, QList<bool>{true});
        rig.screen.reset();
        QCOMPARE(PlayerOpenCount::instance().value(), 0);
        QCOMPARE(rig.keepAwake.last(), false);
    }

    void theStoredPositionIsTheDefaultStart() {
        PlayerRig rig;
        // No start is passed to make() below, so the page has to ask the catalog, and 61 s must
        // come back as a single seek to 61000 ms.
        rig.catalog->resume = std::chrono::milliseconds(61000);
        rig.make(testSource(ContentType::vod));
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.platform.players[0].seeks, QList<qint64>{61000});
    }

    // The stored position is read beside the engine's open: the file loads while
    // the catalog has not answered, and the seek to the answer (zero on a
    // failure) still comes before play.
    void theStoredPositionIsReadBesideTheOpen_data() {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QList<qint64>>("seeks");
        QTest::newRow("stored at 61 s") << false << QList<qint64>{61000};
        // A failed read means a start of zero, and a start of zero makes no seek, hence the empty
        // list.
        QTest::newRow("the read fails") << true << QList<qint64>{};
    }
    void theStoredPositionIsReadBesideTheOpen() {
        QFETCH(bool, fails);
        QFETCH(QList<qint64>, seeks);
        PlayerRig rig;
        Gate answer;
        rig.catalog->resume = std::chrono::milliseconds(61000);
        rig.catalog->failResume = fails;
        // The gate keeps the catalog's answer back until release(), which makes the order of the
        // open and the answer certain.
        rig.catalog->resumeGate = &answer;
        rig.make(testSource(ContentType::vod));
        rig.screen->pageShown();
        // The engine has finished its open here while the page still counts as opening: it waits
        // for the position, so neither a seek nor play may have happened yet.
        QTRY_VERIFY(rig.screen->isInitialized());
        QCOMPARE(rig.platform.players.size(), 1);
        QVERIFY(rig.screen->isOpening());
        QVERIFY(rig.platform.players[0].seeks.isEmpty());
        QVERIFY(!rig.platform.players[0].playing);
        answer.release();
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.platform.players[0].seeks, seeks);
        QVERIFY(rig.platform.players[0].playing);
    }

    // A programme chosen while the channel plays: its page opens only once the
    // channel's player has been let go (its stream closed), never beside it.
    void catchupOpensOnceTheChannelIsLetGo() {
        PlayerRig rig;
        rig.clock.setNow(QDateTime::currentDateTimeUtc());
        rig.catalog->replayable = {QStringLiteral("Antes")};
        Gate closeCatchup;
        int catchupPlayer = -1;
        // This page creates its player on the same platform as the channel, so mostAlive would
        // reach 2 if both were ever open together. It stays until the gate opens, and its return
        // is what sends the page back to the channel.
        rig.openCatchupPage = [&](PlayerInputs inputs) -> QCoro::Task<void> {
            catchupPlayer = rig.platform.createPlayer(inputs.source.url, {});
            co_await qCoro(&closeCatchup, &Gate::opened);
            co_await rig.platform.dispose(catchupPlayer);
        };
        rig.make(testSource(ContentType::live));
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled() && rig.screen->isPlaying());
        // With dispose held, the channel's player cannot finish closing. catchupOpen() is already
        // true at that point, but catchupPlayer must still be -1 because the page may not have
        // been opened.
        rig.platform.held = {QStringLiteral("dispose")};
        startDetached(rig.screen->openCatchup(pastProgram(rig.clock)), lcPlayback(),
                      QStringLiteral("test: catch-up"));
        QTRY_COMPARE(rig.platform.waitingAt, QStringLiteral("dispose"));
        QVERIFY(rig.screen->catchupOpen());
        QCOMPARE(catchupPlayer, -1);
        rig.platform.releaseAll();
        QTRY_VERIFY(catchupPlayer >= 0);
        QCOMPARE(rig.platform.mostAlive, 1);
        // The catch-up page now disposes its player and returns, and the channel has to come back
        // playing without further input.
        closeCatchup.release();
        QTRY_VERIFY(rig.settled() && rig.screen->isPlaying() && !rig.screen->catchupOpen());
    }

    // A programme chosen while a reopen is still closing the channel's old
    // stream opens only once that stream is closed.
    void catchupWhileAReopenReleasesTheOldPlayer() {
        PlayerRig rig;
        rig.clock.setNow(QDateTime::currentDateTimeUtc());
        rig.catalog->replayable = {QStringLiteral("Antes")};
        // -1 stands for a page that has not opened. Otherwise it holds how many held calls had
        // gone through when the page opened.
        int closedAtCatchup = -1;
        rig.openCatchupPage = [&](PlayerInputs) -> QCoro::Task<void> {
            closedAtCatchup = rig.platform.passed;
            co_return;
        };
        rig.make(testSource(ContentType::live));
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled() && rig.screen->isPlaying());
        rig.platform.held = {QStringLiteral("dispose")};
        // The retry closes the old player first and stops at the held dispose, so the programme is
        // chosen in the middle of the reopen.
        rig.screen->retry();
        QTRY_COMPARE(rig.platform.waitingAt, QStringLiteral("dispose"));
        startDetached(rig.screen->openCatchup(pastProgram(rig.clock)), lcPlayback(),
                      QStringLiteral("test: catch-up"));
        QTRY_VERIFY(rig.screen->catchupOpen());
        rig.platform.releaseAll();
        QTRY_VERIFY(closedAtCatchup >= 0);
        // The one call let through is the dispose of the channel's old player. A 0 here would mean
        // that the page had opened beside a stream still closing.
        QCOMPARE(closedAtCatchup, 1);
        QTRY_VERIFY(rig.settled() && rig.screen->isPlaying() && !rig.screen->catchupOpen());
        QCOMPARE(rig.platform.liveCount(), 1);
    }

    // A subtitle choice of a player a channel change has let go fails with it,
    // and that is nothing to tell the user about the player now playing.
    void aSubtitleChoiceOfAPlayerThatIsGoneShowsNothing() {
        PlayerRig rig;
        SubtitleTrack track;
        track.id = QStringLiteral("s1");
        track.language = QStringLiteral("en");
        rig.platform.subtitles = {track};
        rig.make(testSource(ContentType::live));
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled() && rig.screen->subtitleChoiceAvailable());
        // Holding the selection keeps it unfinished while retry() replaces the player it was made
        // on.
        rig.platform.held = {QStringLiteral("selectSubtitle")};
        rig.screen->chooseSubtitle(QStringLiteral("s1"));
        QTRY_COMPARE(rig.platform.waitingAt, QStringLiteral("selectSubtitle"));
        rig.screen->retry();
        QTRY_COMPARE(rig.platform.players.size(), 2);
        // The first player must be gone before the release, so that the selection goes on against
        // a disposed player and fails.
        QTRY_VERIFY(rig.platform.players[0].disposed);
        rig.platform.releaseAll();
        QTRY_VERIFY(rig.settled() && rig.screen->isPlaying());
        // The old player's choice has failed by now: it went on at the release.
        QVERIFY(rig.platform.passed >= 1);
        QCOMPARE(rig.screen->messageText(), QString());
    }

    // The track dialog shows once the film has stopped, never while its pause
    // is still under way; a second press meanwhile opens nothing more.
    void theTrackDialogOpensOnceItsPauseIsDone() {
        PlayerRig rig;
        rig.make(testSource(ContentType::vod), 0);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled() && rig.screen->isPlaying());
        // The pause stays under way until releaseAll(), which leaves room for the second press.
        rig.platform.held = {QStringLiteral("pause")};
        rig.screen->openTrackDialog();
        QTRY_COMPARE(rig.platform.waitingAt, QStringLiteral("pause"));
        QVERIFY(!rig.screen->trackDialogOpen());
        rig.screen->openTrackDialog();
        rig.platform.releaseAll();
        QTRY_VERIFY(rig.screen->trackDialogOpen());
        QVERIFY(!rig.platform.players[0].playing);
        // One pause passed the hold although the dialog was asked for twice, so the second press
        // did not start a pause of its own.
        QCOMPARE(rig.platform.passed, 1);
        QCOMPARE(rig.keepAwake.last(), false);
        rig.screen->closeTrackDialog();
        // Closing the dialog resumes the film, since it was the dialog that paused it.
        QTRY_VERIFY(rig.platform.players[0].playing);
    }

    void aSecondOpenWhileOneRunsDoesNothing() {
        PlayerRig rig;
        rig.platform.script = {QStringLiteral("timeout")};
        PlayerTimings t = rig.timings();
        // The scripted open does not finish by itself, and the long time-out keeps it running
        // while the second open is tried and the page is closed.
        t.openTimeout = std::chrono::milliseconds(5000);
        rig.make(testSource(ContentType::vod), 0, std::nullopt, t);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.screen->isOpening());
        // runTask returns once openSource has ended, so the call gives up at once instead of
        // queueing behind the running open, and no second player appears.
        runTask(rig.screen->openSource(QStringLiteral("http://127.0.0.1:9/other.mp4"), 0));
        QCOMPARE(rig.platform.players.size(), 1);
        // Closed during initialisation: the late result neither rebuilds nor plays.
        rig.screen->dispose();
        QTRY_VERIFY(!rig.screen->isOpening());
        QVERIFY(!rig.platform.players[0].playing);
        QVERIFY(rig.platform.players[0].disposed);
        QCOMPARE(rig.platform.players.size(), 1);
    }

    // A past programme chosen while the channel is still opening (its first
    // spinner, a retry's open, a pending retry) supersedes that open: the
    // server is not asked about the URL, no retry follows underneath, and one
    // stream is open at a time; afterwards the channel opens once.
    void catchupWhileTheChannelOpens_data() {
        // firstFails makes the channel's first open fail, so a retry is scheduled. holdRetry says
        // whether the case waits for an open stopped at the gate or for a retry still counting
        // down its delay.
        QTest::addColumn<bool>("firstFails");
        QTest::addColumn<bool>("holdRetry");
        QTest::newRow("first spinner") << false << true;
        QTest::newRow("a retry's open") << true << true;
        QTest::newRow("a pending retry") << true << false;
    }

    void catchupWhileTheChannelOpens() {
        QFETCH(bool, firstFails);
        QFETCH(bool, holdRetry);
        FixtureServer server;
        const QString livePath = QStringLiteral("/live/u/p/1.ts");
        server.on(livePath, FixtureReply::text("stream"));
        PlayerRig rig;
        // A real HTTP client is used here so that a question about the URL reaches the fixture
        // server, where requestCount can see it.
        rig.statusClient = catalog::createProviderHttpClient();
        rig.clock.setNow(QDateTime::currentDateTimeUtc());
        rig.catalog->replayable = {QStringLiteral("Antes")};
        Gate closeCatchup;
        int liveAtCatchup = -1;
        int catchupPlayer = -1;
        rig.openCatchupPage = [&](PlayerInputs inputs) -> QCoro::Task<void> {
            liveAtCatchup = rig.platform.liveCount();
            // The programme's own stream, on the same account.
            catchupPlayer = rig.platform.createPlayer(inputs.source.url, {});
            co_await qCoro(&closeCatchup, &Gate::opened);
            co_await rig.platform.dispose(catchupPlayer);
        };
        PlayerTimings t = rig.timings();
        // A minute is far longer than the case takes, so the held open ends by being superseded
        // and not by its own time-out.
        t.openTimeout = std::chrono::milliseconds(60000);
        // A delay of 1 ms starts the retry almost at once, so that its open can be caught at the
        // gate. A delay of 60 s keeps the retry pending for the whole case.
        t.retryDelays = {std::chrono::milliseconds(holdRetry ? 1 : 60000)};
        catalog::PlaybackSource source = testSource(ContentType::live);
        source.url = server.url(livePath).toString();
        if (firstFails)
            rig.platform.script = {QStringLiteral("error:Playback failed")};
        else
            rig.platform.held = {QStringLiteral("open")};
        rig.make(source, std::nullopt, std::nullopt, t);
        // The retry's open waits at the gate.
        QObject::connect(rig.screen.get(), &PlayerScreen::retryScheduled,
                         [&rig] { rig.platform.held = {QStringLiteral("open")}; });
        rig.screen->pageShown();
        // The number of players tells which open is waiting: the second player belongs to the
        // retry, the first to the initial spinner.
        if (holdRetry)
            QTRY_VERIFY(rig.platform.waitingAt == QStringLiteral("open") &&
                        rig.platform.players.size() == (firstFails ? 2 : 1));
        else
            QTRY_VERIFY(rig.screen->isRetryPending());
        // The failed first open asked the server once about its URL.
        QCOMPARE(server.requestCount(livePath), firstFails ? 1 : 0);
        // Player count and log lines are noted just before the programme is chosen, so the checks
        // below measure what the catch-up itself causes.
        const int playersBefore = int(rig.platform.players.size());
        const QStringList linesBefore = rig.lines;

        startDetached(rig.screen->openCatchup(pastProgram(rig.clock)), lcPlayback(),
                      QStringLiteral("test: catch-up"));
        QTRY_VERIFY(catchupPlayer >= 0);
        QCOMPARE(liveAtCatchup, 0);
        // The superseded open, if one was held, now runs on. Its late result must not start
        // playback, schedule a retry or write a log line.
        rig.platform.releaseAll();
        QTRY_VERIFY(!rig.screen->isOpening());
        QVERIFY(!rig.screen->isRetryPending());
        QCOMPARE(rig.lines, linesBefore);
        QCOMPARE(server.requestCount(livePath), firstFails ? 1 : 0);
        // The one new player is the catch-up page's own. In the row with a retry's open there were
        // 2 before, so 3 now and 4 once the channel is back.
        QCOMPARE(int(rig.platform.players.size()), playersBefore + 1);

        closeCatchup.release();
        // The second new player is the channel's, opened once after the page has closed.
        QTRY_COMPARE(int(rig.platform.players.size()), playersBefore + 2);
        QTRY_VERIFY(rig.settled() && rig.screen->isPlaying());
        QCOMPARE(rig.platform.players.last().url, source.url);
        QCOMPARE(rig.platform.mostAlive, 1);
        QCOMPARE(rig.lines, linesBefore);
        QCOMPARE(server.requestCount(livePath), firstFails ? 1 : 0);
    }

    // Back from a catch-up page the channel opens the URL that was playing
    // (the fallback when it had come to that) and stays paused when the user
    // had paused it.
    void backFromCatchupAsTheUserLeftIt_data() {
        QTest::addColumn<bool>("onFallback");
        QTest::addColumn<bool>("paused");
        QTest::newRow("main URL, playing") << false << false;
        QTest::newRow("main URL, paused") << false << true;
        QTest::newRow("fallback URL, playing") << true << false;
        QTest::newRow("fallback URL, paused") << true << true;
    }

    void backFromCatchupAsTheUserLeftIt() {
        QFETCH(bool, onFallback);
        QFETCH(bool, paused);
        const QString fallback = QStringLiteral("http://127.0.0.1:9/live/u/p/1.m3u8");
        PlayerRig rig;
        rig.clock.setNow(QDateTime::currentDateTimeUtc());
        // This page closes at once and creates no player, so any new player after openCatchup()
        // belongs to the channel.
        rig.openCatchupPage = [](PlayerInputs) -> QCoro::Task<void> { co_return; };
        // Two opens time out before one succeeds, and by then the page has moved on to the
        // fallback, which the currentUrl() check below confirms.
        if (onFallback)
            rig.platform.script = {QStringLiteral("timeout"), QStringLiteral("timeout"),
                                   QStringLiteral("ok")};
        rig.make(testSource(ContentType::live, false, fallback));
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled() && rig.screen->isPlaying());
        const QString playing = onFallback ? fallback : testSource(ContentType::live).url;
        QCOMPARE(rig.screen->currentUrl(), playing);
        if (paused) {
            rig.screen->togglePlay();
            QTRY_VERIFY(!rig.screen->isPlaying());
        }
        const int players = int(rig.platform.players.size());
        runTask(rig.screen->openCatchup(pastProgram(rig.clock)));
        // This is checked without waiting, so openCatchup() may not end before the channel's new
        // player exists.
        QCOMPARE(int(rig.platform.players.size()), players + 1);
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.platform.players.last().url, playing);
        QCOMPARE(rig.platform.players.last().playing, !paused);
        // The pause is restored as the user's own, not just as a player that happens to stand
        // still, and keep-awake stays off with it.
        QCOMPARE(rig.screen->isUserPaused(), paused);
        QCOMPARE(rig.keepAwake.last(), !paused);
        QVERIFY(rig.screen->controlsVisible());
    }

    // Closing the track dialog resumes the player it paused, never a newer
    // one the user has paused since.
    void theTrackDialogResumesThePlayerItPaused() {
        PlayerRig rig;
        rig.make(testSource(ContentType::vod), 0);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        rig.screen->openTrackDialog();
        QTRY_VERIFY(!rig.platform.players[0].playing);
        // The retry replaces the player while the dialog is open, so the player that the dialog
        // paused no longer exists when it closes.
        rig.screen->retry();
        QTRY_VERIFY(rig.settled() && rig.platform.players.size() == 2);
        QVERIFY(rig.platform.players[1].playing);
        // The user pauses the new player. Closing the dialog has to leave that pause alone,
        // because the dialog did not cause it.
        rig.screen->togglePlay();
        QTRY_VERIFY(!rig.platform.players[1].playing);
        rig.screen->closeTrackDialog();
        QVERIFY(!rig.screen->trackDialogOpen());
        QVERIFY(!rig.platform.players[1].playing);
        QVERIFY(rig.screen->isUserPaused());

        // Without a newer player the one it paused plays again.
        rig.screen->togglePlay();
        QTRY_VERIFY(rig.platform.players[1].playing);
        rig.screen->openTrackDialog();
        QTRY_VERIFY(!rig.platform.players[1].playing);
        rig.screen->closeTrackDialog();
        QTRY_VERIFY(rig.platform.players[1].playing);
        QVERIFY(!rig.screen->isUserPaused());
    }

    // The fake clock and the player's position move separately here: the interval between saves is
    // measured on the clock, while the saved value comes from the player.
    void progressSaves() {
        PlayerRig rig;
        rig.make(testSource(ContentType::vod), 0);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        // Value changes while playing: at most one save per 15 s.
        QTRY_COMPARE(rig.catalog->saves.size(), 1);
        // Five steps of 2 s bring the clock 10 s past the first save, which is still under 15 s,
        // so no new save may come. Waiting for the position in each step makes sure that the page
        // has seen every change.
        for (int i = 1; i <= 5; ++i) {
            rig.clock.advance(2000);
            rig.platform.setPosition(0, i * 2000);
            QTRY_COMPARE(rig.screen->controller()->value().positionMs, i * 2000);
        }
        // A save still under way would not show in the count, so the pending one has to finish
        // before the count is checked.
        QTRY_VERIFY(rig.screen->pendingSave().isFinished());
        QCOMPARE(rig.catalog->saves.size(), 1);
        // The clock now stands 16 s after the first save, past the 15 s limit, so the next change
        // of position is saved.
        rig.clock.advance(6000);
        rig.platform.setPosition(0, 16000);
        QTRY_COMPARE(rig.catalog->saves.size(), 2);
        QCOMPARE(rig.catalog->saves[1].positionMs, 16000);
        QCOMPARE(rig.catalog->saves[1].durationMs, 100000);
        // A pause saves at once, 2 s after the last save.
        rig.clock.advance(2000);
        rig.platform.setPosition(0, 18000);
        QTRY_COMPARE(rig.screen->controller()->value().positionMs, 18000);
        rig.screen->togglePlay();
        QTRY_COMPARE(rig.catalog->saves.size(), 3);
        QCOMPARE(rig.catalog->saves[2].positionMs, 18000);
    }

    // Pausing, hiding, leaving and destroying the page are tried in turn on a live channel, and
    // none of them may reach the catalog.
    void liveNeverSaves() {
        PlayerRig rig;
        rig.make(testSource(ContentType::live));
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        rig.screen->togglePlay();
        rig.screen->onLifecycleChange(AppLifecycle::hidden);
        runTask(rig.screen->leaveFlow());
        rig.screen.reset();
        // A save queued during destruction would run here, before the list is checked.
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
        // The gate is set after the first save has been recorded, so that it holds the save made
        // on leaving.
        rig.catalog->saveGate = &gate;
        rig.screen->leave();
        // The second call comes while the first is still waiting for its save. It must add neither
        // a second save nor a second close.
        rig.screen->leave();
        QCoreApplication::processEvents();
        QCOMPARE(closes, 0);
        gate.release();
        QTRY_COMPARE(closes, 1);
        // One save comes from the start of playback and one from leaving.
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
        // The position differs from that of the first save, so the save at 7000 can be told apart
        // as the one caused by hiding.
        rig.platform.setPosition(0, 7000);
        QTRY_COMPARE(rig.screen->controller()->value().positionMs, 7000);
        rig.screen->windowVisibilityChanged(QWindow::Minimized);
        QTRY_VERIFY(!rig.platform.players[0].playing);
        QTRY_COMPARE(rig.catalog->saves.size(), 2);
        QCOMPARE(rig.catalog->saves[1].positionMs, 7000);
        // A second minimise is no change of state, so it saves nothing more.
        rig.screen->windowVisibilityChanged(QWindow::Minimized);
        QCOMPARE(rig.catalog->saves.size(), 2);
        rig.screen->windowVisibilityChanged(QWindow::Maximized);
        QTRY_VERIFY(rig.platform.players[0].playing);
        // Showing the window resumes the same player; the source is not opened again.
        QCOMPARE(rig.platform.players.size(), 1);

        // A movie the user paused stays paused.
        rig.screen->togglePlay();
        QTRY_VERIFY(!rig.platform.players[0].playing);
        rig.screen->windowVisibilityChanged(QWindow::Hidden);
        rig.screen->windowVisibilityChanged(QWindow::Windowed);
        // Any resume started by showing the window gets its chance to run here, so the check that
        // follows is not merely too early.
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
        // The next episode becomes known some time after playback settles, so it is waited for
        // before it is used.
        QTRY_VERIFY(rig.screen->hasNextEpisode());

        rig.screen->toggleFavorite();
        QTRY_VERIFY(rig.screen->isFavorite());

        // The count doubles as an index: saves[savesBefore] is the first save made after the
        // button is pressed, and it has to carry episode 1.
        const auto savesBefore = rig.catalog->saves.size();
        rig.screen->playNextEpisode();
        QTRY_COMPARE(rig.platform.players.size(), 2);
        QTRY_VERIFY(rig.settled());
        QCOMPARE(rig.screen->episode()->id, QStringLiteral("2"));
        QCOMPARE(rig.screen->nextEpisode()->id, QStringLiteral("3"));
        QCOMPARE(rig.screen->title(), QStringLiteral("Serie - Episodio 2"));
        QCOMPARE(rig.platform.players[1].url,
                 QStringLiteral("http://127.0.0.1:9/series/u/p/2.mp4"));
        // The next episode starts from its beginning, so no seek is expected.
        QVERIFY(rig.platform.players[1].seeks.isEmpty());
        // The previous episode was saved before the switch.
        QVERIFY(rig.catalog->saves.size() > savesBefore);
        QCOMPARE(rig.catalog->saves[savesBefore].episodeId,
                 std::optional<QString>(QStringLiteral("1")));

        // When no source can be found for episode 3, the page stays on episode 2 with its player
        // and shows a message that goes away by itself.
        rig.catalog->failResolve = true;
        rig.screen->playNextEpisode();
        QTRY_COMPARE(rig.screen->messageText(), QStringLiteral("no source"));
        QCOMPARE(rig.screen->episode()->id, QStringLiteral("2"));
        QCOMPARE(rig.platform.players.size(), 2);
        QTRY_COMPARE(rig.screen->messageText(), QString());

        rig.catalog->failResolve = false;
        rig.screen->playNextEpisode();
        QTRY_COMPARE(rig.screen->episode()->id, QStringLiteral("3"));
        // Episode 3 is the last in the list, so nothing follows it.
        QVERIFY(!rig.screen->hasNextEpisode());
    }

    // An open the player starts itself is not under the pause the user gave
    // the picture before it: the next episode, or the channel back from a
    // catch-up page, whose open fails retries and ends in the error view
    // (whose "Reintentar" then plays), never on an endless spinner.
    void anOpenAfterAPauseRetriesWhenItFails_data() {
        // The text depends on the failure and on the content: a 503 gives the provider's message
        // for both kinds, while a time-out has one wording for an episode and another for a
        // channel.
        QTest::addColumn<bool>("nextEpisode");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("text");
        const QString provider = QStringLiteral("Tu proveedor no está sirviendo este contenido "
                                                "ahora mismo. Inténtalo de nuevo en unos minutos.");
        const QString http503 = QStringLiteral("error:Playback failed. Response code: 503");
        QTest::newRow("next episode, 503") << true << http503 << provider;
        QTest::newRow("next episode, time-out")
            << true << QStringLiteral("timeout")
            << QStringLiteral("No se pudo reproducir este contenido.");
        QTest::newRow("back from catch-up, 503") << false << http503 << provider;
        QTest::newRow("back from catch-up, time-out")
            << false << QStringLiteral("timeout")
            << QStringLiteral("Este canal no responde después de varios intentos.");
    }
    void anOpenAfterAPauseRetriesWhenItFails() {
        QFETCH(bool, nextEpisode);
        QFETCH(QString, failure);
        QFETCH(QString, text);
        PlayerRig rig;
        rig.clock.setNow(QDateTime::currentDateTimeUtc());
        rig.openCatchupPage = [](PlayerInputs) -> QCoro::Task<void> { co_return; };
        rig.catalog->episodes = {episode("1"), episode("2")};
        if (nextEpisode)
            rig.make(testSource(ContentType::series), 0, episode("1"));
        else
            rig.make(testSource(ContentType::live));
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled() && rig.screen->isPlaying());
        if (nextEpisode)
            QTRY_VERIFY(rig.screen->hasNextEpisode());
        // The pause belongs to the picture shown now. If it carried over to the next open, a
        // failure there would be taken as paused and would not be retried.
        rig.screen->togglePlay();
        QTRY_VERIFY(!rig.screen->isPlaying());
        QVERIFY(rig.screen->isUserPaused());
        const int players = int(rig.platform.players.size());
        // Every open from here fails the same way.
        for (int i = 0; i < 10; ++i)
            rig.platform.script << failure;
        if (nextEpisode)
            rig.screen->playNextEpisode();
        else
            startDetached(rig.screen->openCatchup(pastProgram(rig.clock)), lcPlayback(),
                          QStringLiteral("test: catch-up"));
        QTRY_VERIFY(rig.screen->hasError());
        QCOMPARE(rig.screen->errorTextOrEmpty(), text);
        QVERIFY(!rig.screen->isLoading());
        QVERIFY(!rig.screen->isUserPaused());
        // The log line names the retry limit, 2 for an episode and 5 for a channel. The ten
        // scripted failures cover the first open and either number of retries.
        const QString firstRetry =
            QStringLiteral("[PLAYER] Reintento 1/%1: fallo al abrir la fuente")
                .arg(nextEpisode ? 2 : 5);
        QVERIFY2(rig.lines.contains(firstRetry), qPrintable(rig.lines.join(QLatin1Char('\n'))));
        // More than one new player means that at least one retry followed the first failed open.
        QVERIFY(int(rig.platform.players.size()) > players + 1);
        QCOMPARE(rig.keepAwake.last(), false);
        // With the script empty, the open started by retry() succeeds, which shows that the error
        // view can be left again.
        rig.platform.script.clear();
        rig.screen->retry();
        QTRY_VERIFY(rig.settled() && rig.screen->isPlaying());
        QVERIFY(!rig.screen->hasError());
    }

    // Whatever is running when next episode is pressed, the title, the episode
    // and every save belong to the file that plays.
    void nextEpisodeRaces_data() {
        QTest::addColumn<bool>("duringRetry");
        QTest::newRow("pressed twice") << false;
        QTest::newRow("pressed during a retry's open") << true;
    }
    void nextEpisodeRaces() {
        QFETCH(bool, duringRetry);
        PlayerRig rig;
        rig.catalog->episodes = {episode("1"), episode("2"), episode("3")};
        // The id is part of the URL, so the URL of a player tells which episode it was opened for.
        const auto urlOf = [](int id) {
            return QStringLiteral("http://127.0.0.1:9/series/u/p/%1.mp4").arg(id);
        };
        // Each file's saves carry its own duration.
        for (int id = 1; id <= 3; ++id)
            rig.platform.durationByUrl.insert(urlOf(id), id * 100000);
        catalog::PlaybackSource source = testSource(ContentType::series);
        source.url = urlOf(1);
        rig.make(source, 0, episode("1"));
        rig.screen->pageShown();
        QTRY_VERIFY(rig.settled());
        QTRY_VERIFY(rig.screen->hasNextEpisode());

        // Holding the open keeps the first new player unfinished, so that the next press falls in
        // the middle of it.
        rig.platform.held = {QStringLiteral("open")};
        if (duringRetry) {
            // The error makes the page reopen episode 1, and that second player waits at the gate
            // when next episode is pressed. The press must win over the retry.
            rig.platform.send(0, FakeVideoPlatform::errorEvent(QStringLiteral("boom")));
            QTRY_COMPARE(rig.platform.players.size(), 2);
            QTRY_COMPARE(rig.platform.waitingAt, QStringLiteral("open"));
            rig.screen->playNextEpisode();
            QTRY_VERIFY(rig.platform.urls().contains(urlOf(2)));
        } else {
            rig.screen->playNextEpisode();
            QTRY_COMPARE(rig.platform.players.size(), 2);
            QTRY_COMPARE(rig.platform.waitingAt, QStringLiteral("open"));
            // Episode 2 is still opening, so this press must be ignored. If it counted, the page
            // would end on episode 3.
            rig.screen->playNextEpisode();
        }
        rig.platform.releaseAll();
        QTRY_VERIFY(rig.settled());
        QTRY_VERIFY(rig.screen->isPlaying());
        QCOMPARE(rig.platform.liveCount(), 1);
        // At no moment were two streams open together, even though one open replaced another.
        QCOMPARE(rig.platform.mostAlive, 1);
        const auto& playing = rig.platform.players.last();
        QVERIFY(!playing.disposed);
        QCOMPARE(playing.url, urlOf(2));
        QCOMPARE(rig.screen->episode()->id, QStringLiteral("2"));
        QCOMPARE(rig.screen->title(), QStringLiteral("Serie - Episodio 2"));
        QCOMPARE(rig.screen->nextEpisode()->id, QStringLiteral("3"));

        const auto savesBefore = rig.catalog->saves.size();
        // Leaving forces a save, so the last entry shows which episode the page believes is
        // playing.
        rig.screen->leave();
        QTRY_VERIFY(rig.catalog->saves.size() > savesBefore);
        QCOMPARE(rig.catalog->saves.last().episodeId, std::optional(QStringLiteral("2")));
        // Durations are 100 s times the id, so a save for episode 2 must carry 200000. An entry
        // with episode 2 and 100000 would mean that the state of one file was saved under another.
        for (const auto& save : rig.catalog->saves)
            QCOMPARE(save.durationMs, save.episodeId->toLongLong() * 100000);
    }
};

// The guiless main creates no GUI application. The window states in these cases are passed in as
// plain values, so no window is needed.
QTEST_GUILESS_MAIN(TestPlayerScreen)
#include "tst_player_screen.moc"

// The player page's controls in a real window on the fake video platform,
// driven by key presses: full screen and Escape, the hide timer, held keys
// and the seek preview, the tracks dialog, and the live guide with catch-up.
#include "playback/player_page_opener.h"
#include "playback/subtitle_preference.h"
#include "player_page_scene.h"
#include "player_rig.h"
#include "shell/kit/qml_registration.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "support/window_items.h"
#include "support/window_shot.h"

#include "common/detached_task.h"
#include "common/signal_wait.h"
#include "playback/playback_logging.h"
#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace vindrel;
using namespace vindrel::playback;
using namespace vindrel::test;
using std::chrono::milliseconds;

namespace {

catalog::CatalogEpisode episode(const QString& id) {
    catalog::CatalogEpisode e;
    e.id = id;
    e.title = QStringLiteral("Episodio ") + id;
    return e;
}

// Only the length is given; the end follows from it. A start 7200 s before now with 60 minutes
// gives a programme that ended an hour ago.
catalog::EpgProgram program(const QString& title, const QDateTime& start, qint64 minutes) {
    catalog::EpgProgram p;
    p.stream_id = QStringLiteral("1");
    p.title = title;
    p.start = start;
    p.end = start.addSecs(minutes * 60);
    return p;
}

} // namespace

// Each test builds a PlayerRig with the fake platform, catalogue and clock, lets it make the
// screen, and shows that screen in a real window through show(). Keys and clicks go in through the
// window, and results are read from the screen object, from visible items by object name and from
// what the fakes recorded. The order is fixed: set up the fakes, make the screen, show it, then
// act.
class TestPlayerControlsWindow : public QObject {
    Q_OBJECT

    TempDir dir_;
    // The window goes before the rig whose screen it shows.
    std::unique_ptr<PlayerRig> rig_;
    // Members are destroyed in reverse order, so standing after rig_ makes the view go first even
    // without cleanup().
    std::unique_ptr<QQuickView> view_;
    QString scenePath_;

    // The returned reference holds until cleanup() or the next call, which destroys the previous
    // rig.
    PlayerRig& newRig() {
        rig_ = std::make_unique<PlayerRig>();
        return *rig_;
    }

    // Long defaults for tests that are not about timers. Ten seconds is more than the five a QTRY
    // check waits by default, so the controls do not hide while such a check is still polling.
    // Tests about hiding or seeking shorten or lengthen single values afterwards.
    PlayerTimings timings(const PlayerRig& rig) {
        PlayerTimings t = rig.timings();
        t.openTimeout = milliseconds(10000);
        t.hideControls = milliseconds(10000);
        return t;
    }

    void show(PlayerScreen* screen, QSize size = QSize(960, 540)) {
        // The scene file finds the player under the name "screen". The view only points to it, so
        // the screen has to outlive the view.
        view_ = test::showView(QUrl::fromLocalFile(scenePath_),
                               {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}},
                               size);
        QVERIFY2(view_->status() == QQuickView::Ready,
                 qPrintable(view_->errors().value(0).toString()));
        // Keyboard focus inside the scene needs an active window; without the wait the first key
        // could arrive before any item has focus.
        view_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    }
    // Gives null when no visible item has that name, which the tests use as "not on screen". Call
    // it again after the scene changes, since items may come and go.
    QQuickItem* item(const QString& name) { return findVisibleItem(view_->rootObject(), name); }
    // Returns an empty text when nothing has the focus, so a comparison fails with a readable
    // message instead of using a null pointer.
    QString focused() {
        QQuickItem* f = view_->activeFocusItem();
        return f ? f->objectName() : QString();
    }
    // A full click: press and release. On the slider this means preview and seek in one call.
    void press(int key) { QTest::keyClick(view_.get(), Qt::Key(key)); }
    // Sends one half of a key stroke, optionally marked as auto-repeat, which keyClick cannot do.
    // A held key is one press, some repeats and one release. The event is handled before the call
    // returns, so its effect can be checked at once.
    void sendKey(QEvent::Type type, int key, bool repeat) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(view_.get(), &event);
    }

  private slots:
    // Runs once before all tests. The QML types have to be registered before the first view loads
    // the scene that uses them.
    void initTestCase() {
        shell::registerShellQml();
        registerPlaybackQml();
        scenePath_ = dir_.file(QStringLiteral("scene.qml"));
        QFile file(scenePath_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is closed, and its content written out, when it goes out of scope here, before
        // any test loads it.
        file.write(kPlayerPageScene);
    }
    // The subtitle choice saved by tracksDialog would otherwise stay in the process-wide cache and
    // select a track in later tests.
    void init() { SubtitlePreference::resetCache(); }
    // Also runs after a failed test, so a check that returns early still has its window and rig
    // taken down in the right order.
    void cleanup() {
        view_.reset();
        rig_.reset();
    }

    // F11 works before the stream has opened: the window gets one call.
    void f11BeforeTheOpen() {
        PlayerRig& rig = newRig();
        // The scripted open does not succeed, and with the open timeout at 10 s the screen is
        // still loading when the key arrives.
        rig.platform.script = {QStringLiteral("timeout")};
        rig.make(testSource(catalog::ContentType::live), std::nullopt, std::nullopt, timings(rig));
        show(rig.screen.get());
        // The live channel's initial windowed state goes out before the first open.
        QTRY_COMPARE(rig.windowFullScreen, QList<bool>{false});
        QVERIFY(rig.screen->isLoading());
        press(Qt::Key_F11);
        // Compared without waiting: the key has to take effect at once, not when the stream is
        // ready.
        QCOMPARE(rig.windowFullScreen, (QList<bool>{false, true}));
        QVERIFY(rig.screen->isFullScreen());
        // The app bar belongs to the windowed page, so its absence shows that the scene followed
        // the new state too.
        QTRY_VERIFY(!item(QStringLiteral("playerAppBar")));
        rig.screen->dispose();
    }

    // Escape in full screen only leaves full screen; windowed it leaves the
    // page, once, after one save.
    void escapeLeavesFullScreenThenThePage() {
        PlayerRig& rig = newRig();
        rig.make(testSource(catalog::ContentType::vod), 30000, std::nullopt, timings(rig));
        int closed = 0;
        // The screen asks for its page to be closed through this callback, so the counter shows
        // how often it did.
        rig.screen->closePage = [&closed] { ++closed; };
        show(rig.screen.get());
        QTRY_VERIFY(rig.screen->isPlaying());
        // A film starts in full screen, unlike the live channel, so the first Escape has something
        // to leave.
        QCOMPARE(rig.windowFullScreen, QList<bool>{true});
        // Wait until the focus has settled, so that Escape goes to the player's controls.
        QTRY_COMPARE(focused(), QStringLiteral("playerPlayPause"));
        press(Qt::Key_Escape);
        QCOMPARE(rig.windowFullScreen, (QList<bool>{true, false}));
        QVERIFY(!rig.screen->isFullScreen());
        QTRY_VERIFY(item(QStringLiteral("playerAppBar")));
        QCOMPARE(closed, 0);
        // Playback may have saved its position already, so only the difference from here on is
        // compared.
        const int saves = rig.catalog->saves.size();
        // The second press comes while the first may still be saving and must neither close nor
        // save again.
        press(Qt::Key_Escape);
        press(Qt::Key_Escape);
        QTRY_COMPARE(closed, 1);
        QCOMPARE(rig.catalog->saves.size(), saves + 1);
        // dispose() after leaving must not add another save or another close, which the two checks
        // below confirm.
        rig.screen->dispose();
        QCOMPARE(closed, 1);
        QCOMPARE(rig.catalog->saves.size(), saves + 1);
    }

    // The controls hide while playing, focus goes to the page, a key shows
    // them; paused, they stay.
    void hideTimer() {
        PlayerRig& rig = newRig();
        PlayerTimings t = timings(rig);
        // Short enough to see the controls go without a long wait; the other tests keep them up
        // for 10 s.
        t.hideControls = milliseconds(150);
        rig.make(testSource(catalog::ContentType::vod), 0, std::nullopt, t);
        show(rig.screen.get());
        QTRY_VERIFY(rig.screen->isPlaying());
        // First see the controls on screen, so that their absence later proves that they were
        // hidden.
        QTRY_VERIFY(item(QStringLiteral("playerControls")));
        QTRY_VERIFY(!rig.screen->controlsVisible());
        QVERIFY(!item(QStringLiteral("playerControls")));
        // The focused button disappears with the bar. Focus must move to the page's own item, or
        // the next key would have no receiver.
        QTRY_COMPARE(focused(), QStringLiteral("playerMainFocus"));
        QCOMPARE(rig.screen->focusedControl(), QStringLiteral("main"));
        // With the bar hidden, Down only brings it back, and the focus returns to the play button.
        press(Qt::Key_Down);
        QVERIFY(rig.screen->controlsVisible());
        QTRY_COMPARE(focused(), QStringLiteral("playerPlayPause"));
        // Space pauses and the controls stay up with no timer armed.
        press(Qt::Key_Space);
        QTRY_VERIFY(!rig.screen->isPlaying());
        QTRY_VERIFY(rig.screen->controlsVisible());
        // Visible controls alone could mean that the timer has not fired yet. No active timer
        // means that they will stay.
        QVERIFY(!rig.screen->hideTimerActive());
        // Resuming starts the timer again, so the controls go once more without another key.
        press(Qt::Key_Space);
        QTRY_VERIFY(rig.screen->isPlaying());
        QTRY_VERIFY(!rig.screen->controlsVisible());
        rig.screen->dispose();
    }

    // Holding Right on the slider keeps the controls and the preview up for
    // longer than the hide timer; the release seeks once. (On a button of the
    // bar Right moves the focus instead: theWholeBarByArrows.)
    void heldKeyKeepsTheControls() {
        PlayerRig& rig = newRig();
        PlayerTimings t = timings(rig);
        // The key is held for 800 ms below, so the timer would run out during the hold if the
        // repeats did not restart it.
        t.hideControls = milliseconds(400);
        // Far longer than the hold, so the seek can only come from the release and not from the
        // commit delay.
        t.seekCommit = milliseconds(10000);
        rig.make(testSource(catalog::ContentType::vod), 0, std::nullopt, t);
        show(rig.screen.get());
        QTRY_VERIFY(rig.screen->isPlaying());
        QTRY_VERIFY(item(QStringLiteral("playerSlider")));
        item(QStringLiteral("playerSlider"))->forceActiveFocus();
        QCOMPARE(rig.screen->focusedControl(), QStringLiteral("slider"));
        sendKey(QEvent::KeyPress, Qt::Key_Right, false);
        // The film starts at 0, and the press itself already moves the preview by one 10 s step.
        QCOMPARE(*rig.screen->seekPreviewTarget(), 10);
        QElapsedTimer held;
        held.start();
        // Twice the hide timer, with repeats ten times faster than it.
        while (held.elapsed() < 800) {
            // Two clocks run here: this wait lets real timers such as the hide timer fire, and the
            // advance below moves the rig's clock, which paces the preview.
            QTest::qWait(40);
            rig.clock.advance(50);
            sendKey(QEvent::KeyPress, Qt::Key_Right, true);
            QVERIFY(rig.screen->controlsVisible());
            QVERIFY(rig.screen->seekPreviewActive());
        }
        QCOMPARE(rig.screen->focusedControl(), QStringLiteral("slider"));
        auto* position = item(QStringLiteral("playerPosition"));
        QVERIFY(position);
        // The number of rounds depends on how fast the machine is, so the target is read and not
        // assumed.
        const qint64 target = *rig.screen->seekPreviewTarget();
        QVERIFY(target > 10);
        // The position label shows the preview while the key is held. The expected text pads both
        // parts to two digits: a target of 70 gives "01:10".
        QCOMPARE(position->property("text").toString(),
                 QStringLiteral("%1:%2")
                     .arg(target / 60, 2, 10, QLatin1Char('0'))
                     .arg(target % 60, 2, 10, QLatin1Char('0')));
        // However many repeats came, the player itself has not been asked to seek yet.
        QVERIFY(rig.platform.players[rig.platform.last()].seeks.isEmpty());
        sendKey(QEvent::KeyRelease, Qt::Key_Right, false);
        // One seek to the last preview target, turned from seconds into the player's milliseconds.
        QCOMPARE(rig.platform.players[rig.platform.last()].seeks, QList<qint64>{target * 1000});
        QVERIFY(!rig.screen->seekPreviewActive());
        rig.screen->dispose();
    }

    // The dialog pauses the film, changes the audio track and the subtitle
    // line, saves the choice and resumes on close.
    void tracksDialog() {
        PlayerRig& rig = newRig();
        AudioTrack a1, a2;
        a1.id = QStringLiteral("1");
        a1.language = QStringLiteral("spa");
        a1.selected = true;
        a2.id = QStringLiteral("2");
        a2.language = QStringLiteral("eng");
        // The tracks have to be in place before the screen is made, since it reads them while
        // opening. Audio uses the ids 1 and 2, subtitles 3 and 4, so a mix-up would show in the
        // checks.
        rig.platform.audio = {a1, a2};
        SubtitleTrack s1, s2;
        s1.id = QStringLiteral("3");
        s1.language = QStringLiteral("eng");
        s2.id = QStringLiteral("4");
        s2.language = QStringLiteral("spa");
        rig.platform.subtitles = {s1, s2};
        // Lines are given by subtitle id. The Spanish one contains tags to see whether the scene
        // interprets them.
        rig.platform.subtitleLines = {{QStringLiteral("3"), QStringLiteral("Hello")},
                                      {QStringLiteral("4"), QStringLiteral("<b>Hola</b>")}};
        rig.make(testSource(catalog::ContentType::vod), 0, std::nullopt, timings(rig));
        show(rig.screen.get());
        QTRY_VERIFY(rig.screen->isPlaying());
        QTRY_VERIFY(item(QStringLiteral("playerTracks")));
        // Opened the way a user does it, by Return on the focused button, so the button's own key
        // handling is covered too.
        item(QStringLiteral("playerTracks"))->forceActiveFocus();
        press(Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("trackDialog")));
        // The film waits behind the dialog. It has to play again after Escape, further down.
        QTRY_VERIFY(!rig.screen->isPlaying());
        QTRY_COMPARE(focused(), QStringLiteral("trackDialogClose"));
        // Keys belong to the dialog: Left does not seek.
        press(Qt::Key_Left);
        QVERIFY(!rig.screen->seekPreviewActive());

        auto* english = item(QStringLiteral("trackOption_Inglés"));
        QVERIFY(english);
        english->forceActiveFocus();
        press(Qt::Key_Return);
        // Id "2" is an audio track, so this also shows that the option found by its label was the
        // audio one, although a subtitle has the same label.
        QTRY_COMPARE(rig.platform.audioSelections, QStringList{QStringLiteral("2")});
        // The mark has to follow the player's answer. There are two rows, as audio has no
        // "Ninguno" entry.
        QTRY_VERIFY(rig.screen->audioOptions()->rows().size() == 2 &&
                    rig.screen->audioOptions()->rows().at(1).selected);

        QTRY_VERIFY(item(QStringLiteral("subtitleColumn")));
        // "Español" is the label of an audio option as well, so the search is limited to the
        // subtitle column.
        QTRY_VERIFY(findVisibleItem(item(QStringLiteral("subtitleColumn")),
                                    QStringLiteral("trackOption_Español")));
        auto* spanish = findVisibleItem(item(QStringLiteral("subtitleColumn")),
                                        QStringLiteral("trackOption_Español"));
        spanish->forceActiveFocus();
        press(Qt::Key_Return);
        QTRY_COMPARE(rig.screen->selectedSubtitleId(), std::optional<QString>(QStringLiteral("4")));
        // What is stored is the language key and not the id "4", which would mean nothing for
        // another film.
        QCOMPARE(rig.preferences->values.value(kSubtitleLanguageKey), QStringLiteral("es"));
        // The stream's text is drawn as it is, never as markup.
        QTRY_VERIFY(item(QStringLiteral("playerSubtitle")));
        auto* line = item(QStringLiteral("playerSubtitle"));
        QCOMPARE(line->property("text").toString(), QStringLiteral("<b>Hola</b>"));
        QCOMPARE(line->property("textFormat").toInt(), int(Qt::PlainText));

        // With the dialog open, Escape closes just the dialog: the film goes on and the page is
        // not being left.
        press(Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("trackDialog")));
        QTRY_VERIFY(rig.screen->isPlaying());
        QVERIFY(!rig.screen->isLeaving());
        // "Ninguno" clears the line and forgets the preference.
        rig.screen->chooseSubtitle(QString());
        // An empty id stands for no subtitle. It takes the line off the screen and deletes the
        // stored language.
        QTRY_VERIFY(!item(QStringLiteral("playerSubtitle")));
        QTRY_VERIFY(!rig.preferences->values.contains(kSubtitleLanguageKey));
        rig.screen->dispose();
    }

    // A catch-up row opens a second page; the paused live player lets its
    // stream go meanwhile and opens the live edge again afterwards.
    void catchupReleasesTheLiveStream() {
        PlayerRig& rig = newRig();
        // The rig's clock and the guide share one "now", so which programme is current does not
        // depend on when the test runs.
        rig.clock.setNow(QDateTime::currentDateTimeUtc());
        const QDateTime now = rig.clock.now();
        // Around now: the first ended an hour ago, the second began 30 minutes ago and has 30
        // left, the third starts in 30 minutes.
        rig.catalog->guide = {program(QStringLiteral("Antes"), now.addSecs(-7200), 60),
                              program(QStringLiteral("Ahora"), now.addSecs(-1800), 60),
                              program(QStringLiteral("Luego"), now.addSecs(1800), 60)};
        // Only this title can be replayed, so one row offers catch-up and the others do not.
        rig.catalog->replayable = {QStringLiteral("Antes")};
        QList<PlayerInputs> opened;
        Gate closeCatchup;
        // Starts at -1 because 0 is the expected result; a callback that did not run cannot pass
        // as success.
        int liveDuringCatchup = -1;
        // Stands in for the second page and stays open until the gate is released. The player
        // count is taken at the moment of opening, when the live stream must already be gone. The
        // captures are references to this test's locals, and they are used again after the
        // coroutine resumes.
        rig.openCatchupPage = [&](PlayerInputs inputs) -> QCoro::Task<void> {
            opened << inputs;
            liveDuringCatchup = rig.platform.liveCount();
            co_await awaitSignal(&closeCatchup, &Gate::opened);
        };
        rig.make(testSource(catalog::ContentType::live), std::nullopt, std::nullopt, timings(rig));
        show(rig.screen.get(), QSize(1280, 776));
        QTRY_VERIFY(rig.screen->isPlaying());
        QTRY_VERIFY(!rig.screen->guideLoading());
        auto* panel = item(QStringLiteral("guidePanel"));
        QVERIFY(panel);
        // 32 % of the 1280 wide window, the same value as in the layout rules.
        QCOMPARE(panel->width(), 409.6);
        QCOMPARE(rig.screen->guideRows()->rows().size(), 3);
        // The current programme comes first, then the coming one, then the past one, so "Antes" is
        // row 2 although it was first in the catalogue.
        QCOMPARE(rig.screen->guideRows()->rows().at(0).program.title, QStringLiteral("Ahora"));
        QVERIFY(rig.screen->guideRows()->rows().at(0).isNow);
        QVERIFY(rig.screen->guideRows()->rows().at(2).catchUpAvailable);
        QTRY_VERIFY(item(QStringLiteral("guideRow_2")));
        auto* row = item(QStringLiteral("guideRow_2"));
        // Searched inside the row, because other rows may have a badge of the same name.
        auto* badge = findVisibleItem(row, QStringLiteral("guideBadge"));
        QVERIFY(badge);
        QCOMPARE(badge->property("text").toString(), QStringLiteral("Volver a ver"));
        // Pause the live channel first: the catch-up must still get the connection.
        press(Qt::Key_Space);
        QTRY_VERIFY(!rig.screen->isPlaying());
        row->forceActiveFocus();
        // Taken before the catch-up opens; one more player afterwards means that the live channel
        // was opened exactly once again.
        const int playersBefore = int(rig.platform.players.size());
        press(Qt::Key_Return);
        QTRY_COMPARE(opened.size(), 1);
        // The replay is treated as a film, not as a live channel, and its address is a timeshift
        // one.
        QCOMPARE(opened[0].source.content_type, catalog::ContentType::vod);
        QVERIFY(opened[0].source.url.contains(QStringLiteral("timeshift")));
        QCOMPARE(liveDuringCatchup, 0);
        QVERIFY(rig.screen->catchupOpen());
        // Keys belong to the page above.
        press(Qt::Key_F11);
        // The live page is still there below, but it must not react while the catch-up page is
        // open.
        QVERIFY(!rig.screen->isFullScreen());
        closeCatchup.release();
        // Back as the user left it: open again, and still paused.
        QTRY_VERIFY(int(rig.platform.players.size()) == playersBefore + 1 &&
                    rig.screen->isInitialized() && !rig.screen->isOpening());
        // Opening the stream again must not start it: the user's pause from before the catch-up is
        // kept.
        QVERIFY(!rig.screen->isPlaying());
        QVERIFY(rig.screen->isUserPaused());
        QCOMPARE(rig.platform.liveCount(), 1);
        // The new player opens the channel's ordinary live address, not the timeshift one.
        QCOMPARE(rig.platform.players.last().url, testSource(catalog::ContentType::live).url);
        QCOMPARE(rig.windowFullScreen.last(), false);
        // A paused channel must not keep the display awake; playing it again does, as checked
        // below.
        QCOMPARE(rig.keepAwake.last(), false);
        press(Qt::Key_Space);
        QTRY_VERIFY(rig.screen->isPlaying());
        QCOMPARE(rig.keepAwake.last(), true);
        rig.screen->dispose();
    }

    // The whole bar by arrows alone: Left and Right move between the buttons
    // while one holds the focus, Up reaches the slider, where they seek, and
    // with the controls hidden they seek and bring the bar up on the slider.
    void theWholeBarByArrows() {
        PlayerRig& rig = newRig();
        AudioTrack a1, a2;
        a1.id = QStringLiteral("1");
        a1.selected = true;
        a2.id = QStringLiteral("2");
        rig.platform.audio = {a1, a2};
        // Two episodes, so that the first one has a successor and the next-episode button is
        // there.
        rig.catalog->episodes = {episode("1"), episode("2")};
        PlayerTimings t = timings(rig);
        // Long enough that the delayed commit stays out of the way: the seeks below come from
        // releasing the key.
        t.seekCommit = milliseconds(60000);
        rig.make(testSource(catalog::ContentType::series), 30000, episode("1"), t);
        show(rig.screen.get());
        QTRY_VERIFY(rig.screen->isPlaying());
        QTRY_VERIFY(item(QStringLiteral("playerNextEpisode")) &&
                    item(QStringLiteral("playerTracks")));
        QTRY_COMPARE(focused(), QStringLiteral("playerPlayPause"));
        // The buttons from left to right. The test depends on this order, so a new button in the
        // bar has to be added here as well.
        const QStringList buttons{
            QStringLiteral("playerPlayPause"), QStringLiteral("playerNextEpisode"),
            QStringLiteral("playerFavorite"),  QStringLiteral("playerTracks"),
            QStringLiteral("playerAspect"),    QStringLiteral("playerFullScreen")};
        // Starts at 1 because the focus is already on the first button.
        for (int i = 1; i < buttons.size(); ++i) {
            press(Qt::Key_Right);
            QCOMPARE(focused(), buttons[i]);
        }
        // The focus now sits on the last button, index 5, so the first Left lands on index 4.
        for (int i = buttons.size() - 2; i >= 0; --i) {
            press(Qt::Key_Left);
            QCOMPARE(focused(), buttons[i]);
        }
        QVERIFY(!rig.screen->seekPreviewActive());
        // The single seek is the jump to the starting position of 30 s; walking over the buttons
        // added none.
        QVERIFY(rig.platform.players[0].seeks == QList<qint64>{30000});
        // Select works on whatever the arrows reached.
        for (int i = 0; i < 4; ++i)
            press(Qt::Key_Right);
        // Four steps to the right from index 0 reach index 4, the aspect button.
        QCOMPARE(focused(), QStringLiteral("playerAspect"));
        press(Qt::Key_Return);
        QCOMPARE(rig.screen->fitMode(), PlayerScreen::Cover);
        // Up to the slider: there Left and Right seek.
        press(Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("playerSlider"));
        sendKey(QEvent::KeyPress, Qt::Key_Right, false);
        // 30 s plus one 10 s step.
        QCOMPARE(*rig.screen->seekPreviewTarget(), 40);
        sendKey(QEvent::KeyRelease, Qt::Key_Right, false);
        // The release commits the preview, so 40 s follows the opening seek.
        QCOMPARE(rig.platform.players[0].seeks, (QList<qint64>{30000, 40000}));
        press(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("playerPlayPause"));

        // Hidden controls: Left seeks and brings the bar up on the slider, so
        // the next Left seeks on.
        rig.screen->hideControls();
        QTRY_VERIFY(!item(QStringLiteral("playerControls")));
        // The page's own item has the focus now, which is why the next Left seeks and does not
        // move between buttons.
        QCOMPARE(focused(), QStringLiteral("playerMainFocus"));
        sendKey(QEvent::KeyPress, Qt::Key_Left, false);
        QVERIFY(rig.screen->controlsVisible());
        // The bar comes back with the focus on the slider and not on the play button, unlike after
        // Down. There the following Left would just move the focus.
        QTRY_COMPARE(focused(), QStringLiteral("playerSlider"));
        // Counted from the last seek: 40 s minus 10 s.
        QCOMPARE(*rig.screen->seekPreviewTarget(), 30);
        sendKey(QEvent::KeyRelease, Qt::Key_Left, false);
        press(Qt::Key_Left);
        // The held Left gave 30 s at its release, and the full click after it gave 20 s.
        QCOMPARE(rig.platform.players[0].seeks, (QList<qint64>{30000, 40000, 30000, 20000}));
        rig.screen->dispose();
    }

    // A focused guide row gets Select and the moves inside the guide before
    // the page, also once the controls have hidden themselves.
    void theGuideAnswersKeysWhileTheControlsAreHidden() {
        PlayerRig& rig = newRig();
        rig.clock.setNow(QDateTime::currentDateTimeUtc());
        const QDateTime now = rig.clock.now();
        rig.catalog->guide = {program(QStringLiteral("Antes"), now.addSecs(-7200), 60),
                              program(QStringLiteral("Ahora"), now.addSecs(-1800), 60),
                              program(QStringLiteral("Luego"), now.addSecs(1800), 60)};
        rig.catalog->replayable = {QStringLiteral("Antes")};
        QList<PlayerInputs> opened;
        // Returns at once, so the catch-up page is over as soon as it opens. The co_return is what
        // makes the lambda a coroutine.
        rig.openCatchupPage = [&](PlayerInputs inputs) -> QCoro::Task<void> {
            opened << inputs;
            co_return;
        };
        PlayerTimings t = timings(rig);
        // The controls have to hide themselves soon, as the keys are tested in that state.
        t.hideControls = milliseconds(150);
        rig.make(testSource(catalog::ContentType::live), std::nullopt, std::nullopt, t);
        show(rig.screen.get(), QSize(1280, 776));
        QTRY_VERIFY(rig.screen->isPlaying());
        QTRY_VERIFY(item(QStringLiteral("guideRow_0")));
        item(QStringLiteral("guideRow_0"))->forceActiveFocus();
        QTRY_VERIFY(!rig.screen->controlsVisible());
        // Hiding the bar takes the focus away from its own buttons, but a guide row stays visible
        // and keeps it.
        QCOMPARE(focused(), QStringLiteral("guideRow_0"));
        press(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("guideRow_1"));
        press(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("guideRow_2"));
        // One step up and one down has to end on the same row, so both directions are handled
        // inside the guide.
        press(Qt::Key_Up);
        press(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("guideRow_2"));
        // Moving through the guide is not a request for the controls, so they stay hidden.
        QVERIFY(!rig.screen->controlsVisible());
        press(Qt::Key_Return);
        QTRY_COMPARE(opened.size(), 1);
        // The third row is the past programme. The new page's title joins the channel's name and
        // the programme's.
        QCOMPARE(opened[0].source.title, QStringLiteral("Canal - Antes"));
        // The live channel was playing before, so it plays again once the catch-up page is gone.
        QTRY_VERIFY(rig.screen->isPlaying() && !rig.screen->catchupOpen());
        // A key the row leaves (a row without catch-up and Select) reaches the page.
        QTRY_VERIFY(!rig.screen->controlsVisible());
        // The row is looked up again, since the scene may have changed while the catch-up was
        // open.
        QTRY_VERIFY(item(QStringLiteral("guideRow_0")));
        item(QStringLiteral("guideRow_0"))->forceActiveFocus();
        press(Qt::Key_Return);
        // Row 0 is the current programme and has no replay, so it leaves Return to the page, which
        // answers by showing the controls.
        QVERIFY(rig.screen->controlsVisible());
        // Still the one replay from before: the key on this row opened nothing.
        QCOMPARE(opened.size(), 1);
        rig.screen->dispose();
    }

    // A click on a button of the bar does what the button does and never
    // hides the bar; a click on the picture does.
    void aClickOnTheBarKeepsIt() {
        PlayerRig& rig = newRig();
        rig.make(testSource(catalog::ContentType::vod), 0, std::nullopt, timings(rig));
        show(rig.screen.get());
        QTRY_VERIFY(rig.screen->isPlaying());
        QTRY_VERIFY(item(QStringLiteral("playerAspect")));
        // Turns an item's middle into window coordinates, which the mouse functions expect. It is
        // worked out again for every click, because items can move.
        auto centre = [](QQuickItem* it) {
            return it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint();
        };
        QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                          centre(item(QStringLiteral("playerAspect"))));
        // The button's effect shows that the click reached it; the bar staying visible is checked
        // separately below.
        QTRY_COMPARE(rig.screen->fitMode(), PlayerScreen::Cover);
        QVERIFY(rig.screen->controlsVisible());
        QVERIFY(item(QStringLiteral("playerControls")));
        QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                          centre(item(QStringLiteral("playerPlayPause"))));
        QTRY_VERIFY(!rig.screen->isPlaying());
        QVERIFY(rig.screen->controlsVisible());
        // The stage is the picture's area. The click goes 40 below its top edge, away from the
        // buttons.
        auto* stage = item(QStringLiteral("playerStage"));
        QVERIFY(stage);
        QTest::mouseClick(view_.get(), Qt::LeftButton, {},
                          stage->mapToScene(QPointF(stage->width() / 2, 40)).toPoint());
        // The film is paused by the click before, so no timer is involved: the click itself hides
        // the bar.
        QTRY_VERIFY(!rig.screen->controlsVisible());
        rig.screen->dispose();
    }

    // Leaving the page while an open or a track choice waits at any of its
    // steps: the late answers find nothing to touch.
    void leavingAtEveryAwait_data() {
        // "step" names the fake player's call that is made to wait, and "during" the action that
        // leads to that call.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("during");
        // The calls at which an open can wait. The start position and the tracks set up in the
        // test are there so that seek, audioTracks and selectSubtitle are reached.
        for (const char* step : {"open", "seek", "audioTracks", "selectSubtitle", "play"})
            QTest::addRow("open: %s", step) << QString::fromLatin1(step) << QStringLiteral("open");
        // Opening again first deals with the old player, so its position and its disposal can be
        // waiting too.
        QTest::newRow("reopen: position") << QStringLiteral("position") << QStringLiteral("reopen");
        QTest::newRow("reopen: dispose") << QStringLiteral("dispose") << QStringLiteral("reopen");
        QTest::newRow("audio: selectAudio")
            << QStringLiteral("selectAudio") << QStringLiteral("audio");
        QTest::newRow("audio: audioTracks")
            << QStringLiteral("audioTracks") << QStringLiteral("audio");
        QTest::newRow("subtitle: selectSubtitle")
            << QStringLiteral("selectSubtitle") << QStringLiteral("subtitle");
        // Opening the dialog pauses the film, and that call can still be unanswered when the page
        // goes.
        QTest::newRow("track dialog: pause") << QStringLiteral("pause") << QStringLiteral("dialog");
    }

    void leavingAtEveryAwait() {
        QFETCH(QString, step);
        QFETCH(QString, during);
        PlayerRig& rig = newRig();
        AudioTrack a1, a2;
        a1.id = QStringLiteral("1");
        a1.selected = true;
        a2.id = QStringLiteral("2");
        rig.platform.audio = {a1, a2};
        SubtitleTrack s1;
        s1.id = QStringLiteral("3");
        s1.language = QStringLiteral("spa");
        rig.platform.subtitles = {s1};
        // For the first open the hold has to be set before the screen is made and shown. For the
        // other actions it is set after that open has finished; set earlier, a step such as
        // audioTracks would stop the open instead.
        if (during == QLatin1String("open"))
            rig.platform.held = {step};
        // A start position other than zero makes the open include a seek.
        rig.make(testSource(catalog::ContentType::vod), 5000, std::nullopt, timings(rig));
        show(rig.screen.get());
        if (during != QLatin1String("open")) {
            // Wait for the subtitle list as well as for playback, as both belong to the first open
            // and must be finished before the hold is set.
            QTRY_VERIFY(rig.screen->isPlaying() && rig.screen->subtitleTracks().size() == 1);
            rig.platform.held = {step};
            if (during == QLatin1String("reopen"))
                startDetached(rig.screen->openSource(rig.screen->currentUrl(), std::nullopt),
                              lcPlayback(), QStringLiteral("test: reopen"));
            else if (during == QLatin1String("audio"))
                rig.screen->chooseAudio(QStringLiteral("2"));
            else if (during == QLatin1String("subtitle"))
                rig.screen->chooseSubtitle(QStringLiteral("3"));
            else
                rig.screen->openTrackDialog();
        }
        // Makes sure that the action really is suspended at the named call before the page goes;
        // otherwise the row would test nothing.
        QTRY_COMPARE(rig.platform.waitingAt, step);
        // Leave: the window goes, then the page's screen.
        view_.reset();
        // The screen is destroyed while one of its coroutines is still waiting for an answer. The
        // view had to go first, as its scene points to the screen.
        rig.screen.reset();
        rig.platform.releaseAll();
        // At least one held call has continued after the screen was gone. Without this check the
        // player count could be read before the late answer arrived.
        QTRY_VERIFY(rig.platform.passed > 0);
        // However far the open or reopen had got, no player may stay behind.
        QTRY_COMPARE(rig.platform.liveCount(), 0);
    }

    void catchupFailureKeepsLivePlaying() {
        PlayerRig& rig = newRig();
        rig.clock.setNow(QDateTime::currentDateTimeUtc());
        const QDateTime now = rig.clock.now();
        rig.catalog->guide = {program(QStringLiteral("Antes"), now.addSecs(-7200), 60)};
        rig.catalog->replayable = {QStringLiteral("Antes")};
        // The guide still offers the replay, but asking for it fails.
        rig.catalog->failingCatchup = {QStringLiteral("Antes")};
        rig.openCatchupPage = [](PlayerInputs) -> QCoro::Task<void> { co_return; };
        rig.make(testSource(catalog::ContentType::live), std::nullopt, std::nullopt, timings(rig));
        show(rig.screen.get());
        QTRY_VERIFY(rig.screen->isPlaying());
        QTRY_VERIFY(item(QStringLiteral("guideRow_0")));
        // Compared after the failure, to see that no player was opened in the meantime.
        const int players = int(rig.platform.players.size());
        // The past programme is the only one in this guide, so it is row 0 here.
        rig.screen->openCatchupRow(0);
        QTRY_COMPARE(rig.screen->messageText(),
                     QStringLiteral("Este programa ya no se puede ver."));
        // The replay is resolved before the live stream is given up, so on failure the same player
        // simply goes on.
        QVERIFY(rig.screen->isPlaying());
        QCOMPARE(int(rig.platform.players.size()), players);
        rig.screen->dispose();
    }

    void guideFailureShowsTheEmptyText() {
        PlayerRig& rig = newRig();
        // The guide request fails while the channel itself opens normally. The panel has to end
        // its loading state and show the empty text.
        rig.catalog->failGuide = true;
        rig.make(testSource(catalog::ContentType::live), std::nullopt, std::nullopt, timings(rig));
        // Higher than wide, which gives the column; the other live tests use wide windows.
        show(rig.screen.get(), QSize(600, 800));
        QTRY_VERIFY(!rig.screen->guideLoading());
        QTRY_VERIFY(item(QStringLiteral("guideEmpty")));
        // The column layout: the panel under the video; full screen hides it.
        auto* panel = item(QStringLiteral("guidePanel"));
        QVERIFY(panel);
        // In the column the panel has the full window width, not the 32 % of the wide layout.
        QCOMPARE(panel->width(), 600.0);
        press(Qt::Key_F11);
        QTRY_VERIFY(!item(QStringLiteral("guidePanel")));
        // Escape in full screen returns to the window and brings the panel back; the page stays
        // open.
        press(Qt::Key_Escape);
        QTRY_VERIFY(item(QStringLiteral("guidePanel")));
        rig.screen->dispose();
    }
};

QTEST_MAIN(TestPlayerControlsWindow)
#include "tst_player_controls_window.moc"

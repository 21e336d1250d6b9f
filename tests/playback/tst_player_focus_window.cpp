// Where the focus is on the player page, driven by keys in a real window on
// the fake video platform: "Reintentar" over an error that came with the
// controls hidden, the guide row across a programme boundary, a reconnect or
// a mouse movement while a guide row has the focus, a held Right, the end of
// a film, the way from the bar into the guide, and the bar without a player.
#include "playback/player_page_opener.h"
#include "player_page_scene.h"
#include "player_rig.h"
#include "shell/kit/qml_registration.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "support/window_items.h"
#include "support/window_shot.h"

#include "common/signal_wait.h"
#include <QFile>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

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

catalog::EpgProgram program(const QString& title, const QDateTime& start, qint64 seconds) {
    catalog::EpgProgram p;
    p.stream_id = QStringLiteral("1");
    p.title = title;
    p.start = start;
    p.end = start.addSecs(seconds);
    return p;
}

// Two programmes that have ended, the one on now (ending in a minute) and
// three to come; "Antes" can be replayed.
QList<catalog::EpgProgram> guideAround(const QDateTime& now) {
    return {program(QStringLiteral("Antes"), now.addSecs(-7200), 3600),
            program(QStringLiteral("Noticias"), now.addSecs(-3600), 1740),
            program(QStringLiteral("Ahora"), now.addSecs(-1860), 1920),
            program(QStringLiteral("Luego"), now.addSecs(60), 3600),
            program(QStringLiteral("Después"), now.addSecs(3660), 3600),
            program(QStringLiteral("Tarde"), now.addSecs(7260), 3600)};
}

} // namespace

class TestPlayerFocusWindow : public QObject {
    Q_OBJECT

    TempDir dir_;
    // The window goes before the rig whose screen it shows.
    std::unique_ptr<PlayerRig> rig_;
    std::unique_ptr<QQuickView> view_;
    QString scenePath_;

    PlayerRig& newRig() {
        rig_ = std::make_unique<PlayerRig>();
        rig_->clock.setNow(
            QDateTime::fromString(QStringLiteral("2026-12-01T19:30:00Z"), Qt::ISODate));
        return *rig_;
    }

    PlayerTimings timings(const PlayerRig& rig) {
        PlayerTimings t = rig.timings();
        t.openTimeout = milliseconds(10000);
        t.hideControls = milliseconds(60000);
        return t;
    }

    void show(PlayerScreen* screen, QSize size = QSize(1280, 776)) {
        view_ = test::showView(QUrl::fromLocalFile(scenePath_),
                               {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}},
                               size);
        QVERIFY2(view_->status() == QQuickView::Ready,
                 qPrintable(view_->errors().value(0).toString()));
        view_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view_.get()));
    }
    QQuickItem* item(const QString& name) { return findVisibleItem(view_->rootObject(), name); }
    QQuickItem* focusItem() { return view_->activeFocusItem(); }
    QString focused() {
        QQuickItem* f = focusItem();
        return f ? f->objectName() : QString();
    }
    // The focused guide row's programme, empty when no row has the focus.
    QString focusedProgram() {
        QQuickItem* f = focusItem();
        return f && f->objectName().startsWith(QLatin1String("guideRow_"))
                   ? f->property("title").toString()
                   : QString();
    }
    void press(int key) { QTest::keyClick(view_.get(), Qt::Key(key)); }
    void sendKey(QEvent::Type type, int key, bool repeat) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(view_.get(), &event);
    }
    // The pointer rests in the window's corner, over nothing, so that no
    // control shows a hover frame in a picture.
    void restPointer() {
        QTest::mouseMove(view_.get(), QPoint(view_->width() - 2, view_->height() - 2));
    }
    // Lets every timer armed for less than ms fire: a timer armed now for
    // longer comes due after them.
    void letTimersRun(int ms) {
        QTimer later;
        later.setSingleShot(true);
        later.setTimerType(Qt::PreciseTimer);
        QSignalSpy fired(&later, &QTimer::timeout);
        later.start(ms);
        QVERIFY(fired.wait(ms + 10000));
    }
    // Empty when the focused item is the one named, visible, drawn with its
    // focus frame (where it has one) and wholly inside the window.
    QString focusProblem(const QString& name) {
        QQuickItem* f = focusItem();
        if (!f)
            return QStringLiteral("nothing has the focus");
        if (f->objectName() != name)
            return QStringLiteral("the focus is on \"%1\", not \"%2\"").arg(f->objectName(), name);
        if (!f->isVisible() || f->width() <= 0 || f->height() <= 0)
            return name + QStringLiteral(" is not visible");
        const QRectF box = f->mapRectToScene(QRectF(0, 0, f->width(), f->height()));
        if (!QRectF(0, 0, view_->width(), view_->height()).contains(box))
            return QStringLiteral("%1 at (%2, %3, %4 x %5) is not inside the window")
                .arg(name)
                .arg(box.x())
                .arg(box.y())
                .arg(box.width())
                .arg(box.height());
        const QList<QQuickItem*> children = f->childItems();
        for (QQuickItem* child : children)
            if (child->objectName() == QLatin1String("focusBorder") &&
                QQmlProperty::read(child, QStringLiteral("border.width")).toReal() < 3)
                return name + QStringLiteral(" does not show its focus frame");
        return {};
    }
    // The focus frame grows over 140 ms; the check waits for it.
    bool focusIsOn(const QString& name) { return focusProblem(name).isEmpty(); }
    // The name of the row that shows this programme.
    QString rowOf(const QString& title) {
        const auto& rows = rig_->screen->guideRows()->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].program.title == title)
                return QStringLiteral("guideRow_%1").arg(i);
        return {};
    }
    // From the bar, by Right, to its last button and on into the guide.
    void rightIntoTheGuide() {
        QTRY_COMPARE(focused(), QStringLiteral("playerPlayPause"));
        for (int i = 0; i < 8 && focused() != QLatin1String("playerFullScreen"); ++i)
            press(Qt::Key_Right);
        QCOMPARE(focused(), QStringLiteral("playerFullScreen"));
        press(Qt::Key_Right);
    }
    // A live channel with its guide, in the wide layout.
    void showLive(PlayerRig& rig, PlayerTimings t, QSize size = QSize(1280, 776)) {
        rig.catalog->guide = guideAround(rig.clock.now());
        rig.catalog->replayable = {QStringLiteral("Antes")};
        rig.make(testSource(catalog::ContentType::live), std::nullopt, std::nullopt, t);
        show(rig.screen.get(), size);
        QTRY_VERIFY(rig.screen->isPlaying());
        QTRY_VERIFY(!rig.screen->guideLoading() && item(QStringLiteral("guideRow_0")));
    }

  private slots:
    void initTestCase() {
        shell::registerShellQml();
        registerPlaybackQml();
        scenePath_ = dir_.file(QStringLiteral("scene.qml"));
        QFile file(scenePath_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kPlayerPageScene);
    }
    void cleanup() {
        view_.reset();
        rig_.reset();
    }

    // An error that came while the controls were hidden: one press of any
    // select key on "Reintentar" opens the film again.
    void retryAtOnePress_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Select") << int(Qt::Key_Select);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void retryAtOnePress() {
        QFETCH(int, key);
        PlayerRig& rig = newRig();
        PlayerTimings t = timings(rig);
        t.hideControls = milliseconds(100);
        rig.make(testSource(catalog::ContentType::vod), 0, std::nullopt, t);
        show(rig.screen.get());
        QTRY_VERIFY(rig.screen->isPlaying());
        QTRY_VERIFY(!rig.screen->controlsVisible());
        QTRY_COMPARE(focused(), QStringLiteral("playerMainFocus"));
        rig.platform.send(rig.platform.last(), FakeVideoPlatform::errorEvent(QStringLiteral(
                                                   "Playback failed. Response code: 404")));
        QTRY_VERIFY(rig.screen->hasError());
        QTRY_VERIFY2(focusIsOn(QStringLiteral("playerRetryButton")),
                     qPrintable(focusProblem(QStringLiteral("playerRetryButton"))));
        QVERIFY(!rig.screen->controlsVisible());
        QCOMPARE(rig.platform.players.size(), 1);
        press(key);
        QTRY_COMPARE(rig.platform.players.size(), 2);
        QTRY_VERIFY(rig.screen->isPlaying() && !rig.screen->hasError());
        rig.screen->dispose();
    }

    // The half-minute refresh moves a programme that has ended below the
    // coming ones; the focused row stays on its programme.
    void guideFocusAcrossAProgrammeBoundary_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("downs");
        QTest::newRow("a coming programme") << QStringLiteral("Después") << 2;
        QTest::newRow("the programme that ends") << QStringLiteral("Ahora") << 0;
    }
    void guideFocusAcrossAProgrammeBoundary() {
        QFETCH(QString, title);
        QFETCH(int, downs);
        PlayerRig& rig = newRig();
        PlayerTimings t = timings(rig);
        t.guideNowRefresh = milliseconds(40);
        showLive(rig, t);
        QCOMPARE(rig.screen->guideRows()->rows().at(0).program.title, QStringLiteral("Ahora"));
        rightIntoTheGuide();
        for (int i = 0; i < downs; ++i)
            press(Qt::Key_Down);
        QCOMPARE(focusedProgram(), title);
        const QString before = rowOf(title);
        QTRY_VERIFY2(focusIsOn(before), qPrintable(focusProblem(before)));
        // "Ahora" ends: the next refresh reorders the rows.
        rig.clock.advance(90 * 1000);
        QTRY_COMPARE(rig.screen->guideRows()->rows().at(0).program.title, QStringLiteral("Luego"));
        const QString after = rowOf(title);
        QVERIFY(after != before);
        QTRY_VERIFY2(focusIsOn(after), qPrintable(focusProblem(after)));
        QCOMPARE(focusedProgram(), title);
        // The keys go on from there.
        press(Qt::Key_Down);
        QCOMPARE(focused(), rowOf(title == QLatin1String("Ahora") ? QStringLiteral("Noticias")
                                                                  : QStringLiteral("Tarde")));
        restPointer();
        QVERIFY(saveWindowShot(*view_, QStringLiteral("player_guide_after_boundary.png"),
                               [this] { return focusItem() && focusItem()->isVisible(); }));
        rig.screen->dispose();
    }

    // The bar coming back by itself leaves the focus on the guide row the
    // user chose: a live channel that reconnects, a mouse movement.
    void theBarComingBackKeepsTheGuideFocus_data() {
        QTest::addColumn<QString>("cause");
        QTest::newRow("reconnect") << QStringLiteral("reconnect");
        QTest::newRow("mouse") << QStringLiteral("mouse");
    }
    void theBarComingBackKeepsTheGuideFocus() {
        QFETCH(QString, cause);
        PlayerRig& rig = newRig();
        PlayerTimings t = timings(rig);
        t.hideControls = milliseconds(800);
        showLive(rig, t);
        rightIntoTheGuide();
        press(Qt::Key_Down);
        QCOMPARE(focusedProgram(), QStringLiteral("Luego"));
        QTRY_VERIFY(!rig.screen->controlsVisible());
        QCOMPARE(focusedProgram(), QStringLiteral("Luego"));
        if (cause == QLatin1String("reconnect")) {
            rig.platform.send(rig.platform.last(), FakeVideoPlatform::completedEvent());
            QTRY_VERIFY(rig.platform.players.size() == 2 && rig.screen->isPlaying() &&
                        !rig.screen->isOpening());
        } else {
            auto* stage = item(QStringLiteral("playerStage"));
            QVERIFY(stage);
            const QPoint centre =
                stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2)).toPoint();
            QTest::mouseMove(view_.get(), centre - QPoint(20, 20));
            QTest::mouseMove(view_.get(), centre);
        }
        QTRY_VERIFY(item(QStringLiteral("playerControls")));
        QVERIFY2(focusIsOn(QStringLiteral("guideRow_1")),
                 qPrintable(focusProblem(QStringLiteral("guideRow_1"))));
        QCOMPARE(focusedProgram(), QStringLiteral("Luego"));
        rig.screen->dispose();
    }

    // Holding Right on a film, the key delivered as X11 does (each repeat a
    // release and a press marked as repeats, one pair split by the event loop
    // so that neither is marked): the preview moves with the repeats and
    // seeks once, on the real release, however long the keyboard waits
    // before it repeats; a release that never comes commits after a quiet
    // while.
    void heldRightSeeksOnRelease_data() {
        QTest::addColumn<bool>("released");
        QTest::newRow("released") << true;
        QTest::newRow("release lost") << false;
    }
    void heldRightSeeksOnRelease() {
        QFETCH(bool, released);
        PlayerRig& rig = newRig();
        PlayerTimings t = timings(rig);
        t.hideControls = milliseconds(1000);
        t.seekCommit = milliseconds(30);
        t.seekKeyLost = released ? milliseconds(60000) : milliseconds(100);
        t.seekReleaseSettle = milliseconds(100);
        rig.make(testSource(catalog::ContentType::vod), 0, std::nullopt, t);
        show(rig.screen.get());
        QTRY_VERIFY(rig.screen->isPlaying());
        QTRY_VERIFY(!rig.screen->controlsVisible());
        const auto& seeks = [&rig]() -> const QList<qint64>& {
            return rig.platform.players[rig.platform.last()].seeks;
        };
        QVERIFY(seeks().isEmpty());
        sendKey(QEvent::KeyPress, Qt::Key_Right, false);
        QCOMPARE(*rig.screen->seekPreviewTarget(), 10);
        if (!released) {
            QTRY_COMPARE(seeks(), QList<qint64>{10000});
            QVERIFY(!rig.screen->seekPreviewActive());
            rig.screen->dispose();
            return;
        }
        QTRY_VERIFY2(focusIsOn(QStringLiteral("playerSlider")),
                     qPrintable(focusProblem(QStringLiteral("playerSlider"))));
        // The keyboard's repeat delay, longer than the commit's.
        letTimersRun(3 * int(t.seekCommit.count()));
        QVERIFY(seeks().isEmpty());
        for (int i = 0; i < 5; ++i) {
            rig.clock.advance(200);
            const bool split = i == 2;
            sendKey(QEvent::KeyRelease, Qt::Key_Right, !split);
            // The split pair's press comes on a later turn of the event loop,
            // after the timers due meanwhile.
            if (split)
                letTimersRun(3 * int(t.seekReleaseSettle.count()));
            QVERIFY(seeks().isEmpty());
            sendKey(QEvent::KeyPress, Qt::Key_Right, !split);
            letTimersRun(3 * int(t.seekCommit.count()));
            QVERIFY(seeks().isEmpty());
            QVERIFY(rig.screen->seekPreviewActive());
        }
        QCOMPARE(*rig.screen->seekPreviewTarget(), 60);
        QVERIFY2(focusIsOn(QStringLiteral("playerSlider")),
                 qPrintable(focusProblem(QStringLiteral("playerSlider"))));
        sendKey(QEvent::KeyRelease, Qt::Key_Right, false);
        rig.clock.advance(int(t.seekReleaseSettle.count()));
        QTRY_COMPARE(seeks(), QList<qint64>{60000});
        QVERIFY(!rig.screen->seekPreviewActive());
        rig.screen->dispose();
    }

    // A film that ends with the controls hidden brings them up, and an
    // episode with one after it offers the next episode.
    void theEndBringsTheControls_data() {
        QTest::addColumn<bool>("series");
        QTest::addColumn<QString>("focus");
        QTest::newRow("episode") << true << QStringLiteral("playerNextEpisode");
        QTest::newRow("film") << false << QStringLiteral("playerPlayPause");
    }
    void theEndBringsTheControls() {
        QFETCH(bool, series);
        QFETCH(QString, focus);
        PlayerRig& rig = newRig();
        rig.catalog->episodes = {episode("1"), episode("2")};
        PlayerTimings t = timings(rig);
        t.hideControls = milliseconds(100);
        if (series)
            rig.make(testSource(catalog::ContentType::series), 0, episode("1"), t);
        else
            rig.make(testSource(catalog::ContentType::vod), 0, std::nullopt, t);
        show(rig.screen.get());
        QTRY_VERIFY(rig.screen->isPlaying() && rig.screen->hasNextEpisode() == series);
        QTRY_VERIFY(!rig.screen->controlsVisible());
        QTRY_COMPARE(focused(), QStringLiteral("playerMainFocus"));
        rig.platform.send(rig.platform.last(), FakeVideoPlatform::completedEvent());
        QTRY_VERIFY(rig.screen->controlsVisible() && item(QStringLiteral("playerControls")));
        QTRY_VERIFY2(focusIsOn(focus), qPrintable(focusProblem(focus)));
        QVERIFY(!rig.screen->hideTimerActive());
        QVERIFY(!rig.screen->isPlaying());
        restPointer();
        if (series)
            QVERIFY(saveWindowShot(*view_, QStringLiteral("player_episode_ended.png"),
                                   [this, focus] { return focusIsOn(focus); }));
        rig.screen->dispose();
    }

    // Right beyond the bar's last button enters the guide on the programme
    // on now, not on the row nearest the bar.
    void rightFromTheBarEntersTheGuideAtNow() {
        PlayerRig& rig = newRig();
        showLive(rig, timings(rig));
        const QString now = rowOf(QStringLiteral("Ahora"));
        QVERIFY(rig.screen->guideRows()->rows().at(now.mid(9).toInt()).isNow);
        rightIntoTheGuide();
        QTRY_VERIFY2(focusIsOn(now), qPrintable(focusProblem(now)));
        restPointer();
        QVERIFY(saveWindowShot(*view_, QStringLiteral("player_live_guide_now.png"),
                               [this, now] { return focusIsOn(now); }));
        // Left goes back to the bar.
        press(Qt::Key_Left);
        QVERIFY(focused().startsWith(QLatin1String("player")));
        rig.screen->dispose();
    }

    // The app bar's back arrow says what it does when the pointer is on it.
    void theBackArrowHasItsTooltip() {
        PlayerRig& rig = newRig();
        showLive(rig, timings(rig));
        auto* back = item(QStringLiteral("playerBackButton"));
        QVERIFY(back);
        QVERIFY(!item(QStringLiteral("playerBackTooltip")));
        const QPoint centre =
            back->mapToScene(QPointF(back->width() / 2, back->height() / 2)).toPoint();
        QTest::mouseMove(view_.get(), centre + QPoint(4, 4));
        QTest::mouseMove(view_.get(), centre);
        QTRY_VERIFY(item(QStringLiteral("playerBackTooltip")));
        auto* tip = item(QStringLiteral("playerBackTooltip"));
        const QRectF box = tip->mapRectToScene(QRectF(0, 0, tip->width(), tip->height()));
        QVERIFY(QRectF(0, 0, view_->width(), view_->height()).contains(box));
        bool says = false;
        for (QQuickItem* child : tip->childItems())
            says = says || child->property("text").toString() == QLatin1String("Volver");
        QVERIFY(says);
        rig.screen->dispose();
    }

    // While a catch-up programme plays above it, the live page has let its
    // player go: no bar stands there with nothing behind it.
    void noBarWithoutAPlayer() {
        PlayerRig& rig = newRig();
        Gate closeCatchup;
        int opened = 0;
        rig.openCatchupPage = [&](PlayerInputs) -> QCoro::Task<void> {
            ++opened;
            co_await awaitSignal(&closeCatchup, &Gate::opened);
        };
        showLive(rig, timings(rig));
        rightIntoTheGuide();
        // Down to the programme that can be replayed.
        const QString antes = rowOf(QStringLiteral("Antes"));
        for (int i = 0; i < 8 && focused() != antes; ++i)
            press(Qt::Key_Down);
        QCOMPARE(focused(), antes);
        QVERIFY(item(QStringLiteral("playerControls")));
        press(Qt::Key_Return);
        QTRY_VERIFY(opened == 1 && !rig.screen->controller());
        QVERIFY(rig.screen->controlsVisible());
        QVERIFY(!item(QStringLiteral("playerControls")));
        closeCatchup.release();
        QTRY_VERIFY(rig.screen->isPlaying() && item(QStringLiteral("playerControls")));
        // The row the user chose keeps the focus.
        QTRY_VERIFY2(focusIsOn(antes), qPrintable(focusProblem(antes)));
        rig.screen->dispose();
    }
};

QTEST_MAIN(TestPlayerFocusWindow)
#include "tst_player_focus_window.moc"

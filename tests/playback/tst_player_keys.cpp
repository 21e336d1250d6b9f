// The player view-model's key table, aspect notices and automatic subtitles,
// without a window: the fake platform plays and the test presses keys.
#include "playback/subtitle_preference.h"
#include "player_rig.h"

#include <QSignalSpy>
#include <QtTest>

using namespace vindrel;
using namespace vindrel::playback;
using namespace vindrel::test;
using std::chrono::milliseconds;

namespace {

SubtitleTrack subtitle(const QString& id, const QString& language, bool forced = false) {
    SubtitleTrack t;
    t.id = id;
    t.language = language;
    t.forced = forced;
    return t;
}

} // namespace

class TestPlayerKeys : public QObject {
    Q_OBJECT

    void open(PlayerRig& rig, catalog::ContentType type) {
        PlayerTimings t = rig.timings();
        t.hideControls = milliseconds(60000);
        t.toast = milliseconds(30);
        rig.make(testSource(type), 0, std::nullopt, t);
        rig.screen->pageShown();
        QTRY_VERIFY(rig.screen->isPlaying());
    }

  private slots:
    void init() { SubtitlePreference::resetCache(); }

    // Left/Right on a live channel: hidden controls only show; shown, they
    // are left to focus movement. On a film they drive the preview.
    void arrowsByKindOfSource() {
        PlayerRig live;
        open(live, catalog::ContentType::live);
        live.screen->toggleControls();
        QVERIFY(!live.screen->controlsVisible());
        QVERIFY(live.screen->handleKey(Qt::Key_Right, KeyPhase::down));
        QVERIFY(live.screen->controlsVisible());
        QVERIFY(!live.screen->handleKey(Qt::Key_Right, KeyPhase::down));
        QVERIFY(!live.screen->seekPreviewActive());

        PlayerRig film;
        open(film, catalog::ContentType::vod);
        QVERIFY(film.screen->handleKey(Qt::Key_Left, KeyPhase::down));
        QCOMPARE(*film.screen->seekPreviewTarget(), 0);
        QVERIFY(film.screen->handleKey(Qt::Key_Left, KeyPhase::up));
        QVERIFY(!film.screen->seekPreviewActive());
        QCOMPARE(film.platform.players.last().seeks, QList<qint64>{0});
    }

    // Media Pause while paused and Play while playing change nothing and are consumed.
    void mediaKeys() {
        PlayerRig rig;
        open(rig, catalog::ContentType::vod);
        QVERIFY(rig.screen->handleKey(Qt::Key_MediaPlay, KeyPhase::down));
        QVERIFY(rig.screen->isPlaying());
        QVERIFY(rig.screen->handleKey(Qt::Key_MediaPause, KeyPhase::down));
        QTRY_VERIFY(!rig.screen->isPlaying());
        QVERIFY(rig.screen->isUserPaused());
        QVERIFY(rig.screen->handleKey(Qt::Key_MediaPause, KeyPhase::down));
        QVERIFY(!rig.screen->isPlaying());
        QVERIFY(rig.screen->handleKey(Qt::Key_MediaTogglePlayPause, KeyPhase::down));
        QTRY_VERIFY(rig.screen->isPlaying());
        rig.platform.setPosition(rig.platform.last(), 5000);
        rig.platform.send(rig.platform.last(), PlayerEvent::of(PlayerEvent::Kind::bufferingEnded));
        QVERIFY(rig.screen->handleKey(Qt::Key_AudioForward, KeyPhase::down));
        QVERIFY(rig.screen->handleKey(Qt::Key_AudioRewind, KeyPhase::down));
        QCOMPARE(rig.platform.players.last().seeks.size(), 2);
    }

    void aspectCycles() {
        PlayerRig rig;
        open(rig, catalog::ContentType::vod);
        QStringList toasts;
        const QList<PlayerScreen::FitMode> modes{PlayerScreen::Cover, PlayerScreen::Fill,
                                                 PlayerScreen::Contain};
        for (const auto mode : modes) {
            rig.screen->cycleFitMode();
            QCOMPARE(rig.screen->fitMode(), mode);
            toasts << rig.screen->toastText();
            QTRY_VERIFY(rig.screen->toastText().isEmpty());
        }
        QCOMPARE(toasts,
                 (QStringList{"Relación de aspecto: Rellenar", "Relación de aspecto: Estirar",
                              "Relación de aspecto: Original"}));
    }

    // One audio track and no subtitles: no tracks button.
    void tracksButtonNeedsAChoice() {
        PlayerRig rig;
        AudioTrack a;
        a.id = QStringLiteral("1");
        rig.platform.audio = {a};
        open(rig, catalog::ContentType::vod);
        QVERIFY(!rig.screen->hasTracks());
        QVERIFY(!rig.screen->audioChoiceAvailable());
    }

    // The stored language is applied at every open without being rewritten;
    // the unforced Spanish track wins and a bitmap track is never chosen.
    void preferredSubtitleAtOpen() {
        PlayerRig rig;
        rig.preferences->values.insert(kSubtitleLanguageKey, QStringLiteral("es"));
        rig.platform.subtitles = {subtitle("1", QStringLiteral("spa"), true),
                                  subtitle("2", QStringLiteral("spa")),
                                  subtitle("3", QStringLiteral("eng"))};
        rig.platform.subtitleLines = {{QStringLiteral("2"), QStringLiteral("Hola")}};
        open(rig, catalog::ContentType::vod);
        QTRY_COMPARE(rig.screen->selectedSubtitleId(), std::optional<QString>(QStringLiteral("2")));
        QTRY_COMPARE(rig.screen->subtitleText(), QStringLiteral("Hola"));
        QCOMPARE(rig.preferences->values.value(kSubtitleLanguageKey), QStringLiteral("es"));

        PlayerRig bitmap;
        bitmap.preferences->values.insert(kSubtitleLanguageKey, QStringLiteral("es"));
        bitmap.platform.subtitles = {subtitle("1", QStringLiteral("spa"))};
        bitmap.platform.subtitles[0].bitmap = true;
        open(bitmap, catalog::ContentType::vod);
        QTRY_COMPARE(bitmap.screen->subtitleTracks().size(), 1);
        QVERIFY(!bitmap.screen->selectedSubtitleId());
        // Choosing it does nothing either.
        bitmap.screen->chooseSubtitle(QStringLiteral("1"));
        QVERIFY(!bitmap.platform.selectedSubtitle);
    }

    // A selection the engine does not confirm keeps the old state and says so.
    void unconfirmedSubtitleReportsFailure() {
        PlayerRig rig;
        rig.platform.subtitles = {subtitle("1", QStringLiteral("eng"))};
        open(rig, catalog::ContentType::vod);
        QTRY_COMPARE(rig.screen->subtitleTracks().size(), 1);
        rig.platform.subtitles[0].id = QStringLiteral("9");
        rig.screen->chooseSubtitle(QStringLiteral("1"));
        QTRY_COMPARE(rig.screen->messageText(),
                     QStringLiteral("No se pudieron cambiar los subtítulos."));
        QVERIFY(!rig.screen->selectedSubtitleId());
        QVERIFY(!rig.preferences->values.contains(kSubtitleLanguageKey));
    }

    // The current programme's mark moves on with the clock.
    void guideNowMovesOn() {
        PlayerRig rig;
        const QDateTime start = rig.clock.now().addSecs(-600);
        catalog::EpgProgram first, second;
        first.title = QStringLiteral("A");
        first.start = start;
        first.end = start.addSecs(900);
        second.title = QStringLiteral("B");
        second.start = first.end;
        second.end = start.addSecs(3600);
        rig.catalog->guide = {first, second};
        PlayerTimings t = rig.timings();
        t.guideNowRefresh = milliseconds(10);
        rig.make(testSource(catalog::ContentType::live), 0, std::nullopt, t);
        rig.screen->pageShown();
        QTRY_VERIFY(!rig.screen->guideLoading());
        QVERIFY(rig.screen->guideRows()->rows().at(0).isNow);
        rig.clock.advance(600 * 1000);
        // Now B is on and comes first; A has ended and goes last.
        QTRY_COMPARE(rig.screen->guideRows()->rows().at(0).program.title, QStringLiteral("B"));
        QVERIFY(rig.screen->guideRows()->rows().at(0).isNow);
        QVERIFY(!rig.screen->guideRows()->rows().at(1).isNow);
    }

    // A paused film keeps its controls; only playing arms the hide timer.
    void pausedControlsStay() {
        PlayerRig rig;
        open(rig, catalog::ContentType::vod);
        QTRY_VERIFY(rig.screen->hideTimerActive());
        rig.screen->togglePlay();
        QTRY_VERIFY(!rig.screen->isPlaying());
        QTRY_VERIFY(rig.screen->controlsVisible());
        QVERIFY(!rig.screen->hideTimerActive());
        rig.screen->pointerMoved();
        QVERIFY(!rig.screen->hideTimerActive());
    }
};

QTEST_MAIN(TestPlayerKeys)
#include "tst_player_keys.moc"

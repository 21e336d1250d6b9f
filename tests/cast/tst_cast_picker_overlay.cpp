// The target picker and the cast bar's view-models over the fake kit: the
// picker's panels, rows and send progress; the bar's visibility around player
// pages, its texts and its progress line.
#include "cast/cast_overlay_model.h"
#include "cast/cast_picker_model.h"
#include "cast_fakes.h"
#include "playback/player_screen.h"
#include "support/model_tester.h"

#include <QSignalSpy>
#include <QtTest>

using namespace vindrel;
using namespace vindrel::cast;
using namespace vindrel::test;
using namespace std::chrono_literals;

namespace {

// Builds an on-demand source. The default title is the text that the bar test expects to see, and
// the tests that report preparation progress pass an .mkv URL.
catalog::PlaybackSource movie(const QString& url, const QString& title = QStringLiteral("Cine")) {
    catalog::PlaybackSource source;
    source.url = url;
    source.title = title;
    source.content_type = catalog::ContentType::vod;
    return source;
}

// Reads a cell by role name, the way a QML delegate would. A name the model does not have gives an
// invalid QVariant, so the comparison fails instead of crashing.
QVariant role(shell::RowListModel& model, int row, const char* name) {
    return model.get(row).value(QString::fromLatin1(name));
}

} // namespace

// Each test owns a CastRig, whose fake kit plays the screen's side and whose controller the models
// work on. The test makes the kit find targets, fail or confirm, then reads what the picker or the
// bar shows. The models take the controller by reference, so the rig is declared first and
// outlives them.
class TestCastPickerOverlay : public QObject {
    Q_OBJECT

  private slots:
    void pickerSearchesAndLists() {
        CastRig rig;
        CastPickerModel picker(*rig.controller, movie(QStringLiteral("http://h/m/1.mp4")), 0s, 0s);
        test::checkModel(picker.targets());
        QVERIFY(picker.panelShown());
        QCOMPARE(picker.panelTitle(), QStringLiteral("Preparando dispositivos..."));
        QCOMPARE(picker.panelText(),
                 QStringLiteral("Iniciando la búsqueda de pantallas disponibles."));
        QVERIFY(picker.panelBusy());
        picker.start();
        // start() does not finish at once; started() turns true when the event loop has run, so
        // finds are reported only after this wait.
        QTRY_VERIFY(picker.started());
        // Nothing found yet: the search panel with the Wi-Fi hint, busy.
        QVERIFY(picker.panelShown());
        QCOMPARE(picker.panelTitle(), QStringLiteral("Buscando dispositivos..."));
        QCOMPARE(picker.panelText(),
                 QStringLiteral("El móvil y la pantalla deben estar en la misma red Wi-Fi."));
        QVERIFY(picker.panelBusy());

        // The second target has an empty last field, which is why its subtitle is plain "Google
        // Cast" with no separator and model after it.
        rig.kit->find({kLivingRoom, {QStringLiteral("dev-2"), QStringLiteral("Cuarto"), {}}});
        QVERIFY(!picker.panelShown());
        QCOMPARE(picker.targets()->count(), 2);
        QCOMPARE(role(*picker.targets(), 0, "title"), QVariant(QStringLiteral("Salón")));
        QCOMPARE(role(*picker.targets(), 0, "subtitle"),
                 QVariant(QStringLiteral("Google Cast · Chromecast")));
        QCOMPARE(role(*picker.targets(), 1, "subtitle"), QVariant(QStringLiteral("Google Cast")));
        QCOMPARE(role(*picker.targets(), 1, "sending"), QVariant(false));

        // The failure brings the panel back although two targets had been listed.
        emit rig.kit->discoveryFailed();
        QVERIFY(picker.panelShown());
        QCOMPARE(picker.panelTitle(), QStringLiteral("No se pudo buscar"));
        QCOMPARE(picker.panelText(),
                 QStringLiteral("Comprueba que el Wi-Fi está activo e inténtalo de nuevo."));
        QVERIFY(!picker.panelBusy());
    }

    void pickerSendsAndShowsProgress() {
        CastRig rig(HostOs::android, 20s);
        // The kit leaves the load unconfirmed, which holds the send open long enough to look at
        // its progress; the test confirms by hand further down.
        rig.kit->confirmLoads = false;
        CastPickerModel picker(*rig.controller, movie(QStringLiteral("http://h/m/9.mkv")), 30s,
                               600s);
        test::checkModel(picker.targets());
        QSignalSpy sent(&picker, &CastPickerModel::sent);
        picker.start();
        QTRY_VERIFY(picker.started());
        rig.kit->find({kLivingRoom, {QStringLiteral("dev-2"), QStringLiteral("Cuarto"), {}}});
        picker.send(QStringLiteral("dev-1"));
        QVERIFY(picker.sending());
        QCOMPARE(role(*picker.targets(), 0, "sending"), QVariant(true));
        QCOMPARE(role(*picker.targets(), 1, "sending"), QVariant(false));
        QTRY_COMPARE(rig.kit->loads.size(), 1);
        QCOMPARE(picker.statusText(), QStringLiteral("Preparando contenido..."));
        rig.preparer->reportProgress(3s);
        QCOMPARE(picker.statusText(), QStringLiteral("Preparando 3 s..."));
        // The picker was given a start of 30 s and a length of 600 s. The prepared media begins at
        // the start point, so 600 - 30 = 570 s remain.
        QCOMPARE(rig.kit->loads.first().media.duration, std::optional(570000ms));
        // Does what the kit was told not to do: a playing status that carries the loaded media
        // completes the send.
        MediaStatus confirmed;
        confirmed.playerState = PlayerState::playing;
        confirmed.media = rig.kit->loads.first().media;
        emit rig.kit->mediaStatusChanged(confirmed);
        QTRY_COMPARE(sent.count(), 1);
    }

    void pickerShowsAFailedSend() {
        CastRig rig;
        // The session is started but does not connect, so the send can end only by running out of
        // time.
        rig.kit->connectOnStart = false;
        CastPickerModel picker(*rig.controller, movie(QStringLiteral("http://h/m/1.mp4")), 0s, 0s);
        test::checkModel(picker.targets());
        QSignalSpy sent(&picker, &CastPickerModel::sent);
        picker.start();
        QTRY_VERIFY(picker.started());
        rig.kit->find({kLivingRoom});
        picker.send(QStringLiteral("dev-1"));
        // The session must have started before the clock moves, so that the wait for the
        // connection is already running when the 15 s pass. The clock is the rig's, and the test
        // does not really wait.
        QTRY_COMPARE(rig.kit->sessionStarts, 1);
        rig.clock.advance(15000);
        QTRY_VERIFY(!picker.sending());
        QCOMPARE(picker.errorText(),
                 QStringLiteral("No se pudo completar la conexión con la pantalla."));
        // The error replaces the progress text, and the row is no longer marked as sending.
        QCOMPARE(picker.statusText(), QString());
        QCOMPARE(role(*picker.targets(), 0, "sending"), QVariant(false));
        QCOMPARE(sent.count(), 0);
    }

    void closedPickerDropsLaterFinds() {
        CastRig rig;
        {
            // The inner scope destroys the picker while its search is running. The find after it
            // must leave the controller's list empty, which shows that closing the picker ended
            // the discovery.
            CastPickerModel picker(*rig.controller, movie(QStringLiteral("http://h/m/1.mp4")), 0s,
                                   0s);
            test::checkModel(picker.targets());
            picker.start();
            QTRY_VERIFY(picker.started());
        }
        rig.kit->find({kLivingRoom});
        QVERIFY(rig.controller->targets().isEmpty());
        QVERIFY(rig.kit->discoveryStops >= 1);
    }

    void barFollowsTheCastAndThePlayer() {
        CastRig rig;
        CastOverlayModel bar(*rig.controller);
        QVERIFY(!bar.showBar());
        QCOMPARE(bar.title(), QStringLiteral("Contenido"));
        shell::Navigator navigator;
        // With nothing cast there is nothing to choose a screen for: the call returns false and
        // leaves the navigator untouched.
        QVERIFY(!bar.openPicker(&navigator));
        QCOMPARE(navigator.depth(), 0);
        const CastTarget target = rig.findScreen();
        // The length comes before the position here, 100 s and 25 s, which gives the progress of
        // 0.25 below. The picker's constructor takes the two the other way round.
        runTask(rig.controller->sendToScreen(movie(QStringLiteral("http://h/m/1.mp4")), 100s, 25s,
                                             target));
        QVERIFY(bar.showBar());
        QCOMPARE(bar.title(), QStringLiteral("Cine"));
        QCOMPARE(bar.statusLine(), QStringLiteral("En la pantalla conectada"));
        QVERIFY(bar.hasProgress());
        QCOMPARE(bar.progress(), 0.25);
        QVERIFY(bar.playing());
        QCOMPARE(bar.playPauseTip(), QStringLiteral("Pausa"));

        // A player page hides the bar until the last one closes; only the bar's own
        // value says so, the texts stay bound as they are.
        QSignalSpy shown(&bar, &CastOverlayModel::showBarChanged);
        QSignalSpy titles(&bar, &CastOverlayModel::titleChanged);
        // The count is one instance shared by the whole process, so the calls have to balance (+1,
        // +1, -1, -1); a leftover would keep the bar hidden in later tests.
        auto& pages = playback::PlayerOpenCount::instance();
        pages.add(1);
        QVERIFY(!bar.showBar());
        pages.add(1);
        pages.add(-1);
        QVERIFY(!bar.showBar());
        pages.add(-1);
        QVERIFY(bar.showBar());
        // Two changes for four calls: one when the count leaves 0 and one when it returns to it.
        // Going from 1 to 2 and back is not reported.
        QCOMPARE(shown.count(), 2);
        QCOMPARE(titles.count(), 0);

        // The bar opens the picker for what is cast, as a dialog on the navigator.
        QVERIFY(!bar.openPicker(nullptr));
        QVERIFY(bar.openPicker(&navigator));
        QTRY_COMPARE(navigator.depth(), 1);
        QCOMPARE(navigator.top()->source, castPickerSource());
        QVERIFY(!navigator.top()->opaque);
        auto* picker =
            navigator.top()->properties.value(QStringLiteral("picker")).value<CastPickerModel*>();
        QVERIFY(picker);
        // Becomes null when the picker is deleted, which shows that closing the dialog also
        // disposes of its model. The deletion may wait for the event loop, hence the QTRY below.
        QPointer<CastPickerModel> alive(picker);
        QVERIFY(navigator.pop());
        QTRY_VERIFY(!alive);

        bar.stop();
        QTRY_VERIFY(!bar.showBar());
        QCOMPARE(bar.title(), QStringLiteral("Contenido"));
    }

    void barWhilePreparingAndForLive() {
        CastRig rig;
        CastOverlayModel bar(*rig.controller);
        const CastTarget target = rig.findScreen();
        rig.kit->confirmLoads = false;
        // startTask() leaves the send running, so the bar can be examined in the middle of it,
        // whereas runTask() below comes back when the send is over.
        auto send = startTask(rig.controller->sendToScreen(
            movie(QStringLiteral("http://h/m/2.mkv")), 0s, 0s, target));
        QTRY_VERIFY(bar.showBar());
        QVERIFY(bar.preparing());
        QCOMPARE(bar.statusLine(), QStringLiteral("Preparando contenido..."));
        rig.preparer->reportProgress(7s);
        QCOMPARE(bar.statusLine(), QStringLiteral("Preparando 7 s..."));
        // The first send has to end before confirmLoads changes and the same target gets the next
        // source.
        QTRY_VERIFY(send->done);

        catalog::PlaybackSource live = movie(QStringLiteral("http://h/live/u/p/3"));
        live.content_type = catalog::ContentType::live;
        rig.kit->confirmLoads = true;
        // A live source has no length, passed as 0 s. The bar must then offer no progress line and
        // report 0.0.
        runTask(rig.controller->sendToScreen(live, 0s, 0s, target));
        QVERIFY(bar.showBar());
        QVERIFY(!bar.hasProgress());
        QCOMPARE(bar.progress(), 0.0);
    }
};

QTEST_MAIN(TestCastPickerOverlay)
#include "tst_cast_picker_overlay.moc"

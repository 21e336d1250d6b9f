// The cast bar and the picker in real QML windows over the fake kit: the bar
// shows while a cast runs and no player page is open, live has no progress
// line, stop hides it; the picker lists the screens and sends on select.
#include "cast/cast_overlay_model.h"
#include "cast/cast_picker_model.h"
#include "cast/qml_registration.h"
#include "cast_fakes.h"
#include "common/translation.h"
#include "playback/player_screen.h"
#include "shell/kit/qml_registration.h"
#include "shell/root/app_root_state.h"
#include "support/window_fixture.h"
#include "support/window_items.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using namespace vindrel;
using namespace vindrel::cast;
using namespace vindrel::test;
using namespace std::chrono_literals;

namespace {

// The title carries markup so that barFollowsTheCast can check that it reaches the bar's text
// unchanged. The type is vod; a test that needs live changes it on its copy.
catalog::PlaybackSource movie(const QString& url) {
    catalog::PlaybackSource source;
    source.url = url;
    source.title = QStringLiteral("Cine <b>negrita</b>");
    source.content_type = catalog::ContentType::vod;
    return source;
}

std::unique_ptr<QQuickView> show(const QUrl& source, const QVariantMap& properties) {
    return showView(source, properties, QSize(640, 480));
}

// Turns a Task<bool> into the Task<void> that startTask takes. The result stays empty until the
// task ends, and also when it throws, so an outcome of false can be told from no outcome. The
// pointed-to optional must outlive the task.
QCoro::Task<void> keepResult(QCoro::Task<bool> task, std::optional<bool>* result) {
    *result = co_await std::move(task);
}

// A hidden or absent item gives "(missing)", so a comparison fails with a readable text instead of
// reading through a null pointer, and an empty label is not mistaken for an absent one.
QString textOf(QQuickItem* root, const char* name) {
    QQuickItem* item = findVisibleItem(root, QString::fromLatin1(name));
    return item ? item->property("text").toString() : QStringLiteral("(missing)");
}

} // namespace

class TestCastBarWindow : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this once before the tests, so the QML types are registered before the first
    // view loads.
    void initTestCase() {
        shell::registerShellQml();
        registerCastQml();
    }

    // Takes one bar through a whole cast: idle, a film, a player page opened and closed, a live
    // channel, a language switch and the stop button. The steps build on each other, so their
    // order matters.
    void barFollowsTheCast() {
        CastRig rig;
        CastOverlayModel model(*rig.controller);
        auto view = show(castBarSource(), {{QStringLiteral("model"), QVariant::fromValue(&model)}});
        QQuickItem* bar = view->rootObject();
        QVERIFY(bar);
        QVERIFY(!bar->isVisible());
        // With nothing cast the bar must also ask for no height, or a layout would keep an empty
        // strip for it.
        QCOMPARE(bar->implicitHeight(), 0.0);

        const CastTarget target = rig.findScreen();
        runTask(rig.controller->sendToScreen(movie(QStringLiteral("http://h/m/1.mp4")), 100s, 50s,
                                             target));
        // The view follows the controller through bindings and events, so visibility is polled
        // with QTRY_VERIFY and not checked once.
        QTRY_VERIFY(bar->isVisible());
        QVERIFY(bar->implicitHeight() > 0);
        QCOMPARE(textOf(bar, "castTitle"), QStringLiteral("Cine <b>negrita</b>"));
        QCOMPARE(textOf(bar, "castStatus"), QStringLiteral("En la pantalla conectada"));
        QQuickItem* line = findVisibleItem(bar, QStringLiteral("castProgressLine"));
        QVERIFY(line);
        // The line's first child is the filled part: 50 s of 100 s makes it half as wide as the
        // bar.
        QCOMPARE(line->childItems().first()->width(), bar->width() * 0.5);

        auto& pages = playback::PlayerOpenCount::instance();
        // The count is shared by the whole process, so this step has to be undone by the add(-1)
        // below, or later code would still see an open page.
        pages.add(1);
        QTRY_VERIFY(!bar->isVisible());
        pages.add(-1);
        QTRY_VERIFY(bar->isVisible());

        catalog::PlaybackSource live = movie(QStringLiteral("http://h/live/u/p/3"));
        live.content_type = catalog::ContentType::live;
        runTask(rig.controller->sendToScreen(live, 0s, 0s, target));
        QTRY_VERIFY(bar->isVisible());
        // findVisibleItem returns null for an item that is not shown, which is the expected result
        // for live.
        QVERIFY(!findVisibleItem(bar, QStringLiteral("castProgressLine")));

        // A language switch reaches the bar, which the root does not rebuild.
        QQuickItem* stop = findVisibleItem(bar, QStringLiteral("castStop"));
        QVERIFY(stop);
        appLanguageNotifier().setValue(AppLanguage::en);
        // The English texts are kept in locals and the language is set back before they are
        // compared: a failing QCOMPARE leaves the function at once and would otherwise leave
        // English on for the tests that follow.
        const QString englishStatus = textOf(bar, "castStatus");
        const QString englishTip = model.stopTip();
        appLanguageNotifier().setValue(AppLanguage::es);
        QCOMPARE(englishStatus, QStringLiteral("On the connected screen"));
        QCOMPARE(englishTip, QStringLiteral("Stop casting"));
        QCOMPARE(textOf(bar, "castStatus"), QStringLiteral("En la pantalla conectada"));

        // mouseClick takes a position in the window, so the button's centre is mapped from its own
        // coordinates to the scene.
        QTest::mouseClick(
            view.get(), Qt::LeftButton, {},
            stop->mapToScene(QPointF(stop->width() / 2, stop->height() / 2)).toPoint());
        QTRY_VERIFY(!bar->isVisible());
        // Stopping must bring the controller back to a default state, not just hide the bar.
        QCOMPARE(rig.controller->state(), CastState{});
    }

    void pickerListsAndSends() {
        // The long confirmation timeout and the missing confirmation hold the send pending, so
        // that the sending state can be examined. With the rig's default of 500 ms the timeout
        // could end it during these checks.
        CastRig rig(HostOs::android, 20s);
        rig.kit->confirmLoads = false;
        CastOverlayModel overlay(*rig.controller);
        auto* picker = new CastPickerModel(
            *rig.controller, movie(QStringLiteral("http://h/m/1.mkv")), 0s, 0s, &overlay);
        // Keeps the QML engine from ever deleting the picker, which the test goes on using through
        // its own pointer.
        QQmlEngine::setObjectOwnership(picker, QQmlEngine::CppOwnership);
        auto view =
            show(castPickerSource(), {{QStringLiteral("picker"), QVariant::fromValue(picker)}});
        QQuickItem* root = view->rootObject();
        QVERIFY(root);
        // The picker has not been started yet, so the panel shows its preparing text; the search
        // text appears after start().
        QCOMPARE(textOf(root, "castPanelTitle"), QStringLiteral("Preparando dispositivos..."));
        picker->start();
        QTRY_COMPARE(textOf(root, "castPanelTitle"), QStringLiteral("Buscando dispositivos..."));
        QCOMPARE(textOf(root, "castPanelText"),
                 QStringLiteral("El móvil y la pantalla deben estar en la misma red Wi-Fi."));

        rig.kit->find({kLivingRoom});
        QQuickItem* row = nullptr;
        // The row is created after the found device has reached the model, so the lookup is
        // repeated until it succeeds, and row keeps the item for the click.
        QTRY_VERIFY((row = findVisibleItem(root, QStringLiteral("castTarget_dev-1"))));
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QTRY_VERIFY(picker->sending());
        QTRY_COMPARE(textOf(root, "castPickerStatus"), QStringLiteral("Preparando contenido..."));
        QQuickItem* close = findVisibleItem(root, QStringLiteral("castPickerClose"));
        QVERIFY(close);
        // Neither closing nor choosing again is possible while a send is pending; both checks need
        // the send to be still unconfirmed.
        QVERIFY(!close->isEnabled());
        QVERIFY(!row->isEnabled());
        // The receiver's stream fails: the text in red, the list enabled again.
        emit rig.kit->mediaStreamFailed(QStringLiteral("load failed"));
        QTRY_COMPARE(textOf(root, "castPickerError"),
                     QStringLiteral("No se pudo enviar a la pantalla."));
        // The failure must end the sending state completely: closing works again and the status
        // text has gone.
        QVERIFY(close->isEnabled());
        QVERIFY(!findVisibleItem(root, QStringLiteral("castPickerStatus")));
    }

    // A failed search shows its picture on the panel, not an empty space: the
    // icon draws in its colour inside its own rectangle.
    void failedSearchDrawsItsIcon() {
        CastRig rig(HostOs::android, 20s);
        CastOverlayModel overlay(*rig.controller);
        auto* picker = new CastPickerModel(
            *rig.controller, movie(QStringLiteral("http://h/m/1.mkv")), 0s, 0s, &overlay);
        QQmlEngine::setObjectOwnership(picker, QQmlEngine::CppOwnership);
        auto view =
            show(castPickerSource(), {{QStringLiteral("picker"), QVariant::fromValue(picker)}});
        QQuickItem* root = view->rootObject();
        QVERIFY(root);
        picker->start();
        QTRY_COMPARE(textOf(root, "castPanelTitle"), QStringLiteral("Buscando dispositivos..."));
        emit rig.kit->discoveryFailed();
        QTRY_COMPARE(textOf(root, "castPanelTitle"), QStringLiteral("No se pudo buscar"));
        QQuickItem* icon = nullptr;
        QTRY_VERIFY((icon = findVisibleItem(root, QStringLiteral("castPanelIcon"))));
        const QColor color = icon->property("color").value<QColor>();
        // toAlignedRect rounds outwards, so pixels on a fractional edge of the icon are still
        // inside the area.
        const QRect area =
            icon->mapRectToScene(QRectF(0, 0, icon->width(), icon->height())).toAlignedRect();
        const auto drawnPixels = [&] {
            const QImage shot = view->grabWindow().copy(area);
            int drawn = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    // A pixel counts as drawn when its red, green and blue differences from the
                    // icon's colour add up to less than 60. Against (200, 40, 40), a pixel of
                    // (190, 50, 60) differs by 10 + 10 + 20 = 40 and counts; one that is off by 20
                    // in each channel reaches 60 and does not.
                    drawn += std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                                 std::abs(c.blue() - color.blue()) <
                             60;
                }
            return drawn;
        };
        // Each retry grabs the window again, so a late first frame is no failure. More than 20
        // matching pixels are asked for, so a few stray ones do not pass, and the icon's name is
        // printed on failure.
        QTRY_VERIFY2(drawnPixels() > 20, qPrintable(picker->panelIcon()));
    }

    // The picker over the root navigator gives its caller the outcome: true
    // after a send the receiver confirmed, false when closed by back.
    void pickerGivesItsResult_data() {
        // The column's name and type must match the QFETCH in the test, which runs once per row.
        QTest::addColumn<bool>("send");
        QTest::newRow("sent") << true;
        QTest::newRow("closed") << false;
    }
    void pickerGivesItsResult() {
        QFETCH(bool, send);
        CastRig rig;
        shell::AppRootState state{shell::AppRootServices{}};
        state.endLoading();
        WindowFixture window;
        QVERIFY2(window.showAppRoot(&state, QSize(900, 640)), qPrintable(window.error()));

        const catalog::PlaybackSource source = movie(QStringLiteral("http://h/m/1.mp4"));
        const Duration start{0};
        std::optional<bool> result;
        // The picker's task ends when the dialog closes, and the keys that close it come from this
        // function, so it is started here and not waited for. source, start and result are
        // declared earlier and therefore outlive it.
        auto shown = startTask(keepResult(
            showCastPicker(*state.navigator(), *rig.controller, source, start), &result));
        QTRY_VERIFY(window.item(QStringLiteral("castPickerDialog")));
        QTRY_COMPARE(textOf(window.root(), "castPanelTitle"),
                     QStringLiteral("Buscando dispositivos..."));
        rig.kit->find({kLivingRoom});
        QTRY_VERIFY(window.item(QStringLiteral("castTarget_dev-1")));
        if (send) {
            // The test does not assume where the focus starts: it presses Down up to four times
            // until the row has it, and the comparison after the loop names the focused item if
            // that never happens.
            for (int i = 0; i < 4 && window.focusName() != u"castTarget_dev-1"; ++i)
                window.key(Qt::Key_Down);
            QCOMPARE(window.focusName(), QStringLiteral("castTarget_dev-1"));
            window.key(Qt::Key_Return);
        } else {
            // Escape takes the way back out of the dialog after a screen was found but before it
            // was chosen.
            window.key(Qt::Key_Escape);
        }
        QTRY_VERIFY(shown->done);
        // Checked before the result, because a task that threw leaves the result empty.
        QVERIFY(!shown->error);
        // Comparing with a filled optional makes a missing result fail in the "closed" row too,
        // where a plain false could hide it.
        QCOMPARE(result, std::optional<bool>(send));
        // The dialog must be off the navigator's stack by the time its caller has the outcome.
        QCOMPARE(state.navigator()->depth(), 0);
        // Closing must not have sent anything, although a screen was listed.
        QCOMPARE(rig.kit->loads.size(), send ? 1 : 0);
    }
};

// The moc include after it is needed because the Q_OBJECT class is defined in a source file; Qt
// Test finds the test slots through that generated meta-object.
QTEST_MAIN(TestCastBarWindow)
#include "tst_cast_bar_window.moc"

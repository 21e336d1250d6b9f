// D-pad focus in a real QML window: directional moves over a grid of focus
// frames and into a list, activation, back, and the keyboard/mouse highlight.
#include "platform/dpad_navigation.h"
#include "platform/focus_highlight.h"
#include "platform/game_pad_input.h"
#include "shell/kit/qml_registration.h"
#include "support/temp_dir.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace vindrel;

namespace {

const char* kScene = R"QML(
import QtQuick
import Vindrel.Platform
import Vindrel.Shell.Kit

Item {
    id: scene
    width: 640
    height: 420
    property var activations: []
    property int backCalls: 0
    property bool backHandled: false

    DpadNavigationRoot {
        id: root
        objectName: "root"
        anchors.fill: parent
        keyMap: KeyMap.bindings
        backHandler: function() { scene.backCalls++; return scene.backHandled }

        Grid {
            x: 10; y: 10
            columns: 3
            spacing: 10
            Repeater {
                model: 9
                FocusFrame {
                    required property int index
                    objectName: "cell" + index
                    width: 100; height: 60
                    activeFocusOnTab: true
                    focus: index === 0
                    onActivated: scene.activations = scene.activations.concat([objectName])
                    Rectangle { anchors.fill: parent; color: "#223355" }
                }
            }
        }

        ListView {
            objectName: "list"
            x: 400; y: 10
            width: 150; height: 130
            clip: true
            model: 10
            delegate: FocusFrame {
                required property int index
                objectName: "row" + index
                width: 150; height: 40
                activeFocusOnTab: true
                focus: ListView.isCurrentItem
                scaleOnFocus: false
                Rectangle { anchors.fill: parent; color: "#335522" }
            }
        }

        Flickable {
            objectName: "scroller"
            x: 10; y: 240
            width: 330; height: 120
            contentHeight: column.height
            clip: true
            Column {
                id: column
                spacing: 10
                Repeater {
                    model: 6
                    FocusFrame {
                        required property int index
                        objectName: "long" + index
                        width: 100; height: 50
                        activeFocusOnTab: true
                        Rectangle { anchors.fill: parent; color: "#552233" }
                    }
                }
            }
        }
    }
}
)QML";

} // namespace

class FocusTest : public QObject {
    Q_OBJECT
    test::TempDir dir_;
    std::unique_ptr<QQuickView> view_;
    QPointingDevice* touchScreen_ = QTest::createTouchDevice();

    // Repeater delegates are not QObject children: search the item tree.
    static QQuickItem* find(QQuickItem* from, const QString& name) {
        if (from->objectName() == name)
            return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = find(child, name))
                return found;
        return nullptr;
    }
    QQuickItem* item(const QString& name) const {
        QQuickItem* found = find(view_->rootObject(), name);
        if (!found)
            qFatal("no item %s", qPrintable(name));
        return found;
    }
    QString focused() const {
        QQuickItem* f = view_->activeFocusItem();
        return f ? f->objectName() : QString();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(view_.get(), Qt::Key(key), modifiers);
    }
    QStringList activations() const {
        return view_->rootObject()->property("activations").toStringList();
    }

  private slots:
    void initTestCase() { shell::registerShellQml(); }

    void init() {
        QFile file(dir_.file(QStringLiteral("scene.qml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kScene);
        file.close();
        view_ = std::make_unique<QQuickView>();
        shell::prepareQmlEngine(*view_->engine());
        view_->setSource(QUrl::fromLocalFile(file.fileName()));
        QVERIFY2(view_->status() == QQuickView::Ready,
                 qPrintable(view_->errors().value(0).toString()));
        view_->show();
        view_->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(view_.get()));
        QTRY_COMPARE(focused(), QStringLiteral("cell0"));
        platform::FocusHighlight::instance().setKeyboardMode(true);
    }
    void cleanup() { view_.reset(); }

    void arrowsMoveAcrossTheGrid() {
        const QList<std::pair<int, QString>> steps = {
            {Qt::Key_Right, "cell1"}, {Qt::Key_Right, "cell2"}, {Qt::Key_Down, "cell5"},
            {Qt::Key_Left, "cell4"},  {Qt::Key_Down, "cell7"},  {Qt::Key_Up, "cell4"},
            {Qt::Key_Left, "cell3"},  {Qt::Key_Left, "cell3"},  {Qt::Key_Up, "cell0"},
            {Qt::Key_Up, "cell0"},
        };
        for (const auto& [key, expected] : steps) {
            press(key);
            QCOMPARE(focused(), expected);
        }
    }

    void listsMoveWithinAndPassTheKeyAtTheirEdge() {
        press(Qt::Key_Right);
        press(Qt::Key_Right);
        press(Qt::Key_Right); // from the grid's edge into the list beside it
        QCOMPARE(focused(), QStringLiteral("row0"));
        press(Qt::Key_Down);
        press(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("row2"));
        QCOMPARE(item("list")->property("currentIndex").toInt(), 2);
        press(Qt::Key_Up);
        press(Qt::Key_Up);
        press(Qt::Key_Up); // the list's top edge: nothing above
        QCOMPARE(focused(), QStringLiteral("row0"));
        for (int i = 0; i < 9; ++i)
            press(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("row9"));
        // The list scrolled its last row into view.
        QTRY_VERIFY(item("list")->property("contentY").toReal() > 0);
        press(Qt::Key_Left); // leaves the list sideways
        QVERIFY(focused().startsWith(QStringLiteral("cell")));
    }

    void focusedControlIsScrolledIntoView() {
        for (int i = 0; i < 3; ++i)
            press(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("long0"));
        QQuickItem* scroller = item("scroller");
        for (int i = 0; i < 4; ++i)
            press(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("long4"));
        QQuickItem* target = item("long4");
        const QRectF inView =
            target->mapRectToItem(scroller, QRectF(0, 0, target->width(), target->height()));
        QVERIFY2(inView.top() >= 0 && inView.bottom() <= scroller->height(),
                 "long4 is not within the viewport");
    }

    void selectKeysActivate_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("numpad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("remote select") << int(Qt::Key_Select) << int(Qt::NoModifier);
    }
    void selectKeysActivate() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        press(Qt::Key_Right);
        press(key, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(activations(), QStringList{"cell1"});
        // Moving is not activating.
        press(Qt::Key_Down);
        QCOMPARE(activations().size(), 1);
    }

    void backKeysCallTheBackHandler() {
        auto* root = qobject_cast<platform::DpadNavigationRoot*>(item("root"));
        QSignalSpy unhandled(root, &platform::DpadNavigationRoot::backUnhandled);
        press(Qt::Key_Escape);
        QCOMPARE(view_->rootObject()->property("backCalls").toInt(), 1);
        QCOMPARE(unhandled.count(), 1);
        view_->rootObject()->setProperty("backHandled", true);
        press(Qt::Key_Back);
        QCOMPARE(view_->rootObject()->property("backCalls").toInt(), 2);
        QCOMPARE(unhandled.count(), 1);
        QVERIFY(activations().isEmpty());
        QCOMPARE(focused(), QStringLiteral("cell0"));
    }

    void highlightFollowsTheLastInput() {
        QQuickItem* cell0 = item("cell0");
        QVERIFY(cell0->property("highlighted").toBool());
        // A mouse click elsewhere: the focused control keeps its frame.
        QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, QPoint(630, 410));
        QVERIFY(platform::FocusHighlight::instance().keyboardMode());
        QCOMPARE(focused(), QStringLiteral("cell0"));
        QVERIFY(cell0->property("highlighted").toBool());
        // Clicking a control focuses it, framed.
        QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier,
                          item("cell2")->mapToScene(QPointF(50, 30)).toPoint());
        QCOMPARE(focused(), QStringLiteral("cell2"));
        QTest::mouseMove(view_.get(), QPoint(630, 410));
        QTRY_VERIFY(!item("cell2")->property("hovered").toBool());
        QVERIFY(item("cell2")->property("highlighted").toBool());
        // A touch elsewhere: the focus stays, its highlight goes.
        QTest::touchEvent(view_.get(), touchScreen_).press(0, QPoint(630, 410));
        QTest::touchEvent(view_.get(), touchScreen_).release(0, QPoint(630, 410));
        QVERIFY(!platform::FocusHighlight::instance().keyboardMode());
        QCOMPARE(focused(), QStringLiteral("cell2"));
        QVERIFY(!item("cell2")->property("highlighted").toBool());
        // The first key brings it back.
        press(Qt::Key_Left);
        QVERIFY(item("cell1")->property("highlighted").toBool());
        QVERIFY(!item("cell2")->property("highlighted").toBool());
    }

    // A text field reached through the handle its caller gives it; removing the
    // field leaves the caller's handle in place, only without a target.
    void textFieldUsesTheCallersHandle() {
        QQmlComponent component(view_->engine());
        component.setData(R"QML(
import QtQuick
import Vindrel.Shell.Kit
Item {
    property FocusHandle given: FocusHandle { label: "given" }
    property alias fieldShown: loader.active
    Loader {
        id: loader
        sourceComponent: TvTextField { objectName: "givenField"; focusHandle: given }
    }
    TvTextField { objectName: "ownField"; y: 60 }
}
)QML",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto* scene = qobject_cast<QQuickItem*>(object.get());
        scene->setParentItem(view_->rootObject());
        auto* given = scene->property("given").value<QObject*>();
        QQuickItem* field = find(scene, QStringLiteral("givenField"));
        QVERIFY(given && field);
        QCOMPARE(field->property("handle").value<QObject*>(), given);
        QCOMPARE(given->property("target").value<QQuickItem*>(),
                 field->property("input").value<QQuickItem*>());
        QVERIFY(QMetaObject::invokeMethod(given, "requestFocus"));
        QCOMPARE(view_->activeFocusItem(), field->property("input").value<QQuickItem*>());
        // Without a handle of its caller's the field makes its own.
        QQuickItem* own = find(scene, QStringLiteral("ownField"));
        QVERIFY(own->property("handle").value<QObject*>() != given);
        QCOMPARE(own->property("handle").value<QObject*>()->property("target").value<QQuickItem*>(),
                 own->property("input").value<QQuickItem*>());

        scene->setProperty("fieldShown", false);
        QTRY_VERIFY(!find(scene, QStringLiteral("givenField")));
        QCOMPARE(scene->property("given").value<QObject*>(), given);
        QCOMPARE(given->property("label").toString(), QStringLiteral("given"));
        QTRY_VERIFY(!given->property("target").value<QQuickItem*>());
    }

    // A row shorter than the one above it: Right at its end has nothing on
    // its right and keeps the focus, rather than climbing to the row above;
    // Down from the longer row still reaches the short one. A control hidden
    // while it holds the focus passes the next move to a control shown.
    void shortRowKeepsTheFocusAtItsEnd() {
        QQmlComponent component(view_->engine());
        component.setData(R"QML(
import QtQuick
import Vindrel.Shell.Kit
Grid {
    x: 560; y: 300
    columns: 3
    spacing: 4
    Repeater {
        model: 5
        FocusFrame {
            required property int index
            objectName: "short" + index
            width: 22; height: 30
            activeFocusOnTab: true
        }
    }
}
)QML",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        qobject_cast<QQuickItem*>(object.get())->setParentItem(item("root"));
        item("short3")->forceActiveFocus();
        press(Qt::Key_Right);
        QCOMPARE(focused(), QStringLiteral("short4"));
        press(Qt::Key_Right);
        QCOMPARE(focused(), QStringLiteral("short4"));
        press(Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("short1"));
        press(Qt::Key_Right);
        QCOMPARE(focused(), QStringLiteral("short2"));
        press(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("short4"));

        item("short4")->setVisible(false);
        QCOMPARE(focused(), QStringLiteral("short4"));
        press(Qt::Key_Right);
        QCOMPARE(focused(), QStringLiteral("cell0"));
    }

    // Made from QML into the scene's navigation root, alone there: the
    // scene's own controls are hidden.
    QQuickItem* addAlone(const char* qml, std::unique_ptr<QObject>& owner) {
        for (const char* name : {"cell0", "list", "scroller"}) {
            QQuickItem* shown = item(QString::fromLatin1(name));
            (shown->objectName() == u"cell0" ? shown->parentItem() : shown)->setVisible(false);
        }
        QQmlComponent component(view_->engine());
        component.setData(qml, QUrl());
        owner.reset(component.create());
        if (!owner)
            qWarning() << component.errorString();
        auto* made = qobject_cast<QQuickItem*>(owner.get());
        if (made)
            made->setParentItem(item("root"));
        return made;
    }

    // A grid view moves its current item by its own keys, but never out of
    // the row sideways: Right at a row's end and Left at its start go to what
    // lies beside the row on the screen, or nowhere.
    void gridViewKeepsSidewaysMovesInTheirRow() {
        std::unique_ptr<QObject> owner;
        QVERIFY(addAlone(R"QML(
import QtQuick
import Vindrel.Shell.Kit
Item {
    FocusFrame {
        objectName: "beside"
        x: 10; y: 150; width: 40; height: 36
        activeFocusOnTab: true
    }
    GridView {
        objectName: "grid"
        x: 200; y: 110
        width: 120; height: 130
        cellWidth: 40; cellHeight: 40
        keyNavigationEnabled: true
        model: 7
        delegate: FocusFrame {
            required property int index
            objectName: "g" + index
            width: 36; height: 36
            activeFocusOnTab: true
            focus: GridView.isCurrentItem
        }
    }
}
)QML",
                         owner));
        item("g0")->forceActiveFocus();
        const QList<std::pair<int, QString>> steps = {
            {Qt::Key_Right, "g1"},    {Qt::Key_Right, "g2"},
            {Qt::Key_Right, "g2"},                           // the row's end: not on to g3
            {Qt::Key_Down, "g5"},     {Qt::Key_Right, "g5"}, // not on to g6, below
            {Qt::Key_Left, "g4"},     {Qt::Key_Left, "g3"},
            {Qt::Key_Left, "beside"}, // the row's start: what lies beside the row
            {Qt::Key_Right, "g3"},    {Qt::Key_Up, "g0"},
            {Qt::Key_Left, "g0"}, // nothing beside the first row
            {Qt::Key_Down, "g3"},     {Qt::Key_Down, "g6"},
            {Qt::Key_Right, "g6"},
        };
        for (const auto& [key, expected] : steps) {
            press(key);
            QCOMPARE(focused(), expected);
        }
        QCOMPARE(item("grid")->property("currentIndex").toInt(), 6);
    }

    // Tab and Backtab go round the controls of the scope that holds the
    // focus (a dialog over a page), never to the controls behind it.
    void tabGoesRoundTheFocusedScope() {
        std::unique_ptr<QObject> owner;
        QQuickItem* dialog = addAlone(R"QML(
import QtQuick
import Vindrel.Shell.Kit
Item {
    width: 640; height: 420
    FocusFrame { objectName: "behind0"; x: 10; y: 10; width: 60; height: 30; activeFocusOnTab: true }
    FocusFrame { objectName: "behind1"; x: 10; y: 300; width: 60; height: 30; activeFocusOnTab: true }
    Item {
        objectName: "dialog"
        property bool dpadScope: true
        x: 200; y: 100; width: 240; height: 120
        Text { objectName: "dialogText"; text: "Text"; focus: true }
        FocusFrame { objectName: "d0"; x: 20; y: 60; width: 80; height: 40; activeFocusOnTab: true }
        FocusFrame { objectName: "d1"; x: 120; y: 60; width: 80; height: 40; activeFocusOnTab: true }
    }
}
)QML",
                                      owner);
        QVERIFY(dialog);
        item("dialogText")->forceActiveFocus();
        const QList<std::pair<std::pair<int, Qt::KeyboardModifiers>, QString>> steps = {
            {{Qt::Key_Tab, {}}, "d0"},     {{Qt::Key_Tab, {}}, "d1"},
            {{Qt::Key_Tab, {}}, "d0"},     {{Qt::Key_Backtab, {}}, "d1"},
            {{Qt::Key_Backtab, {}}, "d0"}, {{Qt::Key_Tab, Qt::ShiftModifier}, "d1"},
            {{Qt::Key_Up, {}}, "d1"},      {{Qt::Key_Down, {}}, "d1"},
        };
        for (const auto& [keyPress, expected] : steps) {
            press(keyPress.first, keyPress.second);
            QCOMPARE(focused(), expected);
        }
        // Outside any dialog Tab follows Qt's order over the whole page.
        item("behind0")->forceActiveFocus();
        press(Qt::Key_Tab);
        QCOMPARE(focused(), QStringLiteral("behind1"));
    }

    // A layout that moves the focused control out of its scrolled view (rows
    // arriving above it) brings it back into view before the frame is drawn;
    // scrolling the view by hand is left alone.
    void layoutMovingTheFocusKeepsItInView() {
        std::unique_ptr<QObject> owner;
        QVERIFY(addAlone(R"QML(
import QtQuick
import Vindrel.Shell.Kit
Flickable {
    objectName: "pane"
    x: 10; y: 10; width: 300; height: 150
    contentHeight: column.implicitHeight
    clip: true
    Column {
        id: column
        Rectangle { objectName: "rows"; width: 300; height: 0; color: "#224466" }
        FocusFrame { objectName: "kept"; width: 100; height: 40; scaleOnFocus: false; activeFocusOnTab: true }
    }
}
)QML",
                         owner));
        QQuickItem* pane = item("pane");
        QQuickItem* kept = item("kept");
        kept->forceActiveFocus();
        const auto inView = [&] {
            const QRectF r = kept->mapRectToItem(pane, QRectF(0, 0, kept->width(), kept->height()));
            return r.top() >= 0 && r.bottom() <= pane->height();
        };
        QVERIFY(inView());
        item("rows")->setHeight(600);
        // Laid out in the next frame's polish: by then in view again.
        QTRY_VERIFY(kept->y() >= 600 && inView());
        QVERIFY(pane->property("contentY").toReal() > 400);

        pane->setProperty("contentY", 0);
        // A frame drawn after that (the render thread may send it: a queued
        // count, dropped with its receiver).
        int swapped = 0;
        QObject receiver;
        connect(
            view_.get(), &QQuickWindow::frameSwapped, &receiver, [&swapped] { ++swapped; },
            Qt::QueuedConnection);
        view_->update();
        QTRY_VERIFY(swapped > 0);
        QCOMPARE(pane->property("contentY").toReal(), 0.0);
    }

    // Buttons of a pad, pushed through SDL's own queue: A activates, B goes back,
    // the d-pad moves, other buttons do nothing; all by the keyboard's path.
    void gamePadButtonsTakeTheKeyPath() {
        platform::GamePadInput pad(view_.get(), nullptr, std::chrono::milliseconds(1),
                                   std::chrono::milliseconds(1));
        if (!pad.active())
            QSKIP("SDL's game controller subsystem does not start here");
        const auto push = [](Uint8 button) {
            for (const Uint32 type : {SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP}) {
                SDL_Event event{};
                event.type = type;
                event.cbutton.type = type;
                event.cbutton.which = 0;
                event.cbutton.button = button;
                event.cbutton.state = type == SDL_CONTROLLERBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                QCOMPARE(SDL_PushEvent(&event), 1);
            }
        };
        // A click first: the pad's keys bring the highlight back like any key.
        platform::FocusHighlight::instance().setKeyboardMode(false);
        push(SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        QTRY_COMPARE(focused(), QStringLiteral("cell1"));
        QVERIFY(platform::FocusHighlight::instance().keyboardMode());
        push(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        QTRY_COMPARE(focused(), QStringLiteral("cell4"));
        push(SDL_CONTROLLER_BUTTON_A);
        QTRY_COMPARE(activations(), QStringList{"cell4"});
        push(SDL_CONTROLLER_BUTTON_X);
        push(SDL_CONTROLLER_BUTTON_B);
        QTRY_COMPARE(view_->rootObject()->property("backCalls").toInt(), 1);
        QCOMPARE(activations(), QStringList{"cell4"});
        QCOMPARE(focused(), QStringLiteral("cell4"));
    }

    void hoverHighlightsWithoutFocus() {
        QQuickItem* cell4 = item("cell4");
        const QPointF centre = cell4->mapToScene(QPointF(50, 30));
        QTest::mouseMove(view_.get(), centre.toPoint());
        QTRY_VERIFY(cell4->property("highlighted").toBool());
        QCOMPARE(focused(), QStringLiteral("cell0"));
        // A frame that grows on focus grows under the mouse too.
        QTRY_COMPARE(cell4->scale(), 1.04);
    }
};

QTEST_MAIN(FocusTest)
#include "tst_focus.moc"

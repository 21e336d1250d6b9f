// The provider manager with fifteen saved providers, in a real window at
// 1280 x 720 and at 800 x 600, driven by keys alone: the focused "Añadir
// manualmente" is in view from the first frame the page draws; Tab, Backtab
// and the arrows keep the focus inside the delete dialog; home's provider
// button fits its name again after the window was narrow. Frames are read
// from grabs of the window; pictures go to build/screenshots/.
#include "catalog/service/saved_provider_store.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "screens/qml_registration.h"
#include "support/app_root_window.h"
#include "support/frame_pixels.h"
#include "support/window_fixture.h"
#include "support/window_items.h"
#include "support/window_shot.h"

#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;

namespace {

constexpr int kProviders = 15;

QString describe(const QRectF& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// "" when item lies whole inside the window and inside every clip around it.
QString outOfView(QQuickItem* item) {
    if (!item || !item->window())
        return QStringLiteral("no item");
    const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRectF window(0, 0, item->window()->width(), item->window()->height());
    if (!window.contains(r))
        return item->objectName() + QStringLiteral(" at ") + describe(r) +
               QStringLiteral(" outside the window");
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->clip())
            continue;
        const QRectF c = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
        if (!c.contains(r))
            return item->objectName() + QStringLiteral(" at ") + describe(r) +
                   QStringLiteral(" cut at ") + describe(c);
    }
    return {};
}

} // namespace

class ProviderManagerWindowTest : public QObject {
    Q_OBJECT

    test::AppRootWindow rig_;
    test::WindowFixture& window_ = rig_.window;
    AppRootState*& root_ = rig_.root;
    test::HomeNavigation& home_ = rig_.home;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    QString focusName() { return window_.focusName(); }
    bool focusOn(const QString& name) { return window_.focusOn(name); }
    void key(Qt::Key k, int times = 1) { window_.key(k, times); }
    void resizeTo(QSize size) {
        window_.resize(size);
        QTRY_COMPARE(window_->size(), size);
        QTRY_VERIFY(item("homeScreen"));
        QTRY_COMPARE(item("homeScreen")->width(), qreal(size.width()));
    }
    // From home, by keys: the selector's menu, then its entry.
    void chooseFromMenu(const QString& value) {
        QVERIFY2(home_.toTile(0), qPrintable(focusName()));
        // Up into the header, then along it to the selector.
        for (int i = 0; i < 4 && !focusOn("providerSelectorButton"); ++i)
            key(home_.onHeader() ? Qt::Key_Left : Qt::Key_Up);
        QVERIFY2(focusOn("providerSelectorButton"), qPrintable(focusName()));
        key(Qt::Key_Return);
        QTRY_VERIFY(test::itemSettled(item("providerMenu")));
        const QString entry = "menuEntry_" + value;
        for (int i = 0; i < kProviders + 3 && focusName() != entry; ++i)
            key(Qt::Key_Down);
        QCOMPARE(focusName(), entry);
        key(Qt::Key_Return);
    }
    // A settled grab in which the named control's frame is drawn.
    void expectFrameInGrab(const QString& control, const QString& frameName,
                           const QString& shotName) {
        QQuickItem* frame = test::childNamed(item(control), frameName);
        QVERIFY2(frame, qPrintable(control));
        const QImage picture = test::saveSettledShot(*window_, shotName, [&] {
            return frameName == u"buttonFocusFrame"
                       ? qFuzzyCompare(frame->opacity(), 1.0)
                       : frame->property("border").value<QObject*>()->property("width").toReal() ==
                             3.0;
        });
        QVERIFY(!picture.isNull());
        QCOMPARE(test::frameProblemInGrab(picture, frame), QString());
    }

    static void sizes_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("800x600") << QSize(800, 600);
    }

  private slots:
    void initTestCase() {
        appLanguageNotifier().setValue(AppLanguage::es);
        catalog::SavedProviderStore saved(*rig_.store);
        // Saved, none chosen: the first is tried at start and fails at once (nothing
        // listens on the discard port), which home shows in its warning card.
        for (int i = 1; i <= kProviders; ++i) {
            const catalog::XtreamConfig config{QStringLiteral("http://127.0.0.1:9"),
                                               QStringLiteral("user%1").arg(i),
                                               QStringLiteral("secret")};
            waitForTask(saved.add(rig_.kProfile, QStringLiteral("Proveedor %1").arg(i), config,
                                  std::nullopt));
        }
        QVERIFY2(rig_.start(), qPrintable(window_.error()));
        home_.waitForHome();
    }

    // A test that failed half way leaves its pages open: back to home.
    void cleanup() {
        if (QTest::currentTestFailed())
            rig_.backToHomeNow();
    }
    void cleanupTestCase() { window_.reset(); }

    // "Añadir manualmente" lies below fifteen cards; it holds the focus when
    // the page opens and is in view from the page's first frame on.
    void managerOpensWithItsFocusInView_data() { sizes_data(); }
    void managerOpensWithItsFocusInView() {
        QFETCH(QSize, size);
        resizeTo(size);
        // Each frame, just before it is drawn: once the page shows with the
        // button focused, is the button in view?
        QStringList firstFrames;
        QObject watcher;
        connect(window_.get(), &QQuickWindow::afterAnimating, &watcher, [&] {
            QQuickItem* button = item("addManuallyButton");
            if (firstFrames.size() < 3 && button && button->hasActiveFocus())
                firstFrames << outOfView(button);
        });
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(window_.shot(QStringLiteral("home_15_providers_%1.png").arg(tag)));
        chooseFromMenu("__manage_sources__");
        QTRY_VERIFY_WITH_TIMEOUT(test::itemSettled(item("providerManagerScreen")), 20000);
        QTRY_VERIFY(focusOn("addManuallyButton"));
        QVERIFY(window_.shot(QStringLiteral("provider_manager_15_open_%1.png").arg(tag)));
        QTRY_VERIFY(!firstFrames.isEmpty());
        QCOMPARE(firstFrames.first(), QString());
        QCOMPARE(outOfView(item("addManuallyButton")), QString());
        QVERIFY(item("providerCard14"));
        expectFrameInGrab("addManuallyButton", "buttonFocusFrame",
                          QStringLiteral("provider_manager_15_%1.png").arg(tag));
        // The form it opens, at this size.
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(test::itemSettled(item("addProviderForm")), 20000);
        QTRY_VERIFY(focusOn("labelFieldInput"));
        QVERIFY(window_.shot(QStringLiteral("add_provider_form_%1.png").arg(tag)));
        key(Qt::Key_Escape);
        QTRY_VERIFY(focusOn("addManuallyButton"));
        key(Qt::Key_Escape);
        home_.waitForHome();
    }

    // Tab, Backtab and the arrows never take the focus out of the delete
    // dialog to the page behind it.
    void tabStaysInsideTheDeleteDialog_data() { sizes_data(); }
    void tabStaysInsideTheDeleteDialog() {
        QFETCH(QSize, size);
        resizeTo(size);
        chooseFromMenu("__manage_sources__");
        QTRY_VERIFY_WITH_TIMEOUT(test::itemSettled(item("providerManagerScreen")), 20000);
        QTRY_VERIFY(focusOn("addManuallyButton"));
        key(Qt::Key_Up);
        QTRY_VERIFY(focusName().startsWith(u"providerRow_"));
        key(Qt::Key_Right);
        QTRY_VERIFY(focusName().startsWith(u"deleteButton_"));
        const QString deleteButton = focusName();
        key(Qt::Key_Return);
        QTRY_VERIFY(test::itemSettled(item("deleteProviderDialog")));
        QTRY_VERIFY(focusOn("deleteProviderDialog"));

        const QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
            {Qt::Key_Tab, {}},
            {Qt::Key_Tab, {}},
            {Qt::Key_Tab, {}},
            {Qt::Key_Tab, {}},
            {Qt::Key_Backtab, {}},
            {Qt::Key_Backtab, {}},
            {Qt::Key_Backtab, {}},
            {Qt::Key_Tab, Qt::ShiftModifier},
            {Qt::Key_Tab, Qt::ShiftModifier},
            {Qt::Key_Down, {}},
            {Qt::Key_Up, {}},
            {Qt::Key_Left, {}},
            {Qt::Key_Right, {}},
            {Qt::Key_Right, {}},
        };
        QSet<QString> reached;
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        QVERIFY(window_.shot(QStringLiteral("delete_dialog_three_tabs_%1.png").arg(tag)));
        for (const auto& [k, modifiers] : keys) {
            QTest::keyClick(window_.get(), k, modifiers);
            QVERIFY2(focusOn("deleteProviderDialog"),
                     qPrintable(QStringLiteral("after %1: focus on %2")
                                    .arg(QKeySequence(k | modifiers).toString(), focusName())));
            reached << focusName();
        }
        // Tab goes round the dialog's two buttons.
        QVERIFY(reached.contains(QStringLiteral("cancelDeleteButton")));
        QVERIFY(reached.contains(QStringLiteral("confirmDeleteButton")));
        key(Qt::Key_Tab);
        QVERIFY(focusOn("deleteProviderDialog"));
        expectFrameInGrab(focusName(), "buttonFocusFrame",
                          QStringLiteral("delete_dialog_tab_%1.png").arg(tag));

        key(Qt::Key_Escape); // cancels: nothing deleted
        QTRY_VERIFY(!item("deleteProviderDialog"));
        QTRY_COMPARE(focusName(), deleteButton);
        QCOMPARE(root_->session()->providers().size(), kProviders);
        key(Qt::Key_Escape);
        home_.waitForHome();
    }

    // The compact provider button fits its name: the name whole, the arrow
    // right after it. After the window was narrow (the full-width button) it
    // takes that width again, with its frame.
    QString selectorFitProblem() {
        QQuickItem* name = item("providerSelectorText");
        QQuickItem* arrow = item("providerSelectorArrow");
        if (!name || !arrow)
            return QStringLiteral("no selector");
        if (name->property("truncated").toBool())
            return QStringLiteral("the name is cut");
        const QRectF text = name->mapRectToScene(
            QRectF(0, 0, name->property("contentWidth").toReal(), name->height()));
        const qreal gap = arrow->mapToScene(QPointF(0, 0)).x() - text.right();
        return gap <= 12 ? QString()
                         : QStringLiteral("%1 px between the name and the arrow").arg(gap);
    }
    void providerButtonFitsItsNameAfterAResize() {
        resizeTo(QSize(1280, 720));
        QTRY_COMPARE(selectorFitProblem(), QString());
        const qreal compact = item("providerSelectorTile")->width();
        resizeTo(QSize(800, 600));
        QTRY_COMPARE(item("providerSelectorTile")->width(), 800.0 - 48);
        resizeTo(QSize(1280, 720));
        QTRY_COMPARE(item("providerSelectorTile")->width(), compact);
        QCOMPARE(selectorFitProblem(), QString());
        QVERIFY2(home_.toTile(0), qPrintable(focusName()));
        for (int i = 0; i < 4 && !focusOn("providerSelectorButton"); ++i)
            key(home_.onHeader() ? Qt::Key_Left : Qt::Key_Up);
        QVERIFY2(focusOn("providerSelectorButton"), qPrintable(focusName()));
        expectFrameInGrab("providerSelectorTile", "focusBorder",
                          QStringLiteral("home_provider_button_after_resize.png"));
    }
};

QTEST_MAIN(ProviderManagerWindowTest)
#include "tst_provider_manager_window.moc"

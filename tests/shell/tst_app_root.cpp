// The application view over a root state in a real window: the first page
// switches from loading to home under a dialog pushed meanwhile, and the back
// key closes the dialog; the provider list follows the saved providers.
#include "common/translation.h"
#include "shell/app_root_state.h"
#include "shell/qml_registration.h"
#include "support/focus_test_main.h"
#include "support/window_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <functional>

using namespace vindrel;
using namespace vindrel::shell;

class AppRootTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        registerShellQml();
        setDeviceLanguageOverride(QStringLiteral("es"));
    }

    void dialogOverLoadingSurvivesAndBackClosesIt() {
        AppRootState state(AppRootServices{});
        QQuickWindow window;
        window.resize(900, 600);
        QQmlEngine engine;
        prepareQmlEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Vindrel/Shell/AppRoot.qml")));
        std::unique_ptr<QQuickItem> root(
            qobject_cast<QQuickItem*>(component.createWithInitialProperties(
                {{QStringLiteral("rootState"), QVariant::fromValue(&state)}})));
        QVERIFY2(root, qPrintable(component.errorString()));
        root->setParentItem(window.contentItem());
        root->setSize(QSizeF(900, 600));
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QVERIFY(test::findVisibleItem(root.get(), QStringLiteral("loadingLogo")));
        AppUpdateInfo info{true,
                           false,
                           QStringLiteral("1.4.0"),
                           3,
                           1,
                           QStringLiteral("https://www.vindrel.invalid/a"),
                           QStringLiteral("  Mejoras  ")};
        state.updates()->scheduleUpdateDialog(info);
        state.updates()->scheduleUpdateDialog(info); // once per run
        QTRY_VERIFY(test::findVisibleItem(root.get(), QStringLiteral("optionalUpdateDialog")));
        QCOMPARE(state.navigator()->depth(), 1);

        state.endLoading();
        QTRY_VERIFY(test::findVisibleItem(root.get(), QStringLiteral("addProviderCard")));
        QVERIFY(!test::findVisibleItem(root.get(), QStringLiteral("loadingLogo")));
        QVERIFY(test::findVisibleItem(root.get(), QStringLiteral("optionalUpdateDialog")));
        // The dialog has the focus, on its expected choice: with no installer on
        // this platform, the download from the web.
        QTRY_COMPARE(window.activeFocusItem() ? window.activeFocusItem()->objectName() : QString(),
                     QStringLiteral("downloadFromWebButton"));

        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(state.navigator()->depth(), 0);
        QTRY_VERIFY(!test::findVisibleItem(root.get(), QStringLiteral("optionalUpdateDialog")));
        QTRY_COMPARE(window.activeFocusItem() ? window.activeFocusItem()->objectName() : QString(),
                     QStringLiteral("addProviderButton"));
        QTest::keyClick(&window, Qt::Key_Escape); // nothing left to close
        QVERIFY(test::findVisibleItem(root.get(), QStringLiteral("addProviderCard")));
    }

    // Without catalog screens the root lists the saved providers, the one in use
    // marked, and follows the list as it changes.
    void providerListFollowsTheSavedProviders() {
        ProviderListModel providers = providerListModel();
        providers.setRows({{QStringLiteral("a"), QStringLiteral("Casa"), QStringLiteral("xtream")},
                           {QStringLiteral("b"), QStringLiteral("Lista"), QStringLiteral("m3u")}});
        QQuickWindow window;
        window.resize(900, 600);
        QQmlEngine engine;
        prepareQmlEngine(engine);
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/Vindrel/Shell/CatalogStatePage.qml")));
        std::unique_ptr<QQuickItem> page(
            qobject_cast<QQuickItem*>(component.createWithInitialProperties(
                {{QStringLiteral("providers"),
                  QVariant::fromValue(static_cast<RowListModel*>(&providers))},
                 {QStringLiteral("activeProviderId"), QStringLiteral("b")},
                 {QStringLiteral("activeProviderName"), QStringLiteral("Lista")}})));
        QVERIFY2(page, qPrintable(component.errorString()));
        page->setParentItem(window.contentItem());
        page->setSize(QSizeF(900, 600));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The texts of the rows' labels, walking the visual tree (the rows belong to
        // their repeater's column).
        const auto rowTexts = [&] {
            QStringList texts;
            std::function<void(QQuickItem*, bool)> walk = [&](QQuickItem* item, bool inRow) {
                inRow = inRow || item->objectName() == u"providerRow";
                if (inRow && item->property("elide").isValid())
                    texts << item->property("text").toString();
                for (QQuickItem* child : item->childItems())
                    walk(child, inRow);
            };
            walk(page.get(), false);
            texts.sort();
            return texts;
        };
        QCOMPARE(rowTexts(), QStringList({QStringLiteral("Casa"), QStringLiteral("Lista  ✓")}));
        QCOMPARE(test::findVisibleItem(page.get(), QStringLiteral("providerSelectorText"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Proveedor: Lista"));
        QVERIFY(!test::findVisibleItem(page.get(), QStringLiteral("addProviderCard")));

        providers.setRows(
            {{QStringLiteral("a"), QStringLiteral("Casa nueva"), QStringLiteral("xtream")}});
        QTRY_COMPARE(rowTexts(), QStringList({QStringLiteral("Casa nueva")}));
        providers.setRows({});
        QTRY_VERIFY(test::findVisibleItem(page.get(), QStringLiteral("addProviderCard")));
    }
};

VINDREL_FOCUS_TEST_MAIN(AppRootTest)
#include "tst_app_root.moc"

// The application view over a root state in a real window: the first page
// switches from loading to home under a dialog pushed meanwhile, and the back
// key closes the dialog; the provider list follows the saved providers.
#include "common/translation.h"
#include "shell/kit/qml_registration.h"
#include "shell/root/app_root_state.h"
#include "support/window_fixture.h"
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
        test::WindowFixture window;
        QVERIFY2(window.showAppRoot(&state, QSize(900, 600)), qPrintable(window.error()));
        QQuickItem* const root = window.root();

        QVERIFY(test::findVisibleItem(root, QStringLiteral("loadingLogo")));
        AppUpdateInfo info{true,
                           false,
                           QStringLiteral("1.4.0"),
                           3,
                           1,
                           QStringLiteral("https://www.vindrel.invalid/a"),
                           QStringLiteral("  Mejoras  ")};
        state.updates()->scheduleUpdateDialog(info);
        state.updates()->scheduleUpdateDialog(info); // once per run
        QTRY_VERIFY(test::findVisibleItem(root, QStringLiteral("optionalUpdateDialog")));
        QCOMPARE(state.navigator()->depth(), 1);

        state.endLoading();
        QTRY_VERIFY(test::findVisibleItem(root, QStringLiteral("addProviderCard")));
        QVERIFY(!test::findVisibleItem(root, QStringLiteral("loadingLogo")));
        QVERIFY(test::findVisibleItem(root, QStringLiteral("optionalUpdateDialog")));
        // The dialog has the focus, on its expected choice: with no installer on
        // this platform, the download from the web.
        QTRY_COMPARE(window->activeFocusItem() ? window->activeFocusItem()->objectName()
                                               : QString(),
                     QStringLiteral("downloadFromWebButton"));

        QTest::keyClick(window.get(), Qt::Key_Escape);
        QCOMPARE(state.navigator()->depth(), 0);
        QTRY_VERIFY(!test::findVisibleItem(root, QStringLiteral("optionalUpdateDialog")));
        QTRY_COMPARE(window->activeFocusItem() ? window->activeFocusItem()->objectName()
                                               : QString(),
                     QStringLiteral("addProviderButton"));
        QTest::keyClick(window.get(), Qt::Key_Escape); // nothing left to close
        QVERIFY(test::findVisibleItem(root, QStringLiteral("addProviderCard")));
    }

    // Without catalog screens the root lists the saved providers, the one in use
    // marked, and follows the list as it changes.
    void providerListFollowsTheSavedProviders() {
        ProviderListModel providers = providerListModel();
        providers.setRows({{QStringLiteral("a"), QStringLiteral("Casa"), QStringLiteral("xtream")},
                           {QStringLiteral("b"), QStringLiteral("Lista"), QStringLiteral("m3u")}});
        test::WindowFixture window;
        QVERIFY2(
            window.setRoot(QUrl(QStringLiteral("qrc:/Vindrel/Shell/Root/CatalogStatePage.qml")),
                           {{QStringLiteral("providers"),
                             QVariant::fromValue(static_cast<RowListModel*>(&providers))},
                            {QStringLiteral("activeProviderId"), QStringLiteral("b")},
                            {QStringLiteral("activeProviderName"), QStringLiteral("Lista")}},
                           QSize(900, 600)),
            qPrintable(window.error()));
        QQuickItem* const page = window.root();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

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
            walk(page, false);
            texts.sort();
            return texts;
        };
        QCOMPARE(rowTexts(), QStringList({QStringLiteral("Casa"), QStringLiteral("Lista  ✓")}));
        QCOMPARE(test::findVisibleItem(page, QStringLiteral("providerSelectorText"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("Proveedor: Lista"));
        QVERIFY(!test::findVisibleItem(page, QStringLiteral("addProviderCard")));

        providers.setRows(
            {{QStringLiteral("a"), QStringLiteral("Casa nueva"), QStringLiteral("xtream")}});
        QTRY_COMPARE(rowTexts(), QStringList({QStringLiteral("Casa nueva")}));
        providers.setRows({});
        QTRY_VERIFY(test::findVisibleItem(page, QStringLiteral("addProviderCard")));
    }
};

QTEST_MAIN(AppRootTest)
#include "tst_app_root.moc"

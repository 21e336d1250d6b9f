// Casting as the application meets it: the bar under the root navigator stays
// hidden on this platform and the content keeps the whole window; a provider
// reset of the catalog service stops a running cast.
#include "cast/provider_reset_hook.h"
#include "cast/qml_registration.h"
#include "cast_fakes.h"
#include "catalog/service/catalog_service.h"
#include "common/translation.h"
#include "screens/qml_registration.h"
#include "shell/kit/qml_registration.h"
#include "shell/root/app_root_state.h"
#include "support/null_catalog_session.h"
#include "support/window_fixture.h"

#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using namespace vindrel;
using namespace std::chrono_literals;

// The two tests meet at the controller from opposite sides. The first loads the real root scene
// and finds the bar by object name, with no cast possible. The second needs no window: it starts a
// cast on the fake kit and lets a catalog reset end it.
class TestCastInApp : public QObject {
    Q_OBJECT

  private slots:
    // The QML types must be registered before a scene that imports them is loaded. The fixed
    // language keeps texts independent of the machine's settings.
    void initTestCase() {
        shell::registerShellQml();
        screens::registerScreensQml();
        cast::registerCastQml();
        setDeviceLanguageOverride(QStringLiteral("es"));
    }

    void barStaysHiddenHere() {
        shell::AppRootServices services;
        services.catalogFactory = [] { return std::make_unique<test::NullCatalogSession>(); };
        services.profileId = QStringLiteral("default");
        services.homeScreenSource = screens::homeScreenSource();
        services.castBarSource = cast::castBarSource();
        auto state = std::make_unique<shell::AppRootState>(std::move(services));
        test::WindowFixture window;
        QVERIFY2(window.setAppRoot(state.get(), QSize(1280, 720)), qPrintable(window.error()));
        QQuickItem* root = window.root();
        window->show();
        state->start();
        QTRY_VERIFY(window.item(QStringLiteral("homeScreen")));

        // The bar is there, bound to the process-wide controller, and hidden:
        // no cast can start on this platform.
        auto* loader = root->findChild<QQuickItem*>(QStringLiteral("castBarLoader"));
        QVERIFY(loader);
        // A QML Loader exposes what it loaded through its "item" property; null would mean that
        // the bar failed to load.
        auto* bar = qvariant_cast<QQuickItem*>(loader->property("item"));
        QVERIFY(bar);
        QCOMPARE(bar->objectName(), QStringLiteral("castBar"));
        QVERIFY(!bar->isVisible());
        // Hiding alone is not enough: a loader that kept its height would take space from the
        // host, which must have all 720 pixels.
        QCOMPARE(loader->height(), 0.0);
        QQuickItem* host = window.item(QStringLiteral("rootHost"));
        QVERIFY(host);
        QCOMPARE(host->height(), 720.0);
        QVERIFY(!cast::castingAvailableOn(cast::currentHostOs()));
    }

    void providerResetStopsTheCast() {
        test::CastRig rig;
        const cast::CastTarget target = rig.findScreen();
        catalog::PlaybackSource source;
        source.url = QStringLiteral("http://h/m/1.mp4");
        source.content_type = catalog::ContentType::vod;
        test::runTask(rig.controller->sendToScreen(source, 100s, 0s, target));
        QVERIFY(rig.controller->state().active);

        // Declared before the service, so the folder outlives it.
        QTemporaryDir folder;
        catalog::CatalogService service(folder.path());
        // The hook is connected while the cast is already running and must still stop it.
        cast::stopCastingOnProviderReset(service, rig.controller.get());
        // The state is checked without waiting, so the reset has to finish the stop before it
        // completes.
        test::runTask(service.reset());
        QCOMPARE(rig.controller->state(), cast::CastState{});
        QVERIFY(!rig.controller->currentSource());
    }
};

QTEST_MAIN(TestCastInApp)
#include "tst_cast_in_app.moc"

// The root state on the real catalog: a saved M3U provider served from
// 127.0.0.1 is activated and its catalog prepared at start-up.
#include "catalog/service/saved_provider_store.h"
#include "common/translation.h"
#include "platform/secure_store.h"
#include "shell/root/app_root_state.h"
#include "shell/session/app_catalog_session.h"
#include "support/fixture_server.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <QSignalSpy>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;

class CatalogServiceSessionTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { setDeviceLanguageOverride(QStringLiteral("es")); }

    void savedProviderIsActivatedAndPrepared() {
        test::FixtureServer server;
        // The single channel in this list is what the live count of 1 at the end comes from.
        server.on("/list.m3u", test::FixtureReply::text(
                                   "#EXTM3U\n"
                                   "#EXTINF:-1 tvg-id=\"a\" group-title=\"Noticias\",Canal A\n"
                                   "http://127.0.0.1:9/a.ts\n"));
        test::TempDir dir;
        platform::MemorySecureStore store;
        // Writes through the same store that the session reads later, so the provider is found as
        // if an earlier run had saved it.
        catalog::SavedProviderStore saved(store);
        const catalog::M3uConfig config{QStringLiteral("Casa"), server.url("/list.m3u").toString(),
                                        std::nullopt};
        const auto provider =
            test::runTask(saved.add(QStringLiteral("p1"), QStringLiteral("Casa"), config));
        // The active id is kept per profile: `p1` must match services.profileId below, or start-up
        // would find no provider to activate.
        test::runTask(saved.writeActiveId(QStringLiteral("p1"), provider.id));

        AppRootServices services;
        services.catalogFactory = [&]() -> std::unique_ptr<CatalogSession> {
            // Points at the local store without owning it: the empty owner means that nothing is
            // deleted when the last copy goes. The store must therefore outlive the state, which
            // its earlier declaration ensures.
            std::shared_ptr<platform::SecureStore> shared(std::shared_ptr<void>(), &store);
            return std::make_unique<AppCatalogSession>(shared, dir.path());
        };
        services.profileId = QStringLiteral("p1");
        AppRootState state(std::move(services));
        QSignalSpy finished(&state, &AppRootState::startupFinished);
        state.start();
        // Allows 20 seconds, as start-up here includes a real download and the preparation of the
        // catalog.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);

        QCOMPARE(state.session()->errorText(), std::nullopt);
        QCOMPARE(state.topScreen(), AppRootState::TopScreen::Home);
        QCOMPARE(state.session()->activeProviderId(), QVariant(provider.id));
        QCOMPARE(state.session()->providers().size(), 1);
        QVERIFY(state.session()->openConfig().has_value());
        // One download serves both the activation and the preparation.
        QCOMPARE(server.requestCount("/list.m3u"), 1);
        QCOMPARE(test::runTask(state.session()->catalogService().dashboard().loadHomeCounts()).live,
                 1);
        // Called while the server, folder and store that the session works with still exist.
        state.shutdown();
    }
};

QTEST_MAIN(CatalogServiceSessionTest)
#include "tst_catalog_service_session.moc"

// The home screen's logic without rendering: counts, sections, the provider
// selector and menu, the dashboard's generation rule and the reload after a
// return.
#include "common/errors.h"
#include "common/translation.h"
#include "screens/home_screen_model.h"
#include "shell/kit/page_route.h"

#include "support/gate.h"
#include "support/model_tester.h"
#include <QCoroSignal>
#include <QSignalSpy>

#include <QTest>

using namespace vindrel;
using namespace vindrel::screens;
using catalog::HomeCounts;

namespace {

using vindrel::test::Gate;

// Counts per provider; a provider's answer can be held back by a gate.
class FakeCatalog : public catalog::CatalogDashboard {
  public:
    // Set by hand in step with the model's active provider: loadHomeCounts takes no argument and
    // answers for whatever stands here when it starts.
    QString current;
    QHash<QString, HomeCounts> counts;
    // Not owned; the gates are locals of the test. A provider without an entry yields a null
    // pointer, and its query then answers without waiting.
    QHash<QString, Gate*> gates;
    bool failCounts = false;
    int countQueries = 0;

    // What the answer depends on is copied before the wait, so a test may change provider, counts
    // or failure flag while a query hangs without altering it: a query started for "a" still
    // returns a's counts after current has become "b".
    QCoro::Task<HomeCounts> loadHomeCounts() override {
        ++countQueries;
        const QString provider = current;
        Gate* gate = gates.value(provider);
        const bool fail = failCounts;
        const HomeCounts answer = counts.value(provider);
        // Without a gate the coroutine never suspends and finishes inside the call, which is why
        // tests without gates can check the dashboard right after a setter. With one, it waits for
        // the next opened signal.
        if (gate)
            co_await qCoro(gate, &Gate::opened);
        if (fail)
            throw StateError(QStringLiteral("La base de catálogo no está abierta."));
        co_return answer;
    }
    // The row stays empty in these tests, so the counts query alone decides when a dashboard
    // arrives and whether it failed.
    QCoro::Task<QList<catalog::ContinueWatchingEntry>> loadContinueWatching() override {
        co_return QList<catalog::ContinueWatchingEntry>();
    }
};

QVariantList providerList() {
    // The order and the differing kinds matter: with none active the selector shows the first
    // entry's "xtream", with "b" active it shows "m3u", and the menu lists "a" before "b".
    return {QVariantMap{{"id", "a"}, {"name", "Casa"}, {"kind", "xtream"}},
            QVariantMap{{"id", "b"}, {"name", "Lista"}, {"kind", "m3u"}}};
}

QStringList subtitles(const HomeScreenModel& model) {
    QStringList out;
    for (const HomeSectionRow& s : model.sections())
        out << s.subtitle;
    return out;
}

// Called on the fresh model, before any setter has filled its lists.
void checkLists(HomeScreenModel& model) {
    test::checkModel(model.menuEntryList());
    test::checkModel(model.sectionList());
    test::checkModel(model.continueWatchingList());
}

} // namespace

// The catalog and the navigator are handed to the model as raw pointers, so each test declares
// them before it and they outlive it.
class HomeScreenModelTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before every test function and data row. countText leaves the language on
    // English, and the Spanish texts expected elsewhere would fail without the reset.
    void init() { appLanguageNotifier().setValue(AppLanguage::es); }

    // The rows sit at the edges: 0 takes the plural and only 1 the singular, 999 and 1000 lie on
    // either side of the first separator, and 1234567 needs two.
    void countText_data() {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0 canales";
        QTest::newRow("1") << qint64(1) << "1 canal";
        QTest::newRow("100") << qint64(100) << "100 canales";
        QTest::newRow("999") << qint64(999) << "999 canales";
        QTest::newRow("1000") << qint64(1000) << "1.000 canales";
        QTest::newRow("1234") << qint64(1234) << "1.234 canales";
        QTest::newRow("1234567") << qint64(1234567) << "1.234.567 canales";
    }
    void countText() {
        QFETCH(qint64, n);
        QFETCH(QString, text);
        QCOMPARE(formatCount(n, QStringLiteral("canal"), QStringLiteral("canales")), text);
        // The grouping does not follow the language.
        appLanguageNotifier().setValue(AppLanguage::en);
        QCOMPARE(formatCount(n, QStringLiteral("canal"), QStringLiteral("canales")), text);
    }

    void sectionsFollowTheProviderAndTheCounts() {
        FakeCatalog catalog;
        catalog.current = "a";
        // The fields are not in tile order: the second is the live count, shown by the first tile
        // as "1.234 canales", and the fourth is the film count, shown by the second tile as "0
        // películas".
        catalog.counts["a"] = HomeCounts{1, 1234, 1, 0};
        HomeScreenModel model;
        checkLists(model);
        model.setCatalog(&catalog);
        model.setProviders(providerList());
        model.start();
        // Providers saved, none active.
        QCOMPARE(model.selectorText(), QStringLiteral("Elige un proveedor"));
        QCOMPARE(model.selectorKind(), QStringLiteral("xtream"));
        QCOMPARE(subtitles(model), QStringList(4, QStringLiteral("Añade un proveedor arriba")));
        // The height depends on the model's state as well as the argument: 190 here, 150 for the
        // same call once "a" is active.
        QCOMPARE(model.tileHeight(true), 190.0);
        // Having a catalog and being started is not enough to query; an active provider is needed
        // too.
        QCOMPARE(catalog.countQueries, 0);

        model.setActiveProviderId("a");
        QCOMPARE(model.selectorText(), QStringLiteral("Casa"));
        QVERIFY(model.dashboardLoaded());
        QCOMPARE(subtitles(model),
                 (QStringList{"1.234 canales", "0 películas", "1 serie", "1 guardado"}));
        QCOMPARE(model.tileHeight(true), 150.0);
        QCOMPARE(model.tileHeight(false), 142.0);

        // Either query failing gives tiles without counts, and no message.
        catalog.failCounts = true;
        // The flag is read when a query starts, so it takes effect with this reload. The dashboard
        // still counts as loaded, but its four subtitles are empty instead of keeping the earlier
        // counts.
        model.reload();
        QVERIFY(model.dashboardLoaded());
        QCOMPARE(subtitles(model), QStringList(4, QString()));

        // An invalid QVariant means no active provider, and the prompt returns although a
        // dashboard had been loaded.
        model.setActiveProviderId(QVariant());
        QCOMPARE(subtitles(model), QStringList(4, QStringLiteral("Añade un proveedor arriba")));
    }

    void aLateDashboardOfTheOldProviderIsDropped() {
        FakeCatalog catalog;
        Gate gateA;
        Gate gateB;
        catalog.gates["a"] = &gateA;
        catalog.gates["b"] = &gateB;
        catalog.counts["a"] = HomeCounts{0, 10, 0, 0};
        catalog.counts["b"] = HomeCounts{0, 20, 0, 0};
        HomeScreenModel model;
        checkLists(model);
        model.setCatalog(&catalog);
        model.setProviders(providerList());
        // Must come before the model can query, since the fake picks the gate and the counts by
        // this value at the start of the query.
        catalog.current = "a";
        model.setActiveProviderId("a");
        model.start();
        QVERIFY(!model.dashboardLoaded());

        catalog.current = "b";
        model.setActiveProviderId("b");
        QVERIFY(!model.dashboardLoaded()); // the sections hide until b's dashboard is in
        // a's query now resumes and delivers 10 live channels while "b" is active. Were it
        // accepted, the dashboard would count as loaded with the wrong provider's numbers.
        gateA.release();
        QVERIFY(!model.dashboardLoaded());
        gateB.release();
        QCOMPARE(model.dashboard()->counts->live, 20);

        // A reload keeps the shown dashboard until its result arrives.
        catalog.counts["b"] = HomeCounts{0, 21, 0, 0};
        // The new count has to be in place before this call, because the query copies it at its
        // start. The earlier release of gateB does not let this query through; it waits for
        // another one.
        model.reload();
        QCOMPARE(model.dashboard()->counts->live, 20);
        gateB.release();
        QCOMPARE(model.dashboard()->counts->live, 21);
    }

    void menuAndLayout() {
        HomeScreenModel model;
        checkLists(model);
        // The menu needs only the provider list and the active id, so no catalog is set and start
        // is not called.
        model.setProviders(providerList());
        model.setActiveProviderId("b");
        QCOMPARE(model.selectorKind(), QStringLiteral("m3u"));
        QStringList values;
        QList<bool> selected;
        for (const MenuEntryRow& e : model.menuEntries()) {
            values << e.value;
            selected << e.selected;
        }
        QCOMPARE(values, (QStringList{"a", "b", "", "__add_source__", "__manage_sources__"}));
        QCOMPARE(selected, (QList<bool>{false, true, false, false, false}));

        QSignalSpy select(&model, &HomeScreenModel::selectProviderRequested);
        QSignalSpy add(&model, &HomeScreenModel::addProviderRequested);
        QSignalSpy manage(&model, &HomeScreenModel::manageProvidersRequested);
        model.onProviderMenuSelected("__add_source__");
        model.onProviderMenuSelected("__manage_sources__");
        model.onProviderMenuSelected("b"); // the active one too: the root state decides
        QCOMPARE(add.count(), 1);
        QCOMPARE(manage.count(), 1);
        // A count of one also shows that the two special values were not passed on as provider
        // ids.
        QCOMPARE(select.count(), 1);
        QCOMPARE(select.first().first().toString(), QStringLiteral("b"));

        // The limit is inclusive: 850 is wide, 849 is not.
        QVERIFY(HomeScreenModel::isWideLayout(850));
        QVERIFY(!HomeScreenModel::isWideLayout(849));
        QVERIFY(HomeScreenModel::isWideLayout(5000));
        QCOMPARE(HomeScreenModel::contentWidth(1600), 1280.0);
    }

    void openingASectionAndComingBack() {
        FakeCatalog catalog;
        catalog.current = "a";
        shell::Navigator navigator;
        HomeScreenModel model;
        checkLists(model);
        model.setCatalog(&catalog);
        model.setNavigator(&navigator);
        model.setProviders(providerList());
        model.start();

        // No provider active: the dialog, and no reload afterwards.
        model.openSection(0);
        QCOMPARE(navigator.top()->source, HomeScreenModel::kNoProviderDialog);
        QVERIFY(!navigator.top()->opaque);
        const int before = model.loadGeneration();
        navigator.pop();
        // Work queued by the pop gets its chance to run here; without this the unchanged
        // generation would prove nothing.
        QCoreApplication::processEvents();
        QCOMPARE(model.loadGeneration(), before);

        model.setActiveProviderId("a");
        model.openSection(2);
        QCOMPARE(navigator.top()->source, HomeScreenModel::kCatalogSectionScreen);
        QCOMPARE(navigator.top()->properties.value("contentType").toString(),
                 QStringLiteral("series"));
        QSignalSpy reloaded(&model, &HomeScreenModel::reloadedAfterReturn);
        // The page closes while the transition over the screen still runs:
        // the reload waits for it to come to rest.
        model.setRouteTransitionRunning(true);
        // Taken after the load that activating "a" caused, so the difference counts only queries
        // made by the return.
        const int queries = catalog.countQueries;
        navigator.pop();
        QCoreApplication::processEvents();
        QCOMPARE(reloaded.count(), 0);
        model.setRouteTransitionRunning(false);
        QTRY_COMPARE(reloaded.count(), 1);
        QCOMPARE(catalog.countQueries, queries + 1);
        QVERIFY(model.dashboardLoaded()); // shown throughout

        // A transition that never ends holds the reload back no longer than the limit.
        model.setReturnTransitionWaitMs(30);
        model.setRouteTransitionRunning(true);
        model.openSection(3);
        QCOMPARE(navigator.top()->source, HomeScreenModel::kFavoritesScreen);
        QVERIFY(navigator.top()->properties.contains("screen"));
        navigator.pop();
        QCoreApplication::processEvents();
        // One pass of events right after the pop must not reload yet; the second reload may then
        // take up to 2 s to show.
        QCOMPARE(reloaded.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 2, 2000);
    }
};

QTEST_MAIN(HomeScreenModelTest)
#include "tst_home_screen_model.moc"

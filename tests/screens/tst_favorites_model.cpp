// The favorites screen's logic over a real catalog file: the sections in
// order, entries gone from the catalog left out, the generation guard, the
// programme lines kept across a reload until the new answer arrives, the
// guide refresh rule and a toggle from the details dialog.
#include "catalog/service/catalog_service.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "screens/favorites_model.h"
#include "shell/kit/page_route.h"

#include "forwarding_screen_catalog.h"
#include "support/catalog_db_support.h"
#include "support/fake_clock.h"
#include "support/gate.h"
#include "support/local_xtream.h"
#include "support/model_tester.h"
#include "support/temp_dir.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

using namespace vindrel;
using namespace vindrel::screens;
using catalog::CatalogItem;
using catalog::ContentType;
using catalog::EpgProgram;

namespace {

// Holds the favorites answers one gate per call, and answers what plays now
// from a table the test fills.
class HoldingCatalog final : public test::ForwardingScreenCatalog {
  public:
    using ForwardingScreenCatalog::ForwardingScreenCatalog;
    bool holdItems = false;
    QList<test::Gate*> itemGates;
    QMap<QString, EpgProgram> guide;
    bool holdGuide = false;
    test::Gate guideGate;
    int guideCalls = 0;

    QCoro::Task<QList<CatalogItem>> loadFavoriteItems() override {
        auto answer = co_await real.loadFavoriteItems();
        if (holdItems) {
            auto* gate = new test::Gate;
            itemGates << gate;
            co_await qCoro(gate, &test::Gate::opened);
        }
        co_return answer;
    }
    bool failGuide = false;
    QCoro::Task<QMap<QString, EpgProgram>> loadNowPlaying(QList<CatalogItem>) override {
        ++guideCalls;
        const auto answer = guide;
        if (holdGuide)
            co_await qCoro(&guideGate, &test::Gate::opened);
        if (failGuide)
            throw std::runtime_error("guide down");
        co_return answer;
    }
};

QStringList names(shell::RowListModel* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->get(i).value("name").toString();
    return out;
}

EpgProgram programme(const QString& channel, const QString& title, const QDateTime& start,
                     std::optional<QDateTime> end) {
    EpgProgram p;
    p.stream_id = channel;
    p.title = title;
    p.start = start;
    p.end = end;
    return p;
}

} // namespace

class FavoritesModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::LocalXtream> xtream_;
    test::TempDir dir_;
    std::unique_ptr<catalog::CatalogService> service_;
    test::FakeClock clock_{QDateTime::currentDateTimeUtc()};
    QList<CatalogItem> live_, movies_, series_;

    static void checkLists(FavoritesModel& model) {
        test::checkModel(model.channelList());
        test::checkModel(model.movieList());
        test::checkModel(model.seriesList());
    }

    std::unique_ptr<FavoritesModel> open(std::shared_ptr<HoldingCatalog> catalog) {
        auto m = std::make_unique<FavoritesModel>(ScreenServices{catalog, nullptr, {}, &clock_});
        checkLists(*m);
        FavoritesTimings timings;
        timings.guideCheck = std::chrono::hours(1); // the test runs the check itself
        m->setTimings(timings);
        m->start();
        return m;
    }
    void clearFavorites() {
        test::result(service_->database().run(
            [](SQLite::Database& db) { db.exec("DELETE FROM favorites"); }));
    }
    void favorite(const CatalogItem& item) {
        QVERIFY(test::result(service_->database().toggleFavorite(item)));
    }

  private slots:
    void initTestCase() {
        appLanguageNotifier().setValue(AppLanguage::es);
        fixture::XtreamFixtureOptions options;
        options.liveStreams = 4;
        options.vodStreams = 6;
        options.series = 3;
        options.categoriesPerType = 1;
        xtream_ = std::make_unique<test::LocalXtream>(options);
        service_ = std::make_unique<catalog::CatalogService>(dir_.path());
        waitForTask(service_->activateProvider(xtream_->config(), QStringLiteral("default")));
        waitForTask(service_->prepareCatalog());
        const auto page = [&](ContentType t) {
            return test::result(service_->database().loadCatalogPage(std::nullopt, 0, {}, t)).items;
        };
        live_ = page(ContentType::live);
        movies_ = page(ContentType::vod);
        series_ = page(ContentType::series);
    }
    void init() { clearFavorites(); }

    // Two movies and a series list in that order, by name; a favorite whose
    // entry is gone is not listed.
    void sectionsInOrder() {
        favorite(movies_[3]);
        favorite(series_[1]);
        favorite(movies_[0]);
        CatalogItem gone = movies_[0];
        gone.id = QStringLiteral("999999");
        favorite(gone);
        auto catalog = std::make_shared<HoldingCatalog>(*service_);
        auto m = open(catalog);
        QTRY_COMPARE(m->body(), QStringLiteral("listed"));
        QStringList movieNames{movies_[0].name, movies_[3].name};
        std::sort(movieNames.begin(), movieNames.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        QCOMPARE(names(m->movieList()), movieNames);
        QCOMPARE(names(m->seriesList()), QStringList{series_[1].name});
        QCOMPARE(m->channelList()->count(), 0);
        QCOMPARE(m->focusSection(), QStringLiteral("vod"));
        QCOMPARE(m->itemAt(QStringLiteral("series"), 0)->id, series_[1].id);
        QVERIFY(!m->itemAt(QStringLiteral("series"), 1));
        QCOMPARE(catalog->guideCalls, 0); // no channel, no guide request
    }

    void emptyAndFailed() {
        CatalogItem gone = movies_[0];
        gone.id = QStringLiteral("999999");
        favorite(gone);
        auto m = open(std::make_shared<HoldingCatalog>(*service_));
        QTRY_COMPARE(m->body(), QStringLiteral("empty"));

        FavoritesModel failed(ScreenServices{{}, nullptr, {}, &clock_});
        failed.start();
        QTRY_COMPARE(failed.body(), QStringLiteral("failed"));
        QVERIFY(!failed.errorText().isEmpty());
    }

    void anOlderAnswerIsDropped() {
        favorite(movies_[0]);
        auto catalog = std::make_shared<HoldingCatalog>(*service_);
        catalog->holdItems = true;
        auto m = open(catalog);
        QTRY_COMPARE(catalog->itemGates.size(), 1);
        favorite(movies_[1]);
        m->load();
        QTRY_COMPARE(catalog->itemGates.size(), 2);
        catalog->itemGates[1]->release();
        QTRY_COMPARE(m->movieList()->count(), 2);
        catalog->itemGates[0]->release(); // the first load's single movie
        QCoreApplication::processEvents();
        QCOMPARE(m->movieList()->count(), 2);
        qDeleteAll(catalog->itemGates);
    }

    // Every load starts with no programme lines: the answer then fills them,
    // and a failed answer leaves none (never the previous load's, maybe wrong,
    // programme). A programme that has ended asks again; one without an end never.
    void programmeLinesClearedWhenALoadStarts() {
        favorite(live_[0]);
        favorite(live_[1]);
        auto catalog = std::make_shared<HoldingCatalog>(*service_);
        const QDateTime now = clock_.now();
        catalog->guide.insert(live_[0].id, programme(live_[0].id, QStringLiteral("Noticias"),
                                                     now.addSecs(-600), now.addSecs(600)));
        catalog->guide.insert(live_[1].id, programme(live_[1].id, QStringLiteral("Cine"),
                                                     now.addSecs(-600), std::nullopt));
        auto m = open(catalog);
        const auto line = [&](int row) {
            return m->channelList()->get(row).value("programLine").toString();
        };
        const auto firstRow = [&] { return m->channelList()->find("key", "live:" + live_[0].id); };
        QTRY_VERIFY_WITH_TIMEOUT(
            firstRow() >= 0 && line(firstRow()).endsWith(QStringLiteral("Noticias")), 20000);
        QCOMPARE(m->focusSection(), QStringLiteral("live"));
        const int first = firstRow();

        catalog->guide[live_[0].id].title = QStringLiteral("Deportes");
        catalog->holdGuide = true;
        m->load(); // back from the player
        QTRY_COMPARE(catalog->guideCalls, 2);
        QVERIFY(line(first).isEmpty());
        QVERIFY(m->nowPlaying().isEmpty());
        catalog->guideGate.release();
        QTRY_VERIFY(line(first).endsWith(QStringLiteral("Deportes")));
        catalog->holdGuide = false;

        // The next load's answer fails: no line, not the one shown before.
        catalog->failGuide = true;
        m->load();
        QTRY_COMPARE(catalog->guideCalls, 3);
        QTRY_VERIFY(line(first).isEmpty());
        catalog->failGuide = false;
        m->load();
        QTRY_COMPARE(catalog->guideCalls, 4);
        QTRY_VERIFY(line(first).endsWith(QStringLiteral("Deportes")));

        // Not ended yet: nothing. Ending exactly now counts as ended.
        m->refreshGuide();
        QCoreApplication::processEvents();
        QCOMPARE(catalog->guideCalls, 4);
        catalog->guide.remove(live_[0].id); // the next answer has only the one without end
        clock_.advance(600 * 1000);
        m->refreshGuide();
        QTRY_COMPARE(catalog->guideCalls, 5);
        QTRY_VERIFY(!m->nowPlaying().contains(live_[0].id));
        QVERIFY(line(first).isEmpty());
        // A programme without an end never triggers a refresh.
        clock_.advance(24 * 3600 * 1000);
        m->refreshGuide();
        QCoreApplication::processEvents();
        QCOMPARE(catalog->guideCalls, 5);
    }

    // The details dialog's favorite toggle reloads the list while the dialog is open.
    void togglingFromTheDialogReloads() {
        favorite(movies_[2]);
        favorite(movies_[4]);
        auto catalog = std::make_shared<HoldingCatalog>(*service_);
        shell::Navigator navigator;
        auto m = std::make_unique<FavoritesModel>(ScreenServices{catalog, &navigator, {}, &clock_});
        checkLists(*m);
        m->start();
        QTRY_COMPARE(m->movieList()->count(), 2);
        const int row = m->movieList()->find("key", "vod:" + movies_[2].id);
        m->openItem(QStringLiteral("vod"), row);
        QTRY_VERIFY(navigator.top());
        auto* dialog = navigator.top()->properties.value("dialog").value<QObject*>();
        QVERIFY(dialog);
        QVERIFY(dialog->property("isFavorite").toBool());
        QMetaObject::invokeMethod(dialog, "toggleFavorite");
        QTRY_COMPARE(m->movieList()->count(), 1);
        QTRY_VERIFY(!dialog->property("isFavorite").toBool());
        QVERIFY(navigator.top()); // still open
        navigator.pop();
    }
};

QTEST_MAIN(FavoritesModelTest)
#include "tst_favorites_model.moc"

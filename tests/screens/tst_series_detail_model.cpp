// The series detail screen's logic over real catalog files: the season list,
// seasons read page by page, each season loaded once, the favorite button,
// the loading hint's timing, and the shared episode refresh against the local
// Xtream server (a prefetch from the section screen and opening the screen
// make one request; a failing request shows the error and retries).
#include "catalog/service/catalog_service.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "screens/catalog_section_model.h"
#include "screens/series_detail_model.h"

#include "forwarding_screen_catalog.h"
#include "support/catalog_db_support.h"
#include "support/gate.h"
#include "support/local_xtream.h"
#include "support/model_tester.h"
#include "support/temp_dir.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace vindrel;
using namespace vindrel::screens;
using catalog::CatalogEpisode;
using catalog::CatalogItem;
using catalog::ContentType;

namespace {

// Records the episode pages asked for; can hold them at a gate.
class RecordingCatalog final : public test::ForwardingScreenCatalog {
  public:
    using ForwardingScreenCatalog::ForwardingScreenCatalog;
    QList<QPair<int, int>> pageCalls; // season, offset
    bool holdPages = false;
    bool failToggle = false;
    bool noSeasons = false;
    test::Gate gate;
    QCoro::Task<QList<int>> loadSeasons(CatalogItem s) override {
        if (noSeasons)
            co_return QList<int>();
        co_return co_await real.loadSeasons(s);
    }
    QCoro::Task<catalog::EpisodePage> loadEpisodePage(CatalogItem s, int offset,
                                                      int season) override {
        pageCalls.append({season, offset});
        if (holdPages)
            co_await qCoro(&gate, &test::Gate::opened);
        co_return co_await real.loadEpisodePage(s, offset, season);
    }
    QCoro::Task<bool> toggleFavorite(CatalogItem item) override {
        if (failToggle)
            throw std::runtime_error("SQLite error: database is locked");
        co_return co_await real.toggleFavorite(item);
    }
};

// The series info requests the server sees, by series id; a request can be held
// until the test lets it go, and a series can be made to fail.
struct SeriesRequests {
    std::mutex mutex;
    std::condition_variable released;
    std::map<std::string, int> count;
    bool hold = false;
    std::string failing;
    int onRequest(const std::string& action, const std::string& id) {
        if (action != "get_series_info")
            return 0;
        std::unique_lock lock(mutex);
        ++count[id];
        released.wait(lock, [this] { return !hold; });
        return id == failing ? 500 : 0;
    }
    int of(const QString& id) {
        std::lock_guard lock(mutex);
        return count[id.toStdString()];
    }
    void setHold(bool on) {
        {
            std::lock_guard lock(mutex);
            hold = on;
        }
        released.notify_all();
    }
};

QList<CatalogEpisode> seasonOf(int season, int count) {
    QList<CatalogEpisode> out;
    for (int i = 1; i <= count; ++i) {
        CatalogEpisode e;
        e.id = QStringLiteral("s%1e%2").arg(season).arg(i);
        e.title = QStringLiteral("Episodio %1").arg(i);
        e.season = season;
        e.episode_number = i;
        e.runtime = i == 1 ? std::optional<QString>(QStringLiteral(" 45 min ")) : std::nullopt;
        out << e;
    }
    return out;
}

QStringList kinds(const SeriesDetailModel& m) {
    QStringList out;
    for (const SeriesRow& r : m.rows())
        out << r.kind;
    return out;
}

} // namespace

class SeriesDetailModelTest : public QObject {
    Q_OBJECT

    std::shared_ptr<SeriesRequests> requests_ = std::make_shared<SeriesRequests>();
    std::unique_ptr<test::LocalXtream> xtream_;
    test::TempDir dir_;
    std::unique_ptr<catalog::CatalogService> service_;
    QList<CatalogItem> series_;

    std::shared_ptr<RecordingCatalog> catalog() {
        return std::make_shared<RecordingCatalog>(*service_);
    }
    std::unique_ptr<SeriesDetailModel> open(std::shared_ptr<RecordingCatalog> catalog,
                                            const CatalogItem& series) {
        auto m = std::make_unique<SeriesDetailModel>(ScreenServices{catalog, nullptr, {}}, series);
        test::checkModel(m->rowList());
        SeriesTimings timings;
        timings.hintDelay = std::chrono::milliseconds(60);
        timings.messageBar = std::chrono::milliseconds(60);
        m->setTimings(timings);
        m->loadFavoriteState();
        m->start();
        return m;
    }

  private slots:
    void initTestCase() {
        appLanguageNotifier().setValue(AppLanguage::es);
        fixture::XtreamFixtureOptions options;
        options.liveStreams = 2;
        options.vodStreams = 2;
        options.series = 6;
        options.categoriesPerType = 1;
        options.seasons = 2;
        options.episodesPerSeason = 3;
        auto requests = requests_;
        options.intercept = [requests](const std::string& action, const std::string& id) {
            return requests->onRequest(action, id);
        };
        xtream_ = std::make_unique<test::LocalXtream>(options);
        service_ = std::make_unique<catalog::CatalogService>(dir_.path());
        waitForTask(service_->activateProvider(xtream_->config(), QStringLiteral("default")));
        waitForTask(service_->prepareCatalog());
        series_ = test::result(service_->database().loadCatalogPage(std::nullopt, 0, {},
                                                                    ContentType::series))
                      .items;
        QCOMPARE(series_.size(), 6);
    }

    void seasonTitles_data() {
        QTest::addColumn<int>("season");
        QTest::addColumn<QString>("title");
        QTest::newRow("0") << 0 << "Temporada 00";
        QTest::newRow("1") << 1 << "Temporada 01";
        QTest::newRow("12") << 12 << "Temporada 12";
        QTest::newRow("123") << 123 << "Temporada 123";
    }
    void seasonTitles() {
        QFETCH(int, season);
        QFETCH(QString, title);
        QCOMPARE(seasonTitle(season), title);
    }

    // A season of 120 stored episodes reads pages at 0, 50 and 100, once.
    void aLongSeasonIsReadInPagesOnce() {
        const CatalogItem& series = series_[0];
        // Stored just now: the 12-hour rule asks the provider nothing.
        test::result(
            service_->database().replaceEpisodes(series.id, seasonOf(1, 120) + seasonOf(2, 0)));
        auto catalog = this->catalog();
        auto m = open(catalog, series);
        // The database thread may answer before start() returns: the await then
        // goes on at once and the loading state is already behind.
        QVERIFY2(m->body() == QStringLiteral("loading") || m->body() == QStringLiteral("seasons"),
                 qPrintable(m->body()));
        QTRY_COMPARE(m->body(), QStringLiteral("seasons"));
        QCOMPARE(m->seasons(), QList<int>{1});
        QCOMPARE(requests_->of(series.id), 0);
        QCOMPARE(kinds(*m), QStringList{"season"});
        QCOMPARE(m->rows()[0].title, QStringLiteral("Temporada 01"));
        QVERIFY(m->rows()[0].first);
        QVERIFY(m->rows()[0].subtitle.isEmpty()); // not loaded yet

        // Opening while the first load runs starts no second load.
        catalog->holdPages = true;
        m->toggleSeason(1);
        QTRY_COMPARE(catalog->pageCalls.size(), 1);
        QCOMPARE(kinds(*m), (QStringList{"season", "progress"}));
        m->toggleSeason(1);
        m->toggleSeason(1);
        QSignalSpy ended(m.get(), &SeriesDetailModel::seasonLoadEnded);
        catalog->holdPages = false;
        catalog->gate.release();
        QTRY_COMPARE(ended.count(), 1);
        QCOMPARE(catalog->pageCalls, (QList<QPair<int, int>>{{1, 0}, {1, 50}, {1, 100}}));
        QCOMPARE(m->episodesOf(1)->size(), 120);
        QCOMPARE(m->rows()[0].subtitle, QStringLiteral("120 episodios"));
        QCOMPARE(m->rows().size(), 121);
        QCOMPARE(m->rows()[1].kind, QStringLiteral("episode"));
        QCOMPARE(m->rows()[1].title, QStringLiteral("Episodio 1"));
        QCOMPARE(m->rows()[1].subtitle, QStringLiteral("45 min"));
        QCOMPARE(m->rows()[120].episodeNumber, 120);

        // Closing and opening again makes no new query.
        m->toggleSeason(1);
        QCOMPARE(kinds(*m), QStringList{"season"});
        m->toggleSeason(1);
        QCOMPARE(m->rows().size(), 121);
        QCoreApplication::processEvents();
        QCOMPARE(catalog->pageCalls.size(), 3);
    }

    void aSeriesWithoutEpisodes() {
        auto catalog = this->catalog();
        catalog->noSeasons = true;
        auto m = open(catalog, series_[1]);
        QTRY_COMPARE(m->body(), QStringLiteral("empty"));
        QVERIFY(m->rows().isEmpty());
    }

    void favoriteButton() {
        const CatalogItem& series = series_[0];
        auto catalog = this->catalog();
        auto m = open(catalog, series);
        QTRY_COMPARE(m->body(), QStringLiteral("seasons"));
        QVERIFY(!m->isFavorite());
        QSignalSpy changed(m.get(), &SeriesDetailModel::isFavoriteChanged);
        m->toggleFavorite();
        QTRY_VERIFY(m->isFavorite());
        QVERIFY(test::result(service_->database().isFavorite(series.content_type, series.id)));
        // A new screen reads the state.
        auto again = open(catalog, series);
        QTRY_VERIFY(again->isFavorite());
        // A failing toggle keeps the state and shows the bar for its time.
        catalog->failToggle = true;
        m->toggleFavorite();
        QTRY_COMPARE(m->messageText(), QStringLiteral("No se pudo actualizar favoritos."));
        QVERIFY(m->isFavorite());
        QTRY_VERIFY(m->messageText().isEmpty());
        catalog->failToggle = false;
        m->toggleFavorite();
        QTRY_VERIFY(!m->isFavorite());
    }

    // Against the server: the section screen's prefetch and the screen share one
    // request; the hint shows only once the panel has waited its delay.
    void prefetchAndOpeningShareOneRequest() {
        const CatalogItem& series = series_[2];
        QCOMPARE(requests_->of(series.id), 0);
        requests_->setHold(true);

        auto catalog = this->catalog();
        CatalogSectionModel section;
        section.setCatalog(catalog::borrowedRoles(*catalog));
        section.setContentTypeText(QStringLiteral("series"));
        section.start();
        QTRY_VERIFY(!section.loadingCategories());
        section.enterCategoryAt(0);
        QTRY_VERIFY(section.itemAt(2).has_value());
        QCOMPARE(section.itemAt(2)->id, series.id);
        section.onFocusDwell(2);
        QTRY_COMPARE(requests_->of(series.id), 1);

        auto m = open(catalog, series);
        QVERIFY(!m->hintVisible());
        QTRY_VERIFY(m->hintVisible());
        QCOMPARE(m->body(), QStringLiteral("loading"));
        requests_->setHold(false);
        QTRY_COMPARE_WITH_TIMEOUT(m->body(), QStringLiteral("seasons"), 10000);
        QCOMPARE(m->seasons(), (QList<int>{1, 2}));
        QCOMPARE(requests_->of(series.id), 1);
        QSignalSpy ended(m.get(), &SeriesDetailModel::seasonLoadEnded);
        m->toggleSeason(2);
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() > 0, 10000);
        QCOMPARE(m->episodesOf(2)->size(), 3);
        QCOMPARE(requests_->of(series.id), 1);
    }

    void aFailingSeasonListShowsTheErrorAndRetries() {
        const CatalogItem& series = series_[3];
        {
            std::lock_guard lock(requests_->mutex);
            requests_->failing = series.id.toStdString();
        }
        auto m = open(catalog(), series);
        QTRY_COMPARE_WITH_TIMEOUT(m->body(), QStringLiteral("error"), 10000);
        // The provider's refusal (HTTP 500) in its fixed words: no address or credentials.
        QCOMPARE(
            m->errorText(),
            QStringLiteral("Tu proveedor no está disponible ahora mismo. Inténtalo más tarde."));
        QCOMPARE(requests_->of(series.id), 1);

        {
            std::lock_guard lock(requests_->mutex);
            requests_->failing.clear();
        }
        m->retry();
        QCOMPARE(m->body(), QStringLiteral("loading"));
        QVERIFY(m->errorText().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m->body(), QStringLiteral("seasons"), 10000);
        QCOMPARE(requests_->of(series.id), 2);
    }
};

QTEST_MAIN(SeriesDetailModelTest)
#include "tst_series_detail_model.moc"

// The section screen's data rules over a real catalog file, imported by the
// player's own code from the local Xtream fixture over 127.0.0.1: paging and
// totals, the all-items entry and a category, search and its debounce, the
// page cache bound, favorites, answers of an old generation dropped, failed
// pages, and the 30 s now-playing check on an injected clock.
#include "catalog/service/catalog_service.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "forwarding_screen_catalog.h"
#include "screens/catalog_section_model.h"
#include "support/fake_clock.h"
#include "support/gate.h"
#include "support/local_xtream.h"
#include "support/model_tester.h"
#include "support/temp_dir.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTest>

using namespace vindrel;
using namespace vindrel::screens;
using catalog::CatalogItem;
using catalog::ContentType;

namespace {

// The real catalog behind a recorder: what was asked, answers held at a gate,
// failures on demand.
class RecordingCatalog final : public test::ForwardingScreenCatalog {
  public:
    using ForwardingScreenCatalog::ForwardingScreenCatalog;

    // The arguments of one page request as the model passed them. The offset counts items, not
    // pages: with 40 items to a page, page 2 shows up here as offset 80.
    struct PageCall {
        std::optional<QString> category;
        int offset;
        QString query;
    };
    // Written before the gate and before the forced failure, so a held or failed request counts as
    // asked too. Tests clear it to look only at the requests that follow.
    QList<PageCall> pageCalls;
    int nowPlayingCalls = 0;
    QStringList ensured;
    // The flags are read while a call runs. Clearing holdPages lets later calls pass, but a call
    // already waiting at the gate goes on only once the gate opens.
    bool holdPages = false;
    bool failPages = false;
    bool failCategories = false;
    test::Gate gate;

    // The co_return makes this a coroutine, so the exception does not leave the call itself: it is
    // kept in the task and thrown again where the caller awaits it, as a failure of the real
    // catalog would be.
    QCoro::Task<QList<catalog::CatalogCategory>> loadCategories(ContentType type) override {
        if (failCategories)
            throw std::runtime_error("SQLite error: no such table: categories");
        co_return co_await real.loadCategories(type);
    }
    // The category and query are taken by value because the call may be suspended at the gate long
    // after the caller's own variables are gone. One signal wakes each call that waits there, but
    // a signal sent before a call waits is missed, so a test must see the call in pageCalls before
    // it releases the gate. failPages is read after the gate, so its value at release time
    // decides.
    QCoro::Task<catalog::CatalogPage> loadCatalogPage(std::optional<QString> category, int offset,
                                                      QString query, ContentType type) override {
        pageCalls.append({category, offset, query});
        if (holdPages)
            co_await qCoro(&gate, &test::Gate::opened);
        if (failPages)
            throw std::runtime_error("SQLite error: database disk image is malformed");
        co_return co_await real.loadCatalogPage(category, offset, query, type);
    }
    // The counter goes up before the first co_await, so a test can compare it right after the call
    // that triggers the check, without running the event loop.
    QCoro::Task<QMap<QString, catalog::EpgProgram>>
    loadNowPlaying(QList<CatalogItem> items) override {
        ++nowPlayingCalls;
        co_return co_await real.loadNowPlaying(items);
    }
    // Keeps the ids in the order asked, repeats included, so a second fetch for the same series
    // would show as an extra entry.
    QCoro::Task<void> ensureSeriesEpisodes(CatalogItem series) override {
        ensured << series.id;
        co_await real.ensureSeriesEpisodes(series);
    }
};

// The catalog's database thread answers while the test thread waits.
template <class T> T futureResult(QFuture<T> future) {
    // Blocks the test thread without running its event loop. Use it only for futures finished by
    // another thread: one that needs an event on this thread would never finish.
    future.waitForFinished();
    return future.result();
}

// Reduces the recorded calls to their offsets, in order, so one comparison checks which pages were
// asked, how often and in what order.
QList<int> offsets(const QList<RecordingCatalog::PageCall>& calls) {
    QList<int> out;
    for (const auto& c : calls)
        out << c.offset;
    return out;
}

} // namespace

// The fixture server, the service and its imported catalog are made once and shared by the tests,
// so a test that changes stored data must put it back. The recorder and the model are made anew by
// open(). Members are destroyed in reverse order, the clock first, but cleanup() has already
// dropped the model that uses it.
class CatalogSectionModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::LocalXtream> xtream_;
    test::TempDir dir_;
    std::unique_ptr<catalog::CatalogService> service_;
    std::unique_ptr<RecordingCatalog> catalog_;
    std::unique_ptr<CatalogSectionModel> model_;
    test::FakeClock clock_{QDateTime::currentDateTimeUtc()};

    static void checkLists(CatalogSectionModel& model) {
        test::checkModel(model.items());
        test::checkModel(model.categories());
        test::checkModel(model.sectionChips());
    }

    // Gives a model at the category level with its categories loaded, over a new recorder with no
    // calls and no flags set. Catalog, clock, timings and content type are set before start(),
    // which begins the loading. The reference holds only until the next open() or cleanup(),
    // because both destroy the model behind it.
    CatalogSectionModel& open(ContentType type) {
        catalog_ = std::make_unique<RecordingCatalog>(*service_);
        model_ = std::make_unique<CatalogSectionModel>();
        checkLists(*model_);
        model_->setCatalog(catalog::borrowedRoles(*catalog_));
        model_->setClock(clock_);
        SectionTimings timings;
        // Short enough to keep the tests quick, yet long enough that a query typed in one
        // statement is still pending when the next statement looks at it.
        timings.searchDebounce = std::chrono::milliseconds(40);
        timings.liveGuideCheck = std::chrono::hours(1); // the test calls the check itself
        model_->setTimings(timings);
        model_->setContentTypeText(catalog::contentTypeText(type));
        model_->start();
        // On failure QTRY_VERIFY runs a plain return, which does not compile in a function that
        // returns a reference, so it sits in a lambda of its own. A failure therefore leaves only
        // the lambda: it is recorded, and open() still returns the model.
        [&] { QTRY_VERIFY(!model_->loadingCategories()); }();
        return *model_;
    }
    // Returns at once if the page is cached. Otherwise it waits for a pageApplied signal, which
    // may belong to another page, and then polls for the page asked for. A failed page never gets
    // into cachedPages, so an error text ends the wait too; tests that expect success must check
    // the result themselves.
    void waitPage(int page) {
        QSignalSpy applied(model_.get(), &CatalogSectionModel::pageApplied);
        if (!model_->cachedPages().contains(page))
            QVERIFY(applied.wait(10000));
        QTRY_VERIFY(model_->cachedPages().contains(page) || !model_->errorText().isEmpty());
    }
    // Works for a cached page as well: the request is ignored and the wait ends at once.
    void loadPage(int page) {
        model_->requestPage(page);
        waitPage(page);
    }
    // Asks the database directly, past the recorder, so the expected total comes from the same
    // data without adding to pageCalls.
    int dbTotal(std::optional<QString> category, const QString& query, ContentType type) {
        return futureResult(service_->database().loadCatalogPage(category, 0, query, type)).total;
    }

  private slots:
    // The sizes fix the numbers used below. 300 movies at 40 a page make pages 0 to 7, the last
    // with 20 items; 30 channels fit on one page; 4 categories plus the all-items entry make 5
    // rows.
    void initTestCase() {
        // The tests compare labels and error texts in Spanish, so the language is set before any
        // model is made.
        appLanguageNotifier().setValue(AppLanguage::es);
        fixture::XtreamFixtureOptions options;
        options.liveStreams = 30;
        options.vodStreams = 300;
        options.series = 12;
        options.categoriesPerType = 4;
        xtream_ = std::make_unique<test::LocalXtream>(options);
        service_ = std::make_unique<catalog::CatalogService>(dir_.path());
        waitForTask(service_->activateProvider(xtream_->config(), QStringLiteral("default")));
        waitForTask(service_->prepareCatalog());
    }
    // Qt Test calls this after each test function and each data row, also after a failure. The
    // model goes first because it works with roles borrowed from the recorder.
    void cleanup() {
        model_.reset();
        catalog_.reset();
    }

    void allItemsPagesOnDemandUpToTheTotal() {
        auto& m = open(ContentType::vod);
        QCOMPARE(m.categories()->rowCount(), 5); // the all-items entry and 4 categories
        QCOMPARE(m.categories()->index(0).data(SectionCategoriesModel::LabelRole).toString(),
                 QStringLiteral("Todas las películas"));
        QCOMPARE(m.categoryBody(), QStringLiteral("grid"));

        m.enterCategoryAt(0);
        QVERIFY(m.insideCategory());
        QCOMPARE(m.categoryTitle(), QStringLiteral("Todas las películas"));
        // The event loop has not run since the category was entered, so the answer to page 0
        // cannot have been applied yet.
        QCOMPARE(m.itemBody(), QStringLiteral("spinner"));
        waitPage(0);
        QCOMPARE(m.totalCount(), 300);
        // The list has a row for each item of the total as soon as the first page is in, although
        // only 40 are loaded. The rest are placeholders until their page comes.
        QCOMPARE(m.items()->rowCount(), 300);
        QCOMPARE(m.itemBody(), QStringLiteral("grid"));
        const auto first = futureResult(
            service_->database().loadCatalogPage(std::nullopt, 0, {}, ContentType::vod));
        QCOMPARE(m.items()->index(0).data(TileRole::NameRole).toString(), first.items[0].name);

        // A cell of the last 8 of a page asks for the next page; a cell beyond
        // the cache shows a placeholder and asks for its own page.
        QVERIFY(m.items()->index(31).data(TileRole::LoadedRole).toBool());
        QCOMPARE(m.items()->index(31).data(TileRole::NameRole).toString(), first.items[31].name);
        // Page 0 holds rows 0 to 39 and its last 8 are 32 to 39. Row 31 is just before them, so
        // reading it has asked for nothing more. Reading row 32 next asks for page 1, which is
        // offset 40.
        QCOMPARE(offsets(catalog_->pageCalls), QList<int>{0});
        QVERIFY(m.items()->index(32).data(TileRole::LoadedRole).toBool());
        waitPage(1);
        // Scrolling near the end asks for the page after the highest cached one.
        m.onScroll(1200);
        // Runs what is queued before the comparison, so a request wrongly set off by the scroll at
        // 1200 would be seen.
        QCoreApplication::processEvents();
        QCOMPARE(offsets(catalog_->pageCalls), (QList<int>{0, 40}));
        // The same call with 1200 asked for nothing, so the limit lies between the two values. The
        // highest cached page is 1, so page 2 is asked for.
        m.onScroll(899);
        waitPage(2);
        // Reading the placeholder is itself the request: 299 / 40 gives page 7, offset 280, and
        // pages 3 to 6 are skipped. With 0, 1, 2 and 7 the cache is just full, so no page has been
        // dropped yet.
        QVERIFY(!m.items()->index(299).data(TileRole::LoadedRole).toBool());
        waitPage(7);
        QVERIFY(m.items()->index(299).data(TileRole::LoadedRole).toBool());
        m.requestPage(8); // 8 x 40 >= 300: beyond the end
        m.requestPage(-1);
        m.requestPage(7); // cached
        m.onScroll(0);    // the page after the highest cached one is beyond the end too
        QCoreApplication::processEvents();
        // Still one request for each of the pages 0, 1, 2 and 7. The four calls above added none,
        // neither for a page out of range nor for a cached one.
        QCOMPARE(offsets(catalog_->pageCalls), (QList<int>{0, 40, 80, 280}));
    }

    void aCategoryShowsItsOwnItemsAndName() {
        auto& m = open(ContentType::vod);
        const auto categories = futureResult(service_->database().loadCategories(ContentType::vod));
        // Row 0 is the all-items entry, so a row is one ahead of the database's list: row 2 is
        // categories[1].
        m.enterCategoryAt(2);
        waitPage(0);
        QCOMPARE(m.categoryTitle(), categories[1].name);
        QCOMPARE(catalog_->pageCalls.last().category, std::optional(categories[1].id));
        QCOMPARE(m.totalCount(), dbTotal(categories[1].id, {}, ContentType::vod));
        // A total below 300 shows that the category really narrowed the result and that the two
        // equal totals are not both the full catalog.
        QVERIFY(m.totalCount() < 300);

        // Back to the category level and into all items: a new result set.
        const int generation = m.generation();
        // False means the request was used up by leaving the category, so the page must stay open.
        // Leaving also empties the items and raises the generation, so an answer still on its way
        // cannot fill the category level.
        QVERIFY(!m.onCloseRequested());
        QVERIFY(!m.insideCategory());
        QCOMPARE(m.items()->rowCount(), 0);
        QVERIFY(m.generation() > generation);
        QVERIFY(m.onCloseRequested()); // at the category level the page may close
    }

    void searchIsDebouncedAndBlankAppliesAtOnce() {
        auto& m = open(ContentType::vod);
        m.enterCategoryAt(0);
        waitPage(0);
        // Drops the request of the first page, so the counts below cover the searches alone.
        catalog_->pageCalls.clear();
        QSignalSpy results(&m, &CatalogSectionModel::resultsChanged);

        m.onSearchChanged(QStringLiteral("Pel"));
        // Replaces the text that is still pending and starts the wait again. The spaces around it
        // are there to show that the query is trimmed before it is applied.
        m.onSearchChanged(QStringLiteral(" Película 1 "));
        QCOMPARE(m.query(), QString()); // not yet: the debounce runs
        QTRY_COMPARE(m.query(), QStringLiteral("Película 1"));
        waitPage(0);
        // One request for two changes: the first text was never sent.
        QCOMPARE(catalog_->pageCalls.size(), 1);
        QCOMPARE(catalog_->pageCalls[0].query, QStringLiteral("Película 1"));
        QCOMPARE(m.totalCount(),
                 dbTotal(std::nullopt, QStringLiteral("Película 1"), ContentType::vod));
        QVERIFY(m.totalCount() > 0 && m.totalCount() < 300);

        // The same text after trimming changes nothing.
        const int generation = m.generation();
        // applyQuery() skips the debounce, so the result can be checked at once. An equal query
        // must keep both the generation and the cached page, or the list would be emptied and
        // loaded again for nothing.
        m.applyQuery(QStringLiteral("Película 1"));
        QCOMPARE(m.generation(), generation);
        QCOMPARE(m.cachedPages(), QList<int>{0});

        // Blank text applies the empty query at once and cancels a pending one.
        m.onSearchChanged(QStringLiteral("zz"));
        m.onSearchChanged(QStringLiteral("   "));
        // Compared without waiting: blank text does not go through the debounce, unlike the texts
        // above.
        QCOMPARE(m.query(), QString());
        QVERIFY(m.generation() > generation);
        waitPage(0);
        QCOMPARE(m.totalCount(), 300);
        // The list was cleared before the first search, so this covers each request since then.
        for (const auto& call : catalog_->pageCalls)
            QVERIFY(call.query != QStringLiteral("zz"));
    }

    // The kept pages are listed in the order they were cached, not sorted. In the first row,
    // loading page 4 finds 0, 1, 2 and 3 cached; page 0 is farthest from it, at a distance of 4,
    // and is dropped.
    void cacheKeepsFourPagesDroppingTheFarthest_data() {
        QTest::addColumn<QList<int>>("loads");
        QTest::addColumn<QList<int>>("kept");
        QTest::newRow("in order") << QList<int>{0, 1, 2, 3, 4} << QList<int>{1, 2, 3, 4};
        // Seen from page 2, the cached pages 0, 1, 3 and 4 are at distances 2, 1, 1 and 2. Pages 0
        // and 4 tie, and page 0 goes because it was cached earlier. The new page joins at the end,
        // hence 1, 3, 4, 2.
        QTest::newRow("tie goes to the first cached")
            << QList<int>{0, 1, 3, 4, 2} << QList<int>{1, 3, 4, 2};
        // Seen from page 7 the distances are 7, 6, 5 and 4, so page 0 goes. The pages kept need
        // not be next to each other.
        QTest::newRow("jump to the end") << QList<int>{0, 1, 2, 3, 7} << QList<int>{1, 2, 3, 7};
    }
    void cacheKeepsFourPagesDroppingTheFarthest() {
        QFETCH(QList<int>, loads);
        QFETCH(QList<int>, kept);
        auto& m = open(ContentType::vod);
        m.enterCategoryAt(0);
        waitPage(0);
        for (int page : loads)
            loadPage(page);
        QCOMPARE(m.cachedPages(), kept);
        // Dropping a page turns its rows back into placeholders but does not shorten the list, so
        // the scroll position stays valid.
        QCOMPARE(m.items()->rowCount(), 300);
    }

    void lateAnswersOfAnOldGenerationAreDropped() {
        auto& m = open(ContentType::vod);
        const auto categories = futureResult(service_->database().loadCategories(ContentType::vod));
        // Set before the category is entered, so that even its first request stops at the gate.
        catalog_->holdPages = true;
        m.enterCategoryAt(0); // all 300 movies, held
        // Waits until the request has reached the recorder. The gate must not open before both
        // calls wait there, because an earlier signal would be missed.
        QTRY_COMPARE(catalog_->pageCalls.size(), 1);
        m.enterCategoryAt(1); // the first category, also held
        QTRY_COMPARE(catalog_->pageCalls.size(), 2);
        // The two calls are already suspended and do not look at the flag again. Clearing it lets
        // any later request through without a second release.
        catalog_->holdPages = false;
        // The spy must exist before the release, since the answer may be applied while release()
        // still runs.
        QSignalSpy applied(&m, &CatalogSectionModel::pageApplied);
        catalog_->gate.release();
        // The answer may already be in when release() returns: wait on the count.
        QTRY_VERIFY_WITH_TIMEOUT(applied.size() >= 1, 10000);
        QCOMPARE(applied.size(), 1); // only the answer of the current generation
        // The dropped answer was for all movies. Had it been applied, the total would be 300 and
        // not that of the first category, which is row 1 on the screen.
        QCOMPARE(m.totalCount(), dbTotal(categories[0].id, {}, ContentType::vod));
        QCOMPARE(m.cachedPages(), QList<int>{0});
        QCOMPARE(m.items()->rowCount(), m.totalCount());
    }

    void aFailedPageWaitsForRetryAndShowsAUserText() {
        auto& m = open(ContentType::vod);
        catalog_->failPages = true;
        m.enterCategoryAt(0);
        waitPage(0);
        QCOMPARE(m.itemBody(), QStringLiteral("retry"));
        // A user text, never the database's own message.
        QCOMPARE(m.errorText(),
                 QStringLiteral("No se pudo completar la operación. Inténtalo de nuevo."));
        // Not asked again by building or scrolling back to it.
        m.requestPage(0);
        // No page has ever come, so no total is known and there are no rows, not even
        // placeholders.
        QCOMPARE(m.items()->rowCount(), 0);
        QCoreApplication::processEvents();
        // The request for page 0 above was ignored because that page is marked as failed. Without
        // the mark, each redraw or scroll would ask a failing catalog again.
        QCOMPARE(catalog_->pageCalls.size(), 1);

        catalog_->failPages = false;
        // Clears the failed mark and the error text at once, before the new answer is in, and asks
        // again.
        m.retryFailedPages();
        QVERIFY(m.errorText().isEmpty());
        waitPage(0);
        // The failed request and the retry, nothing in between.
        QCOMPARE(catalog_->pageCalls.size(), 2);
        QCOMPARE(m.totalCount(), 300);
        QCOMPARE(m.itemBody(), QStringLiteral("grid"));

        // With an error and nothing cached the query can still change, and the
        // new search loads.
        catalog_->failPages = true;
        // The new query drops the cached page of the old one, so its failure leaves nothing to
        // show and the body becomes the retry panel.
        m.onSearchChanged(QStringLiteral("Película 2"));
        QTRY_COMPARE(m.itemBody(), QStringLiteral("retry"));
        catalog_->failPages = false;
        // A new query starts over without retryFailedPages(): the failure belonged to the result
        // set of the query before.
        m.onSearchChanged(QStringLiteral("Película 3"));
        QTRY_COMPARE(m.itemBody(), QStringLiteral("grid"));
        QVERIFY(m.errorText().isEmpty());
        QCOMPARE(catalog_->pageCalls.last().query, QStringLiteral("Película 3"));
    }

    void aCategoryFailureShowsOnlyItsText() {
        service_->database(); // the real catalog stays untouched
        catalog_ = std::make_unique<RecordingCatalog>(*service_);
        // Has to be set before start(), which is why this test builds its model by hand: open()
        // makes its own recorder and starts the loading itself.
        catalog_->failCategories = true;
        model_ = std::make_unique<CatalogSectionModel>();
        checkLists(*model_);
        model_->setCatalog(catalog::borrowedRoles(*catalog_));
        model_->start();
        // A failure ends the loading state as well, or the screen would stay on its spinner.
        QTRY_VERIFY(!model_->loadingCategories());
        QCOMPARE(model_->categoryBody(), QStringLiteral("error"));
        QCOMPARE(model_->errorText(),
                 QStringLiteral("No se pudo completar la operación. Inténtalo de nuevo."));
    }

    void favoritesAreMarkedAndToggled() {
        auto& m = open(ContentType::live);
        m.enterCategoryAt(0);
        waitPage(0);
        // A copy, so the test keeps the item whatever the model does with its cached page.
        const CatalogItem item = *m.itemAt(3);
        QVERIFY(!m.items()->index(3).data(TileRole::IsFavoriteRole).toBool());
        QSignalSpy changed(m.items(), &QAbstractItemModel::dataChanged);
        // The task's result is the new state: true when the item has become a favorite, false when
        // it no longer is one, as in the second toggle below.
        QVERIFY(waitForTask(m.toggleFavorite(item)));
        QVERIFY(m.items()->index(3).data(TileRole::IsFavoriteRole).toBool());
        // Without dataChanged a view would keep drawing the tile without its mark.
        QVERIFY(!changed.isEmpty());

        // A screen opened afterwards reads it from the catalog.
        auto& again = open(ContentType::live);
        // open() has replaced the model, so only the new reference may be used from here on.
        QVERIFY(again.isFavorite(item.id));
        QVERIFY(!waitForTask(again.toggleFavorite(item)));
        QVERIFY(!again.isFavorite(item.id));
        // Reads the ids again, so the empty set is not just this model's own memory. It also
        // leaves no favorite behind in the catalog shared with the other tests.
        waitForTask(again.refreshFavoriteIds());
        QVERIFY(again.favoriteIds().isEmpty());
    }

    void liveChannelsShowWhatPlaysNowAndCheckEvery30s() {
        auto& m = open(ContentType::live);
        // Made before the category is entered, so the first answer cannot be missed.
        QSignalSpy nowApplied(&m, &CatalogSectionModel::nowPlayingApplied);
        m.enterCategoryAt(0);
        waitPage(0);
        QTRY_COMPARE_WITH_TIMEOUT(nowApplied.size(), 1, 10000);
        // One call carries the channels of the whole page; they are not asked for one by one.
        QCOMPARE(catalog_->nowPlayingCalls, 1);
        QVERIFY(m.nowPlayingCount() > 0);
        // Counts the rows with a programme line by adding true as 1. The 30 channels are all on
        // page 0, so the count must match the model's own.
        int withProgramme = 0;
        for (int row = 0; row < 30; ++row)
            withProgramme +=
                !m.items()->index(row).data(TileRole::ProgramLineRole).toString().isEmpty();
        QCOMPARE(withProgramme, m.nowPlayingCount());

        // The check asks again only once a shown programme has ended.
        m.refreshLiveGuide();
        // The injected clock has not moved since the programmes were loaded, so none has ended and
        // the check asks for nothing.
        QCOMPARE(catalog_->nowPlayingCalls, 1);
        // The clock takes milliseconds, so this is a full day, which puts the time past the end of
        // a programme shown.
        clock_.advance(24 * 3600 * 1000);
        m.refreshLiveGuide();
        QCOMPARE(catalog_->nowPlayingCalls, 2);
        QTRY_COMPARE(nowApplied.size(), 2);
    }

    void aSeriesTileRestingHalfASecondReadiesItsEpisodesOnce() {
        auto& m = open(ContentType::series);
        m.enterCategoryAt(0);
        waitPage(0);
        const QString first = m.itemAt(0)->id;
        m.onTileResting(0, true);
        // One millisecond short of the wait. Time moves only on the injected clock and checkDue()
        // is called by hand, so the limit can be tested exactly, without sleeping.
        clock_.advance(FocusDwell::kDwellMs - 1);
        m.focusDwell().checkDue();
        QVERIFY(catalog_->ensured.isEmpty());
        // The wait is now exactly kDwellMs long, and that already counts as due.
        clock_.advance(1);
        m.focusDwell().checkDue();
        QCOMPARE(catalog_->ensured, QStringList{first});
        // Once per stay: resting on goes on without a second fetch.
        clock_.advance(FocusDwell::kDwellMs);
        m.focusDwell().checkDue();
        QCOMPARE(catalog_->ensured.size(), 1);

        // Moving away within the wait cancels it; coming back starts a new one.
        m.onTileResting(0, false);
        m.onTileResting(1, true);
        clock_.advance(FocusDwell::kDwellMs - 100);
        m.onTileResting(1, false);
        m.onTileResting(1, true);
        // The first stay on tile 1 does not count: since coming back only kDwellMs - 100 have
        // passed, so nothing is due until the 100 more further down.
        clock_.advance(FocusDwell::kDwellMs - 100);
        m.focusDwell().checkDue();
        QCOMPARE(catalog_->ensured.size(), 1);
        clock_.advance(100);
        m.focusDwell().checkDue();
        QCOMPARE(catalog_->ensured, (QStringList{first, m.itemAt(1)->id}));
    }

    void onlySeriesTilesWait() {
        auto& m = open(ContentType::vod);
        m.enterCategoryAt(0);
        waitPage(0);
        m.onTileResting(0, true);
        // The waits are kept under the row number as text. Row 0 exists here, but a movie has no
        // episodes to get ready.
        QVERIFY(!m.focusDwell().waiting(QStringLiteral("0")));
        // The rows run from 0 to 299, so 300 is the first one past the end and must be ignored
        // rather than looked up.
        m.onTileResting(300, true); // no such tile
        QVERIFY(!m.focusDwell().waiting(QStringLiteral("300")));
    }

    // Two answers leave the focus where it is. None means the screen has no route of its own and
    // leaves the key to the field or to the move by direction; Stay means the key is used up and
    // nothing moves. Enum values travel as int in the table.
    void searchFieldKeyRoutes_data() {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("firstTileOnScreen");
        QTest::addColumn<bool>("cursorAtEnd");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("editingAfter");
        // keyTarget() only answers that editing should start and does not start it, so the editing
        // state is still false afterwards.
        QTest::newRow("select starts editing")
            << false << int(SectionFocus::Select) << false << true << true
            << int(SectionFocus::StartSearchEditing) << false;
        QTest::newRow("held select does not") << false << int(SectionFocus::Select) << true << true
                                              << true << int(SectionFocus::None) << false;
        QTest::newRow("select while editing is the field's")
            << true << int(SectionFocus::Select) << false << true << true << int(SectionFocus::None)
            << true;
        // Here the answer does change the state: leaving the field for the tiles ends editing.
        QTest::newRow("down to the first tile") << true << int(SectionFocus::Down) << false << true
                                                << true << int(SectionFocus::ItemGrid) << false;
        QTest::newRow("down with the first tile away")
            << false << int(SectionFocus::Down) << false << false << true << int(SectionFocus::None)
            << false;
        QTest::newRow("up to Volver") << false << int(SectionFocus::Up) << false << true << true
                                      << int(SectionFocus::BackArrow) << false;
        QTest::newRow("right to Inicio") << false << int(SectionFocus::Right) << false << true
                                         << true << int(SectionFocus::HomeArrow) << false;
        // The cursor still has text to its right, so the key belongs to the field. Only at the end
        // of the text, in the next row, would it otherwise carry the focus out of the field.
        QTest::newRow("right moves the cursor while editing")
            << true << int(SectionFocus::Right) << false << true << false << int(SectionFocus::None)
            << true;
        QTest::newRow("right stops at the text's end")
            << true << int(SectionFocus::Right) << false << true << true << int(SectionFocus::Stay)
            << true;
        QTest::newRow("left is the field's") << false << int(SectionFocus::Left) << false << true
                                             << true << int(SectionFocus::None) << false;
    }
    // On the search field of a category whose first page has come.
    void searchFieldKeyRoutes() {
        QFETCH(bool, editing);
        QFETCH(int, key);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, firstTileOnScreen);
        QFETCH(bool, cursorAtEnd);
        QFETCH(int, target);
        QFETCH(bool, editingAfter);
        auto& m = open(ContentType::vod);
        m.enterCategoryAt(0);
        waitPage(0);
        m.setSearchEditing(editing);
        const QVariantMap press{{"on", SectionFocus::SearchField},
                                {"key", key},
                                {"autoRepeat", autoRepeat},
                                {"onScreen", firstTileOnScreen},
                                {"cursorAtEnd", cursorAtEnd}};
        QCOMPARE(int(m.keyTarget(press)), target);
        QCOMPARE(m.searchEditing(), editingAfter);
        // At the text's start, left stops there only while editing.
        const QVariantMap left{{"on", SectionFocus::SearchField},
                               {"key", SectionFocus::Left},
                               {"cursorAtStart", true}};
        // Reads the editing state again because the first press may have ended it. After "down to
        // the first tile" it is false, so None is expected; after "select while editing is the
        // field's" it is still true, so Stay is.
        QCOMPARE(m.keyTarget(left), m.searchEditing() ? SectionFocus::Stay : SectionFocus::None);
    }

    void keyRoutesFollowTheLevel() {
        auto& m = open(ContentType::vod);
        // The extra facts are taken by value, so each call can add its control and key to a map of
        // its own.
        const auto on = [&m](SectionFocus::Target control, SectionFocus::Key key,
                             QVariantMap more = {}) {
            more.insert(QStringLiteral("on"), control);
            more.insert(QStringLiteral("key"), key);
            return m.keyTarget(more);
        };
        // Category level.
        QCOMPARE(on(SectionFocus::BackArrow, SectionFocus::Down), SectionFocus::None);
        QCOMPARE(on(SectionFocus::Chip, SectionFocus::Down, {{"onScreen", true}}),
                 SectionFocus::AllItems);
        QCOMPARE(on(SectionFocus::Chip, SectionFocus::Down, {{"onScreen", false}}),
                 SectionFocus::None);
        // A chip whose type is not the one shown must not lead into the entries of another type.
        QCOMPARE(
            on(SectionFocus::Chip, SectionFocus::Down, {{"onScreen", true}, {"shownType", false}}),
            SectionFocus::None);
        // Only the entry at index 0 has a fixed way up to the chips. Others get None, as index 1
        // does below.
        QCOMPARE(on(SectionFocus::CategoryGrid, SectionFocus::Up, {{"index", 0}}),
                 SectionFocus::Chip);
        QCOMPARE(on(SectionFocus::CategoryGrid, SectionFocus::Up, {{"index", 1}}),
                 SectionFocus::None);
        // The chip of the type already shown has nothing to open, so its route is empty.
        QCOMPARE(m.chipRoute(QStringLiteral("vod"), true), QString());
        QCOMPARE(m.chipRoute(QStringLiteral("live"), true), QStringLiteral("replace"));
        QCOMPARE(m.chipRoute(QStringLiteral("live"), false), QStringLiteral("here"));
        QVERIFY(!m.onBackKey(false)); // the page closes

        // Item level.
        m.enterCategoryAt(0);
        // The first page may still be loading here. The search field is shown meanwhile, so it can
        // take the focus.
        QCOMPARE(on(SectionFocus::BackArrow, SectionFocus::Down), SectionFocus::SearchField);
        QCOMPARE(on(SectionFocus::HomeArrow, SectionFocus::Down), SectionFocus::SearchField);
        QCOMPARE(on(SectionFocus::ItemGrid, SectionFocus::Up, {{"index", 0}}),
                 SectionFocus::SearchField);
        QCOMPARE(on(SectionFocus::ItemGrid, SectionFocus::Up, {{"index", 1}}), SectionFocus::None);
        // The chips and the category grid are hidden here: no route leads to them.
        QCOMPARE(on(SectionFocus::CategoryGrid, SectionFocus::Up, {{"index", 0}}),
                 SectionFocus::None);
        QCOMPARE(on(SectionFocus::Chip, SectionFocus::Down, {{"onScreen", true}}),
                 SectionFocus::None);
        // The retry panel alone hides the search field: Down from the top bar
        // is left to the move by direction.
        catalog_->failPages = true;
        m.onSearchChanged(QStringLiteral("Película 2"));
        // Covers both the debounce and the failed load. Until the failure is in, the search field
        // would still be a valid target.
        QTRY_COMPARE(m.itemBody(), QStringLiteral("retry"));
        QCOMPARE(on(SectionFocus::BackArrow, SectionFocus::Down), SectionFocus::None);
        QCOMPARE(on(SectionFocus::HomeArrow, SectionFocus::Down), SectionFocus::None);
        catalog_->failPages = false;
        m.retryFailedPages();
        QTRY_COMPARE(m.itemBody(), QStringLiteral("grid"));
        QCOMPARE(on(SectionFocus::BackArrow, SectionFocus::Down), SectionFocus::SearchField);
        // True only when the call really starts editing; the second call finds it already on and
        // returns false.
        QVERIFY(m.beginSearchEditing());
        QVERIFY(!m.beginSearchEditing());
        QVERIFY(!m.onBackKey(true)); // a held back key does not repeat
        QVERIFY(m.insideCategory());
        // A single new press leaves the category although the search field was being edited. The
        // result tells whether the key was used, so false is what lets the page close.
        QVERIFY(m.onBackKey(false));
        QVERIFY(!m.insideCategory());
    }

    // Which control takes the focus once the screen has changed, from the
    // facts alone. Columns: level ("items" or "categories"), the body shown
    // there, the rows there, the change, where the focus is, whether a chip
    // holds it, and the answer.
    void focusAfterAChange_data() {
        QTest::addColumn<bool>("inside");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("change");
        QTest::addColumn<int>("holder");
        QTest::addColumn<bool>("chipFocused");
        QTest::addColumn<int>("target");
        // Short names for the change and for the holder of the focus. Parked is the state after
        // the answer ParkedBackArrow, a waiting place until there is something to show; Lost means
        // that no shown control has the focus.
        const int settle = SectionFocus::Settle;
        const int level = SectionFocus::LevelChanged;
        const int lost = SectionFocus::Lost;
        const int parked = SectionFocus::Parked;
        const int shown = SectionFocus::OnShownControl;
        const int elsewhere = SectionFocus::Elsewhere;
        QTest::newRow("rows arrive while parked: the first tile")
            << true << "grid" << 40 << settle << parked << false << int(SectionFocus::ItemGrid);
        QTest::newRow("rows arrive after a move to the search field: it stays")
            << true << "grid" << 40 << settle << shown << false << int(SectionFocus::None);
        QTest::newRow("rows arrive under a dialog: nothing moves")
            << true << "grid" << 40 << settle << elsewhere << false << int(SectionFocus::None);
        QTest::newRow("a category entered: parked while the first page loads")
            << true << "spinner" << 0 << level << lost << false
            << int(SectionFocus::ParkedBackArrow);
        QTest::newRow("still loading: parked again") << true << "spinner" << 0 << settle << parked
                                                     << false << int(SectionFocus::ParkedBackArrow);
        // The body alone does not decide: with no rows there is no tile to take the focus, so it
        // stays parked until rows arrive.
        QTest::newRow("a grid without rows yet: parked")
            << true << "grid" << 0 << settle << lost << false << int(SectionFocus::ParkedBackArrow);
        QTest::newRow("an empty category: the back arrow")
            << true << "empty" << 0 << settle << parked << false << int(SectionFocus::BackArrow);
        QTest::newRow("a failed first page: Reintentar")
            << true << "retry" << 0 << settle << parked << false << int(SectionFocus::Retry);
        QTest::newRow("the search field hidden behind the retry panel: Reintentar")
            << true << "retry" << 0 << settle << lost << false << int(SectionFocus::Retry);
        QTest::newRow("back at the categories: the entry last entered")
            << false << "grid" << 5 << level << lost << false << int(SectionFocus::CategoryGrid);
        // A change of level moves the focus even from a control that is still shown. The next row
        // is the exception: a focused chip keeps it.
        QTest::newRow("back at the categories by the back arrow: the entry too")
            << false << "grid" << 5 << level << shown << false << int(SectionFocus::CategoryGrid);
        QTest::newRow("back at the categories on a chip: it stays")
            << false << "grid" << 5 << level << shown << true << int(SectionFocus::None);
        QTest::newRow("categories still loading: nothing yet")
            << false << "spinner" << 1 << level << lost << false << int(SectionFocus::None);
        QTest::newRow("categories lost the focus: the entry")
            << false << "grid" << 5 << settle << lost << false << int(SectionFocus::CategoryGrid);
        QTest::newRow("categories failed: the chip")
            << false << "error" << 1 << settle << lost << false << int(SectionFocus::Chip);
        QTest::newRow("categories shown, focus on the chips: it stays")
            << false << "grid" << 5 << settle << shown << true << int(SectionFocus::None);
        // A change of type brings the focus to the chip at once, without waiting for the
        // categories, which are still loading here.
        QTest::newRow("another type: its chip")
            << false << "spinner" << 1 << int(SectionFocus::TypeChanged) << shown << false
            << int(SectionFocus::Chip);
    }
    void focusAfterAChange() {
        QFETCH(bool, inside);
        QFETCH(QString, body);
        QFETCH(int, rows);
        QFETCH(int, change);
        QFETCH(int, holder);
        QFETCH(bool, chipFocused);
        QFETCH(int, target);
        // Filled by hand, with no model or catalog behind it: the answer depends only on these
        // facts and the arguments.
        SectionFocusFacts facts;
        facts.insideCategory = inside;
        // Follows from the row: only a spinner at the category level means that the categories are
        // still loading.
        facts.loadingCategories = !inside && body == u"spinner";
        if (inside) {
            facts.itemBody = body;
            facts.itemCount = rows;
            // Inside a category the level behind it stays loaded with its 5 entries, so a rule
            // that looked at the wrong level would find a plausible grid and give a wrong answer.
            facts.categoryBody = QStringLiteral("grid");
            facts.categoryCount = 5;
        } else {
            facts.categoryBody = body;
            facts.categoryCount = rows;
        }
        QCOMPARE(int(sectionFocusTarget(facts, SectionFocus::Change(change),
                                        SectionFocus::Holder(holder), chipFocused)),
                 target);
    }

    // A target that is not shown is never the answer to a key, whatever the
    // route would be.
    void keysNeverLeadToHiddenControls_data() {
        QTest::addColumn<bool>("inside");
        QTest::addColumn<QString>("itemBody");
        QTest::addColumn<QString>("categoryBody");
        QTest::addColumn<int>("on");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("target");
        QTest::newRow("down from Volver to the search field")
            << true << "grid"
            << "grid" << int(SectionFocus::BackArrow) << int(SectionFocus::Down)
            << int(SectionFocus::SearchField);
        QTest::newRow("down from Volver while the first page loads")
            << true << "spinner"
            << "grid" << int(SectionFocus::BackArrow) << int(SectionFocus::Down)
            << int(SectionFocus::SearchField);
        QTest::newRow("down from Volver over the retry panel alone")
            << true << "retry"
            << "grid" << int(SectionFocus::BackArrow) << int(SectionFocus::Down)
            << int(SectionFocus::None);
        QTest::newRow("down from the search field to an empty category")
            << true << "empty"
            << "grid" << int(SectionFocus::SearchField) << int(SectionFocus::Down)
            << int(SectionFocus::None);
        // The facts still say 5 entries here, so it is the body "error" that must rule out the
        // all-items entry, not the count.
        QTest::newRow("down from the chip over categories that failed")
            << false << ""
            << "error" << int(SectionFocus::Chip) << int(SectionFocus::Down)
            << int(SectionFocus::None);
        QTest::newRow("down from the chip to the all-items entry")
            << false << ""
            << "grid" << int(SectionFocus::Chip) << int(SectionFocus::Down)
            << int(SectionFocus::AllItems);
        QTest::newRow("up from the first tile to the search field")
            << true << "grid"
            << "grid" << int(SectionFocus::ItemGrid) << int(SectionFocus::Up)
            << int(SectionFocus::SearchField);
        QTest::newRow("right from the search field to Inicio")
            << true << "grid"
            << "grid" << int(SectionFocus::SearchField) << int(SectionFocus::Right)
            << int(SectionFocus::HomeArrow);
    }
    void keysNeverLeadToHiddenControls() {
        QFETCH(bool, inside);
        QFETCH(QString, itemBody);
        QFETCH(QString, categoryBody);
        QFETCH(int, on);
        QFETCH(int, key);
        QFETCH(int, target);
        SectionFocusFacts facts;
        facts.insideCategory = inside;
        facts.loadingCategories = false;
        facts.itemBody = itemBody;
        // Only a grid has tiles; spinner, empty and retry go with a count of 0.
        facts.itemCount = itemBody == u"grid" ? 40 : 0;
        facts.categoryBody = categoryBody;
        facts.categoryCount = 5;
        SectionKeyPress press;
        press.on = SectionFocus::Target(on);
        press.key = SectionFocus::Key(key);
        press.onScreen = true; // the first tile, the all-items entry: wherever they are shown
        const SectionFocus::Target answer = sectionKeyTarget(facts, press);
        QCOMPARE(int(answer), target);
        // Checked for the answer None as well, so sectionTargetShown() has to accept None as
        // always possible.
        QVERIFY(sectionTargetShown(facts, answer));
    }

    // A layoutWidth of -1 means that no separate width is given and the cells share the page's
    // own. Values are taken on both sides of a limit: channels have 1 column at 899 and 2 at 900.
    // Posters and channels are capped at 1440, categories at 1200.
    void gridGeometryFollowsTheWidth_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<qreal>("cappedWidth");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("layoutWidth");
        QTest::newRow("posters 1920") << int(GridKind::posters) << 1920.0 << 1440.0 << 7 << -1.0;
        QTest::newRow("posters 1000") << int(GridKind::posters) << 1000.0 << 1000.0 << 5 << -1.0;
        QTest::newRow("posters 600") << int(GridKind::posters) << 600.0 << 600.0 << 3 << -1.0;
        QTest::newRow("posters 599") << int(GridKind::posters) << 599.0 << 599.0 << 3 << -1.0;
        QTest::newRow("posters 1280") << int(GridKind::posters) << 1280.0 << 1280.0 << 6 << -1.0;
        QTest::newRow("channels 899") << int(GridKind::channels) << 899.0 << 899.0 << 1 << -1.0;
        QTest::newRow("channels 900") << int(GridKind::channels) << 900.0 << 900.0 << 2 << -1.0;
        QTest::newRow("channels 2000") << int(GridKind::channels) << 2000.0 << 1440.0 << 2 << -1.0;
        QTest::newRow("categories 650") << int(GridKind::categories) << 650.0 << 650.0 << 1 << -1.0;
        QTest::newRow("categories 700") << int(GridKind::categories) << 700.0 << 700.0 << 2 << -1.0;
        QTest::newRow("categories 1500")
            << int(GridKind::categories) << 1500.0 << 1200.0 << 2 << -1.0;
        // The columns follow the page's width; the cells share the width
        // inside its margins.
        QTest::newRow("posters 1000 in margins")
            << int(GridKind::posters) << 1000.0 << 952.0 << 5 << 952.0;
        QTest::newRow("posters 948 in margins")
            << int(GridKind::posters) << 948.0 << 900.0 << 4 << 900.0;
        // The case that tells the two widths apart: the page is 900 wide and gets 2 columns,
        // although the 852 inside the margins would give only 1.
        QTest::newRow("channels 900 in margins")
            << int(GridKind::channels) << 900.0 << 852.0 << 2 << 852.0;
        QTest::newRow("channels 899 in margins")
            << int(GridKind::channels) << 899.0 << 851.0 << 1 << 851.0;
        QTest::newRow("categories 700 in margins")
            << int(GridKind::categories) << 700.0 << 652.0 << 2 << 652.0;
        // The width inside the margins, 1952, is still over the cap, so the cells share 1440 while
        // the column count is that of a wide page.
        QTest::newRow("posters 2000 capped first")
            << int(GridKind::posters) << 2000.0 << 1440.0 << 7 << 1952.0;
    }
    void gridGeometryFollowsTheWidth() {
        QFETCH(int, kind);
        QFETCH(qreal, width);
        QFETCH(qreal, cappedWidth);
        QFETCH(int, columns);
        QFETCH(qreal, layoutWidth);
        const GridGeometry g = gridGeometry(GridKind(kind), width, layoutWidth);
        QCOMPARE(g.width, cappedWidth);
        // Columns times cell width plus the gaps, one fewer than the columns, must give the width
        // back. With 1 column there is no gap, so a channel cell at 899 is 899 wide. The small
        // tolerance allows for rounding.
        QCOMPARE(g.columns, columns);
        // The cells and the gaps between them fill the capped width.
        QVERIFY(qAbs(g.columns * g.cellWidth + (g.columns - 1) * g.columnSpacing - g.width) < 0.01);
        // Posters keep their shape, so their height grows with the cell width. The other two kinds
        // have a fixed height whatever the width.
        if (GridKind(kind) == GridKind::posters)
            QVERIFY(qAbs(g.cellWidth / g.cellHeight - 0.68) < 1e-9);
        else
            QCOMPARE(g.cellHeight, GridKind(kind) == GridKind::channels ? 88.0 : 72.0);
    }
};

// Supplies main() with the application object that the timers, the signals and the local server
// need. The .moc include must stay below the class, because it holds the generated code for a
// Q_OBJECT class defined in a source file.
QTEST_MAIN(CatalogSectionModelTest)
#include "tst_catalog_section_model.moc"

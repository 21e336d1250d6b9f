// The section grid's page cache on its own: which requests go ahead in which
// generation, which page goes when a fifth is stored, the item of a grid
// index, and what plays now kept only for the channels still cached.
#include "screens/section_page_cache.h"

#include <QTest>

using namespace vindrel;
using namespace vindrel::screens;
using catalog::CatalogItem;
using catalog::CatalogPage;
using catalog::EpgProgram;

namespace {

// The plain numbers in the tests below (totals 80, 81 and 50, ids such as c41) count on 40 items
// per page. If the page size changes, they have to change with it.
constexpr int kSize = SectionPageCache::kPageSize;

// Page n of a result set of total items: ids "c<index>".
CatalogPage page(int n, int total = 1000) {
    CatalogPage p;
    p.total = total;
    // The upper bound is cut at total, so the last page can be short: page(1, 50) runs from 40 to
    // min(50, 80) and gives ten items. A page past the end has no items but still carries its
    // total.
    for (int i = n * kSize; i < std::min(total, (n + 1) * kSize); ++i) {
        CatalogItem item;
        item.id = QStringLiteral("c%1").arg(i);
        item.name = QStringLiteral("Canal %1").arg(i);
        item.content_type = catalog::ContentType::live;
        p.items << item;
    }
    return p;
}

// Builds the item from its index without touching a cache, so it can also stand for a channel that
// is not cached. 41 gives page 1, slot 1. The index must be from 0 to 999, as page() defaults to
// 1000 items.
CatalogItem channel(int index) {
    return page(index / kSize).items.at(index % kSize);
}

EpgProgram programme(const QString& title, std::optional<QDateTime> end) {
    EpgProgram p;
    p.title = title;
    p.end = end;
    return p;
}

} // namespace

// Every test makes its own cache, so no state passes from one to another. A slot ending in _data
// supplies the rows for the slot of the same name.
class SectionPageCacheTest : public QObject {
    Q_OBJECT
  private slots:
    // The state before the request is made of steps: "cached" (page 2
    // stored), "inFlight" / "failed" (page 2 requested / failed in
    // generation 1), "oldInFlight" / "oldFailed" (the same in generation 0).
    void requestsGoAheadOnlyWhenNeeded_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("goesAhead");
        // A total of 0 means the size is not known yet, so it sets no upper limit on the page
        // number.
        QTest::newRow("first page, total unknown") << QStringList{} << 0 << 0 << true;
        QTest::newRow("far page, total unknown") << QStringList{} << 9 << 0 << true;
        QTest::newRow("below 0") << QStringList{} << -1 << 0 << false;
        // With 40 items a page, pages 0 and 1 hold 80. The 81st item has index 80 and is the first
        // of page 2, so a total of 81 needs that page and a total of 80 does not.
        QTest::newRow("last page") << QStringList{} << 2 << 81 << true;
        QTest::newRow("beyond the last page") << QStringList{} << 2 << 80 << false;
        QTest::newRow("cached") << QStringList{"cached"} << 2 << 0 << false;
        QTest::newRow("in flight") << QStringList{"inFlight"} << 2 << 0 << false;
        QTest::newRow("failed in this generation") << QStringList{"failed"} << 2 << 0 << false;
        // Marks belong to a generation: a request or failure noted in generation 0 does not block
        // the same page in generation 1.
        QTest::newRow("in flight in an old generation")
            << QStringList{"oldInFlight"} << 2 << 0 << true;
        QTest::newRow("failed in an old generation") << QStringList{"oldFailed"} << 2 << 0 << true;
        QTest::newRow("failed, then the failures cleared")
            << QStringList{"failed", "clearFailed"} << 2 << 0 << true;
        QTest::newRow("in flight, then ended") << QStringList{"inFlight", "end"} << 2 << 0 << true;
        // clear() leaves the failure marks in place, so the page stays blocked within its
        // generation until clearFailed() is called.
        QTest::newRow("failed survives a new result set")
            << QStringList{"failed", "clear"} << 2 << 0 << false;
    }
    void requestsGoAheadOnlyWhenNeeded() {
        QFETCH(QStringList, before);
        QFETCH(int, page);
        QFETCH(int, total);
        QFETCH(bool, goesAhead);
        SectionPageCache cache;
        for (const QString& step : before) {
            // The leading :: is needed because the fetched variable "page" hides the helper
            // function of that name.
            if (step == u"cached")
                cache.store(2, ::page(2));
            else if (step == u"inFlight")
                QVERIFY(cache.beginRequest(2, 1, 0));
            else if (step == u"oldInFlight")
                QVERIFY(cache.beginRequest(2, 0, 0));
            else if (step == u"failed")
                cache.markFailed(2, 1);
            else if (step == u"oldFailed")
                cache.markFailed(2, 0);
            else if (step == u"clearFailed")
                cache.clearFailed();
            else if (step == u"end")
                cache.endRequest(2, 1);
            else if (step == u"clear")
                cache.clear();
        }
        QCOMPARE(cache.beginRequest(page, 1, total), goesAhead);
        // A request that goes ahead is itself in flight afterwards. A refused one leaves the page
        // in flight only if an earlier request of generation 1 was already running; for a cached
        // or failed page nothing is.
        QCOMPARE(cache.inFlight(page, 1), goesAhead || before.contains(QStringLiteral("inFlight")));
    }

    void anEndedRequestOfAnOldGenerationLeavesTheNewOne() {
        SectionPageCache cache;
        QVERIFY(cache.beginRequest(0, 1, 0));
        cache.endRequest(0, 0); // an answer of generation 0 comes in late
        // Ending a request must match both page and generation. By page alone, the late answer
        // would remove the mark of the newer request, and the page could be asked for twice.
        QVERIFY(cache.inFlight(0, 1));
        QVERIFY(cache.anyInFlight());
        cache.endRequest(0, 1);
        QVERIFY(!cache.anyInFlight());
    }

    void aFifthPageDropsTheFarthest_data() {
        QTest::addColumn<QList<int>>("loads");
        QTest::addColumn<QList<int>>("kept");
        QTest::addColumn<QList<int>>("dropped");
        QTest::newRow("four fit") << QList<int>{0, 1, 2, 3} << QList<int>{0, 1, 2, 3}
                                  << QList<int>{};
        // The distance is measured from the page just stored: from page 4, page 0 is 4 away and
        // page 3 only 1.
        QTest::newRow("in order") << QList<int>{0, 1, 2, 3, 4} << QList<int>{1, 2, 3, 4}
                                  << QList<int>{0};
        // Pages 0 and 4 are both 2 away from page 2; page 0 was stored earlier, so it goes.
        QTest::newRow("a tie goes to the first cached")
            << QList<int>{0, 1, 3, 4, 2} << QList<int>{1, 3, 4, 2} << QList<int>{0};
        // The oldest page is not the one to go: from page 0, page 8 is farthest although it was
        // stored last before it.
        QTest::newRow("back to the start")
            << QList<int>{5, 6, 7, 8, 0} << QList<int>{5, 6, 7, 0} << QList<int>{8};
        QTest::newRow("jump to the end")
            << QList<int>{0, 1, 2, 3, 7} << QList<int>{1, 2, 3, 7} << QList<int>{0};
        // The second store of page 0 neither counts as another page nor moves it behind page 1, so
        // four pages remain and nothing is dropped.
        QTest::newRow("a page stored again keeps its place")
            << QList<int>{0, 1, 0, 2, 3} << QList<int>{0, 1, 2, 3} << QList<int>{};
    }
    void aFifthPageDropsTheFarthest() {
        QFETCH(QList<int>, loads);
        QFETCH(QList<int>, kept);
        QFETCH(QList<int>, dropped);
        SectionPageCache cache;
        QList<int> gone;
        for (int n : loads)
            gone += cache.store(n, page(n));
        // pages() lists pages in the order they were first stored, not by number, so the order in
        // "kept" matters, as in 1, 3, 4, 2.
        QCOMPARE(cache.pages(), kept);
        QCOMPARE(gone, dropped);
        for (int n : dropped)
            QCOMPARE(cache.item(n * kSize), nullptr);
        QCOMPARE(cache.highestPage(), *std::max_element(kept.cbegin(), kept.cend()));
    }

    void aGridIndexReadsItsPageAndSlot() {
        SectionPageCache cache;
        QCOMPARE(cache.highestPage(), -1);
        cache.store(1, page(1, 50)); // page 1 of 50 holds items 40 to 49
        // Index 45 is page 1, slot 5: 45 / 40 and 45 % 40.
        QCOMPARE(cache.item(45)->id, QStringLiteral("c45"));
        QCOMPARE(cache.item(40)->id, QStringLiteral("c40"));
        QCOMPARE(cache.item(39), nullptr); // page 0 not cached
        QCOMPARE(cache.item(50), nullptr); // beyond the page's items
        QCOMPARE(cache.item(-1), nullptr);
        QCOMPARE(cache.items().size(), 10);
    }

    void whatPlaysNowStaysOnlyForCachedChannels() {
        SectionPageCache cache;
        // Pages 0 to 3 cover c0 to c159, which leaves c500 outside the cache.
        for (int n = 0; n < 4; ++n)
            cache.store(n, page(n));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QMap<QString, EpgProgram> answer{
            {QStringLiteral("c1"), programme(QStringLiteral("Noticias"), now.addSecs(600))},
            {QStringLiteral("c41"), programme(QStringLiteral("Cine"), std::nullopt)},
            {QStringLiteral("c500"), programme(QStringLiteral("Fuera"), now.addSecs(60))}};
        // The first argument lists the channels asked about, the second the programmes found by
        // id. The result holds only the ids whose programme changed, so c2, which had none before
        // and gets none now, is not in it.
        QSet<QString> touched =
            cache.applyNowPlaying({channel(1), channel(2), channel(41), channel(500)}, answer);
        QCOMPARE(touched, (QSet<QString>{QStringLiteral("c1"), QStringLiteral("c41")}));
        QCOMPARE(cache.nowPlayingCount(), 2); // c500 is not cached, c2 has no programme
        QCOMPARE(cache.nowPlaying(QStringLiteral("c1"))->title, QStringLiteral("Noticias"));
        QCOMPARE(cache.rowsOf(touched).size(), 2);

        // The same answer again changes nothing; one without c1 removes its programme.
        QVERIFY(cache.applyNowPlaying({channel(1), channel(41)}, answer).isEmpty());
        // Only channels in the first argument are updated: the empty answer removes the programme
        // of c1 but leaves that of c41, which was not asked about.
        touched = cache.applyNowPlaying({channel(1)}, {});
        QCOMPARE(touched, QSet<QString>{QStringLiteral("c1")});
        QCOMPARE(cache.nowPlaying(QStringLiteral("c1")), nullptr);

        // Page 1 dropped for page 4: c41 loses its programme with it.
        QCOMPARE(cache.store(4, page(4)), QList<int>{0});
        // Storing page 4 dropped page 0, which was 4 away. Page 1, where c41 lives, is still
        // cached, so its programme stays.
        QVERIFY(cache.nowPlaying(QStringLiteral("c41")));
        cache.store(8, page(8)); // drops page 1, the farthest from 8
        QCOMPARE(cache.nowPlaying(QStringLiteral("c41")), nullptr);
        QCOMPARE(cache.nowPlayingCount(), 0);
    }

    void aProgrammeEndsAtItsEndTime_data() {
        QTest::addColumn<int>("endInSeconds"); // -1000: no end
        QTest::addColumn<bool>("ended");
        QTest::newRow("ended a minute ago") << -60 << true;
        // The end time itself already counts as ended. The row can test this exactly because the
        // programme and the check use the same "now".
        QTest::newRow("ends now") << 0 << true;
        QTest::newRow("ends in a minute") << 60 << false;
        QTest::newRow("without an end") << -1000 << false;
    }
    void aProgrammeEndsAtItsEndTime() {
        QFETCH(int, endInSeconds);
        QFETCH(bool, ended);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        SectionPageCache cache;
        QVERIFY(!cache.anyProgrammeEnded(now));
        // Page 0 must be stored first, since a programme is kept only for a cached channel and c3
        // is on that page.
        cache.store(0, page(0));
        const std::optional<QDateTime> end =
            endInSeconds == -1000 ? std::nullopt : std::optional(now.addSecs(endInSeconds));
        cache.applyNowPlaying({channel(3)},
                              {{QStringLiteral("c3"), programme(QStringLiteral("Cine"), end)}});
        QCOMPARE(cache.anyProgrammeEnded(now), ended);
        // Clearing removes the programmes along with the pages, so even the rows that had an ended
        // programme now report none.
        cache.clear();
        QVERIFY(!cache.anyProgrammeEnded(now));
    }
};

// The moc file is included after the class because Q_OBJECT is used in a .cpp file, where the
// generated code needs the full class definition.
QTEST_MAIN(SectionPageCacheTest)
#include "tst_section_page_cache.moc"

/*
 * Checks when CatalogService asks the provider for guides and series episodes, and what it returns
 * when it does not ask or the request fails. Each test that needs a provider starts an
 * XtreamServer, activates it on a CatalogService over a temporary directory, and then counts the
 * requests that reached the server by their action. A FakeClock that starts at the real time and
 * moves only when told stands between the service and the passing of hours, while the server
 * builds its listings from the system clock. The service must have an active provider before any
 * load is called. The last test needs neither server nor service, since it checks guideDays on a
 * bare item.
 */
#include "catalog/service/catalog_service.h"
#include "common/errors.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "support/fake_clock.h"
#include "support/fixture_server.h"
#include "support/temp_dir.h"

#include <QCoroFuture>
#include <QTest>
#include <atomic>

using namespace vindrel;
using namespace vindrel::catalog;
using vindrel::test::FixtureReply;
using vindrel::test::FixtureServer;
using vindrel::test::RecordedRequest;

namespace {

const QString kProfile = QStringLiteral("default");

CatalogItem channel(const QString& id) {
    CatalogItem item;
    item.id = id;
    item.name = QStringLiteral("Canal ") + id;
    item.content_type = ContentType::live;
    return item;
}

CatalogItem seriesItem(const QString& id) {
    CatalogItem item;
    item.id = id;
    item.name = QStringLiteral("Serie ") + id;
    item.content_type = ContentType::series;
    return item;
}

// Listings of half-hour programmes around now, as an Xtream server sends them.
QByteArray listings(qint64 nowSeconds, int count) {
    // The first slot begins two whole slots before the half-hour that holds nowSeconds, so the
    // programme on now has index 2. With nowSeconds 10000 the remainder is 1000 and first is 5400;
    // the slots begin at 5400, 7200 and 9000, and the third runs to 10800. A count of 3 is thus
    // the smallest that still covers now.
    QByteArray out = "{\"epg_listings\":[";
    const qint64 first = nowSeconds - nowSeconds % 1800 - 3600;
    for (int k = 0; k < count; ++k) {
        const qint64 start = first + k * 1800;
        out +=
            (k ? "," : "") + QStringLiteral("{\"title\":\"Programa %1\",\"start_timestamp\":\"%2\","
                                            "\"stop_timestamp\":\"%3\",\"has_archive\":0}")
                                 .arg(k)
                                 .arg(start)
                                 .arg(start + 1800)
                                 .toUtf8();
    }
    return out + "]}";
}

// Episode 102 has an empty title on purpose: seriesEpisodesRefreshRules expects the service to
// give it a fallback one.
QByteArray seriesInfo() {
    return "{\"seasons\":[],\"info\":{\"name\":\"S\"},\"episodes\":{\"1\":["
           "{\"id\":\"101\",\"episode_num\":1,\"title\":\"Uno\",\"container_extension\":\"mp4\"},"
           "{\"id\":\"102\",\"episode_num\":2,\"title\":\"\",\"container_extension\":\"mp4\"}]}}";
}

struct XtreamServer {
    FixtureServer server;
    // The route handler reads these afresh on each request, so a test can change the server's
    // behaviour after activation. They are atomic because the handler need not run on the thread
    // that sets them.
    std::atomic<bool> failing{false};
    std::atomic<int> delayMs{0};
    // Seconds added to the short guide's times (a provider's clock or data far off).
    std::atomic<qint64> shortGuideShift{0};
    // The handler captures this, so the object has to stay where it was built; the atomic members
    // already rule out copying it.
    XtreamServer() {
        server.on(QStringLiteral("/player_api.php"), [this](const RecordedRequest& r) {
            // This comes before the action is looked at, so every action fails alike, and without
            // the delay. The request is still recorded and still counts in count().
            if (failing.load())
                return FixtureReply::text("down", 500);
            const QString action = r.queryValue(QStringLiteral("action")).value_or(QString());
            FixtureReply reply = FixtureReply::json("{}");
            // This is the system time, not the test's FakeClock. After clock.advance the service's
            // time runs ahead of the listings a new request would get.
            const qint64 now = QDateTime::currentSecsSinceEpoch();
            if (action == u"get_simple_data_table")
                reply = FixtureReply::json(listings(now, 8));
            else if (action == u"get_short_epg")
                reply = FixtureReply::json(listings(now + shortGuideShift.load(), 3));
            else if (action == u"get_series_info")
                reply = FixtureReply::json(seriesInfo());
            reply.headDelay = std::chrono::milliseconds(delayMs.load());
            return reply;
        });
    }
    // Counts what reached the server, failed replies included, which is how the tests tell a
    // stored answer from a new request.
    int count(const QString& action) const {
        int n = 0;
        for (const auto& r : server.requestsTo(QStringLiteral("/player_api.php")))
            if (r.queryValue(QStringLiteral("action")) == action)
                ++n;
        return n;
    }
    XtreamConfig config() const { return {server.baseUrl(), "demo", "demo"}; }
};

// The item is taken by value so that it lives in the coroutine's frame. Callers pass a temporary
// and keep the task, and a reference would dangle once that statement ended.
QCoro::Task<QList<EpgProgram>> guideOf(CatalogService* service, CatalogItem item) {
    co_return co_await service->loadChannelGuide(item);
}

// The flag is set only if the await returns normally; an exception leaves it false and travels on
// through the task. The caller's bool must outlive the task.
QCoro::Task<void> episodesInto(CatalogService* service, CatalogItem series, bool* done) {
    co_await service->ensureSeriesEpisodes(series);
    *done = true;
}

} // namespace

class GuideRulesTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs before each test and each data row. The expected texts are Spanish, so the language has
    // to be set first.
    void init() { appLanguageNotifier().setValue(AppLanguage::es); }

    void channelGuideIsSharedAndKeptOnFailure() {
        XtreamServer xtream;
        // Keeps the first request unanswered long enough for the second call to arrive while it is
        // pending.
        xtream.delayMs = 100;
        test::TempDir dir;
        test::FakeClock clock(QDateTime::currentDateTimeUtc());
        CatalogService service(dir.path(), clock);
        waitForTask(service.activateProvider(xtream.config(), kProfile));

        // Two screens ask for the same channel at once: one request.
        auto a = guideOf(&service, channel("7"));
        // A QCoro task runs as soon as it is called, up to its first suspension, so both loads are
        // under way before either is awaited.
        auto b = guideOf(&service, channel("7"));
        const QList<EpgProgram> first = waitForTask(std::move(a));
        const QList<EpgProgram> second = waitForTask(std::move(b));
        QCOMPARE(xtream.count("get_simple_data_table"), 1);
        QCOMPARE(first.size(), 8);
        QCOMPARE(second, first);

        // Within the interval nothing is asked, and the stored guide shows.
        clock.advance(4 * 60 * 1000);
        // Four minutes after the load the guide is still fresh. The next step brings the total to
        // six, where a new request is expected, so the interval lies between the two.
        QCOMPARE(waitForTask(service.loadChannelGuide(channel("7"))), first);
        QCOMPARE(xtream.count("get_simple_data_table"), 1);

        // A failed refresh keeps what was shown, and so does reopening right after it.
        clock.advance(2 * 60 * 1000);
        xtream.failing = true;
        QCOMPARE(waitForTask(service.loadChannelGuide(channel("7"))), first);
        // A count of 2 shows that the refresh was tried and failed, not skipped; without it the
        // unchanged list would prove nothing.
        QCOMPARE(xtream.count("get_simple_data_table"), 2);
        QCOMPARE(waitForTask(service.loadChannelGuide(channel("7"))), first);
    }

    void nowPlayingAsksEachChannelOncePerInterval() {
        XtreamServer xtream;
        test::TempDir dir;
        test::FakeClock clock(QDateTime::currentDateTimeUtc());
        CatalogService service(dir.path(), clock);
        waitForTask(service.activateProvider(xtream.config(), kProfile));
        QList<CatalogItem> items;
        for (int i = 1; i <= 12; ++i)
            items << channel(QString::number(i));
        const auto now = waitForTask(service.loadNowPlaying(items));
        QCOMPARE(xtream.count("get_short_epg"), 12);
        QCOMPARE(now.size(), 12);
        // The listings begin an hour back: the one on now is not the first.
        const EpgProgram onNow = now.value("3");
        // The title check alone would also pass for a programme that was never filled in, so the
        // lines below require both times as well.
        QVERIFY(onNow.title != QStringLiteral("Programa 0"));
        QVERIFY(onNow.start && onNow.end);
        // The start is included and the end is not, so at a boundary only one of two adjoining
        // programmes is on.
        QVERIFY(*onNow.start <= clock.now() && clock.now() < *onNow.end);
        QCOMPARE(waitForTask(service.loadNowPlaying(items)).size(), 12);
        QCOMPARE(xtream.count("get_short_epg"), 12);
    }

    // A short guide whose programmes all lie in the past (or the future) gives
    // no programme, now and on the next visit: never the first listing as "now".
    void nowPlayingOnlyWhenItsTimesHoldNow_data() {
        QTest::addColumn<qint64>("shift");
        // The casts matter: QTest insists that each value has exactly the type of its column.
        // Tomorrow's shift is 86400 seconds and the listings reach back less than 5400, so the
        // earliest start is still over 22 hours ahead.
        QTest::newRow("a year ago") << qint64(-365) * 24 * 3600;
        QTest::newRow("tomorrow") << qint64(24) * 3600;
    }
    void nowPlayingOnlyWhenItsTimesHoldNow() {
        QFETCH(qint64, shift);
        XtreamServer xtream;
        xtream.shortGuideShift = shift;
        test::TempDir dir;
        test::FakeClock clock(QDateTime::currentDateTimeUtc());
        CatalogService service(dir.path(), clock);
        waitForTask(service.activateProvider(xtream.config(), kProfile));
        const QList<CatalogItem> items{channel("5"), channel("6")};
        QVERIFY(waitForTask(service.loadNowPlaying(items)).isEmpty());
        // Both channels were asked, so the empty result comes from the programme times and not
        // from a missing request.
        QCOMPARE(xtream.count("get_short_epg"), 2);
        QVERIFY(waitForTask(service.loadNowPlaying(items)).isEmpty());
    }

    void seriesEpisodesRefreshRules() {
        XtreamServer xtream;
        test::TempDir dir;
        test::FakeClock clock(QDateTime::currentDateTimeUtc());
        CatalogService service(dir.path(), clock);
        waitForTask(service.activateProvider(xtream.config(), kProfile));
        bool oneDone = false, twoDone = false;
        auto one = episodesInto(&service, seriesItem("50"), &oneDone);
        auto two = episodesInto(&service, seriesItem("50"), &twoDone);
        waitForTask(std::move(one));
        waitForTask(std::move(two));
        QVERIFY(oneDone && twoDone);
        // Two overlapping calls for one series share a single request, and both tasks finish.
        QCOMPARE(xtream.count("get_series_info"), 1);
        const EpisodePage page = waitForTask(service.loadEpisodePage(seriesItem("50"), 0, 1));
        QCOMPARE(page.total, 2);
        QCOMPARE(page.items.at(1).title, QStringLiteral("Episodio"));

        // Eleven hours after the download the episodes still count as fresh. Two more make
        // thirteen, and then the server is asked again.
        clock.advance(11LL * 3600 * 1000);
        waitForTask(service.ensureSeriesEpisodes(seriesItem("50")));
        QCOMPARE(xtream.count("get_series_info"), 1);

        clock.advance(2LL * 3600 * 1000);
        xtream.failing = true;
        waitForTask(service.ensureSeriesEpisodes(seriesItem("50"))); // no failure: stored ones stay
        QCOMPARE(xtream.count("get_series_info"), 2);
        QCOMPARE(waitForTask(service.loadEpisodePage(seriesItem("50"), 0, 1)).total, 2);

        // A series never stored reports the failure.
        try {
            // The server is still failing from the step above. With nothing stored for this series
            // there is nothing to fall back on, so the error must come out.
            waitForTask(service.ensureSeriesEpisodes(seriesItem("60")));
            QFAIL("no failure");
        } catch (const UserFacingError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral(
                         "Tu proveedor no está disponible ahora mismo. Inténtalo más tarde."));
        }
    }

    void guideDaysRule_data() {
        QTest::addColumn<int>("archive");
        QTest::addColumn<int>("catchup");
        QTest::addColumn<int>("days");
        // In the first two columns -1 means that the field is left unset. The rows fix a default
        // of 7 days, a limit of 14 that cuts 30 down, and a zero that counts as no value, giving 7
        // again.
        QTest::newRow("nothing") << -1 << -1 << 7;
        QTest::newRow("3 archive days") << 3 << -1 << 3;
        QTest::newRow("30 catch-up days") << -1 << 30 << 14;
        QTest::newRow("zero") << 0 << -1 << 7;
    }
    void guideDaysRule() {
        QFETCH(int, archive);
        QFETCH(int, catchup);
        QFETCH(int, days);
        CatalogItem item = channel("1");
        if (archive >= 0)
            item.archive_duration_days = archive;
        if (catchup >= 0)
            item.catchup_days = catchup;
        QCOMPARE(guideDays(item), days);
    }
};

QTEST_GUILESS_MAIN(GuideRulesTest)
#include "tst_catalog_guide_rules.moc"

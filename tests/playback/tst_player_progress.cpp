// Progress saved by the player into a real catalog file through the catalog
// service: the next open resumes there, a finished movie leaves continue watching.
#include "catalog/service/catalog_service.h"
#include "common/detached_task.h"
#include "fake_video_platform.h"
#include "playback/player_screen.h"
#include "support/fake_clock.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

#include <QCoroFuture>
#include <QtTest>

using namespace vindrel;
using namespace vindrel::playback;
using namespace vindrel::test;
using namespace std::chrono_literals;

// Two player pages run one after the other over the same catalog service and the same fake
// platform. The second is given no start position, so where it starts shows what the first one
// stored.
class TestPlayerProgress : public QObject {
    Q_OBJECT

    template <class T> static T await(QFuture<T> future) {
        // This blocks the thread without running its event loop, so it suits futures that finish
        // without that loop.
        future.waitForFinished();
        if constexpr (!std::is_void_v<T>)
            return future.result();
    }

  private slots:
    void resumesAndFinishes() {
        TempDir dir;
        FakeClock clock;
        catalog::CatalogService service(dir.path(), clock);
        runTask(service.activateProvider(
            catalog::M3uConfig{
                QStringLiteral("L"), QStringLiteral("http://127.0.0.1:9/list.m3u"), {}},
            QStringLiteral("profile")));
        catalog::CatalogItem movie;
        movie.id = QStringLiteral("m1");
        movie.name = QStringLiteral("Película");
        movie.content_type = catalog::ContentType::vod;
        movie.direct_source = QStringLiteral("http://127.0.0.1:9/m1.mp4");
        const QList<catalog::CatalogCategory> categories{
            {QStringLiteral("c"), QStringLiteral("Cine")}};
        await(service.database().writeStaging(catalog::ContentType::vod, categories, {movie}));
        await(service.database().writeStaging(catalog::ContentType::live, {}, {}));
        await(service.database().writeStaging(catalog::ContentType::series, {}, {}));
        await(service.database().promoteStaging());
        const catalog::PlaybackSource source = service.resolveItemSource(movie);

        FakeVideoPlatform platform;
        // The film lasts 200 s, so leaving at 95 s is less than half way and leaving at 190 s is
        // at 95 %, which has to count as finished.
        platform.durationMs = 200000;
        // A start of 0 is an explicit position, while nullopt leaves the choice to the stored one.
        auto open = [&](std::optional<qint64> start) {
            PlayerServices services;
            services.catalog = catalog::borrowedRoles(service);
            services.platform = &platform;
            services.clock = &clock;
            return std::make_unique<PlayerScreen>(std::move(services),
                                                  PlayerInputs{movie, std::nullopt, source, start});
        };
        // The page must have loaded first, because the position is set on the platform's newest
        // player. The controller has to show that position before leave(), or an older one could
        // be saved.
        auto playTo = [&](PlayerScreen& screen, qint64 positionMs) {
            screen.pageShown();
            QTRY_VERIFY(screen.controller() && !screen.isLoading());
            platform.setPosition(platform.last(), positionMs);
            QTRY_COMPARE(screen.controller()->value().positionMs, positionMs);
            int closed = 0;
            screen.closePage = [&] { ++closed; };
            screen.leave();
            // Waiting for the close lets the leave's save finish before the caller reads the
            // database.
            QTRY_COMPARE(closed, 1);
        };

        auto first = open(0);
        playTo(*first, 95000);
        first.reset();
        const auto resume = await(service.database().loadResumePosition(movie, std::nullopt));
        QCOMPARE(resume, std::optional(95000ms));
        QCOMPARE(await(service.database().loadContinueWatching()).size(), 1);

        // Without a start position the player resumes at the stored one.
        auto second = open(std::nullopt);
        playTo(*second, 190000);
        // The list holds the second player's seeks, so one entry of 95000 means it went straight
        // to the stored position.
        QCOMPARE(platform.players.last().seeks, QList<qint64>{95000});
        second.reset();
        QVERIFY(await(service.database().loadContinueWatching()).isEmpty());
        // The case ends with what the pages started (their subtitle setup
        // waits on a timer): a task left behind at exit is reported as a leak.
        QTRY_COMPARE_WITH_TIMEOUT(runningDetachedTasks(), 0, 30000);
        // The service is reset after the count of detached tasks has reached zero, so none of them
        // is still running then.
        runTask(service.reset());
    }
};

QTEST_GUILESS_MAIN(TestPlayerProgress)
#include "tst_player_progress.moc"

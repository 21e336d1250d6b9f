// The player page on the real engine in a window: the MKV's Spanish subtitle
// chosen in the tracks dialog is drawn over the film, and a catch-up row of a
// live channel opens its timeshift URL, after which the channel plays again.
// An episode played to its end brings the controls up on the next one, and a
// film played to its end plays again from the start.
// Each leaves a picture under build/screenshots.
#include "catalog/service/catalog_service.h"
#include "common/detached_task.h"
#include "common/signal_wait.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "fake_player_catalog.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/media_routes.h"
#include "fixture_provider/xtream_routes.h"
#include "platform/secure_store.h"
#include "playback/mpv_gl_video_item.h"
#include "playback/playback_time.h"
#include "playback/player_page_opener.h"
#include "playback/player_screen.h"
#include "playback/subtitle_preference.h"
#include "playback_test_support.h"
#include "player_page_scene.h"
#include "shell/kit/qml_registration.h"
#include "support/fixture_server.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "support/window_items.h"
#include "support/window_shot.h"

#include <QFile>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using namespace vindrel;
using namespace vindrel::playback;
using namespace vindrel::test;
using std::chrono::milliseconds;

// Each case builds a PlayerScreen, puts it in a window with show(), then works it as a viewer
// would: it focuses an item, sends a key to the window and polls the screen or the scene until the
// result is there. The engine, the servers and the scene answer in their own time, so most checks
// wait instead of testing once. A case declares its server or provider before its screen, so that
// it is destroyed after it.
class TestPlayerUiOnEngine : public QObject {
    Q_OBJECT

    TempDir dir_;
    // Written once by initTestCase() and loaded by show() and playCatchupPage(). It lies inside
    // dir_, so it lasts as long as the test object.
    QString scenePath_;
    // The current case's window. Its scene holds a plain pointer to the screen. A case drops the
    // window before its screen goes, and cleanup() drops it again for a case that returned early
    // at a failed check.
    std::unique_ptr<QQuickView> view_;

    // The timings for both the main screens and the catch-up pages. The two one-minute values
    // outlast the waits between a key press and its check, so the changes a case sees come from
    // what it did and not from a timer.
    static PlayerTimings timings() {
        PlayerTimings t;
        t.retryDelays = {milliseconds(50)};
        // A starved engine may take longer than the product's first-open limit to
        // start; these tests are not about that limit, and a stream that then
        // falls back to its HLS address would no longer be the one they check.
        t.openTimeout = milliseconds(120000);
        // Long enough for a case to find and focus a control before it hides.
        // theEndOffersTheNextEpisode() replaces it with 300 ms because it needs the hiding.
        t.hideControls = milliseconds(60000);
        // Longer than the slider check holds its key, so the release is what ends the seek
        // preview.
        t.seekCommit = milliseconds(60000);
        return t;
    }

    // Builds a screen for a source that has no episode and no start position. The item takes its
    // name and content type from the source so that the two agree. Without a catchup argument the
    // opener stays an empty function. A catchup that captures by reference needs its captures
    // alive for as long as the screen may call it.
    std::unique_ptr<PlayerScreen>
    screenFor(std::shared_ptr<FakePlayerCatalog> catalog, catalog::PlaybackSource source,
              std::function<QCoro::Task<void>(PlayerInputs)> catchup = {}) {
        PlayerServices services;
        services.catalog = catalog;
        services.timings = timings();
        // A new store in memory for each screen, so nothing saved through it is found by a later
        // case.
        services.preferences = std::make_shared<platform::MemorySecureStore>();
        services.openCatchupPage = std::move(catchup);
        catalog::CatalogItem item;
        item.id = QStringLiteral("1");
        item.name = source.title;
        item.content_type = source.content_type;
        // The inputs go by position: item, episode, source, start position in milliseconds.
        return std::make_unique<PlayerScreen>(
            std::move(services), PlayerInputs{item, std::nullopt, source, std::nullopt});
    }

    // Loads the scene with the screen as its "screen" property and returns once the window is
    // exposed. The caller keeps ownership of the screen. QVERIFY2 and QVERIFY leave the function
    // with a bare return, so this helper has to be void.
    void show(PlayerScreen* screen, QSize size) {
        view_ = test::showView(QUrl::fromLocalFile(scenePath_),
                               {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(screen)}},
                               size);
        // Reports the first QML error in the failure message. value(0) gives an empty error when
        // the list is empty, where indexing would be out of range.
        QVERIFY2(view_->status() == QQuickView::Ready,
                 qPrintable(view_->errors().value(0).toString()));
        // Active focus belongs to the active window, and the cases read activeFocusItem() and send
        // keys to the focused item.
        view_->requestActivate();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    }
    // Gives null when no visible item has the name, and the cases use that both ways: to wait for
    // an item to appear and to wait for the dialog to go. Looking it up again at each poll avoids
    // holding an item the scene may have replaced.
    QQuickItem* item(const QString& name) { return findVisibleItem(view_->rootObject(), name); }
    // The key goes to the window, which passes it to the item with active focus. That is why the
    // cases call forceActiveFocus() first.
    void press(int key) { QTest::keyClick(view_.get(), Qt::Key(key)); }

    // A catch-up page in a window of its own until it plays; then it closes.
    QCoro::Task<bool> playCatchupPage(PlayerServices services, PlayerInputs inputs) {
        // Owned by hand, because it must outlive the window below and is then deleted from the
        // event loop.
        auto* page = new PlayerScreen(std::move(services), std::move(inputs));
        // The engine opens a source once its picture has somewhere to go.
        auto view = std::make_unique<QQuickView>();
        // The engine has to be prepared before setSource(), which loads the scene and resolves its
        // imports.
        shell::prepareQmlEngine(*view->engine());
        // Initial properties are applied while the root object is created, so they must be set
        // before setSource(). Set afterwards they would not reach the scene.
        view->setInitialProperties(
            {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(page)}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(640, 360);
        view->setSource(QUrl::fromLocalFile(scenePath_));
        view->show();
        // Suspends this coroutine and lets the calling case go on polling. If the signal does not
        // come within 20 seconds the result is empty, and the && below then gives false without
        // waiting for playback.
        const auto opened = co_await awaitSignal(page, &PlayerScreen::opened, milliseconds(20000));
        // Opened comes before the first playing report; on a loaded machine the two are apart.
        const bool played = opened.has_value() &&
                            QTest::qWaitFor([page] { return page->isPlaying(); }, 20000) &&
                            page->isFullScreen();
        // Page first, then window, then the page object: the page is shut down while its picture
        // still has a window, and the scene is gone before the object it points to.
        page->dispose();
        view.reset();
        // The coroutine may have been resumed from inside the page's own opened signal, so the
        // deletion is left to the event loop.
        page->deleteLater();
        // True needs all three: opened, playing and full screen. The caller stores it in
        // catchupPlayed, so that flag turns true only after the window has closed.
        co_return played;
    }

  private slots:
    // Runs once before the cases. The QML types must be registered before the first scene is
    // loaded.
    void initTestCase() {
        useQuietEngine(true);
        registerVideoPlatform();
        shell::registerShellQml();
        registerPlaybackQml();
        VideoOutputChoice::forceSoftware(true);
        // Called for its effect, as the result is dropped here: whatever work the first call does
        // is not counted in a case's timeouts.
        mediaFixtures();
        scenePath_ = dir_.file(QStringLiteral("scene.qml"));
        // The file is closed and flushed when this local goes out of scope, before a case loads
        // it.
        QFile file(scenePath_);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kPlayerPageScene);
        // The cache is static and so is not tied to the store each screen gets. It is emptied
        // before the first case.
        SubtitlePreference::resetCache();
    }
    // Every task a case started (a subtitle choice waiting on its timer) ends with it.
    void cleanup() {
        // The window goes first, so that the scene cannot start more work while the remaining
        // tasks run out.
        view_.reset();
        QTRY_COMPARE_WITH_TIMEOUT(runningDetachedTasks(), 0, 30000);
    }

    void spanishSubtitleFromTheDialog() {
        FixtureServer server;
        FixtureReply mkv;
        mkv.contentType = "video/x-matroska";
        mkv.body = MediaFixtures::read(mediaFixtures().tracksMkv);
        // The route is in place before the screen exists, so the engine's first request already
        // finds the film.
        server.on(QStringLiteral("/movie/u/p/9.mkv"), mkv);
        catalog::PlaybackSource source;
        source.url = server.url("/movie/u/p/9.mkv").toString();
        source.title = QStringLiteral("Película de prueba");
        source.content_type = catalog::ContentType::vod;
        auto screen = screenFor(std::make_shared<FakePlayerCatalog>(), source);
        show(screen.get(), QSize(1280, 720));
        QTRY_VERIFY_WITH_TIMEOUT(screen->isPlaying(), 20000);
        // Waited for apart from playback, because the track list may arrive after the first
        // playing report.
        QTRY_VERIFY_WITH_TIMEOUT(screen->subtitleTracks().size() == 3, 10000);
        QTRY_VERIFY(item(QStringLiteral("playerTracks")));

        // The picture for the notes: the controls and a seek preview held on
        // Right on the slider (on a button Right moves to the next button).
        QTRY_VERIFY(item(QStringLiteral("playerSlider")));
        item(QStringLiteral("playerSlider"))->forceActiveFocus();
        // A press without its release, so the key counts as held and the preview stays up for the
        // checks and the picture below.
        QTest::keyPress(view_.get(), Qt::Key_Right);
        QVERIFY(screen->seekPreviewActive());
        QTRY_VERIFY(item(QStringLiteral("playerPosition")));
        // The preview target counts seconds and the formatter takes milliseconds: a target of 10
        // becomes 10000 ms. The label must show the target, not the position being played.
        QCOMPARE(item(QStringLiteral("playerPosition"))->property("text").toString(),
                 formatPlaybackTime(milliseconds(*screen->seekPreviewTarget() * 1000)));
        QVERIFY(saveWindowShot(*view_, QStringLiteral("player-ui-movie-controls.png")));
        QTest::keyRelease(view_.get(), Qt::Key_Right);
        QTRY_VERIFY(!screen->seekPreviewActive());

        item(QStringLiteral("playerTracks"))->forceActiveFocus();
        press(Qt::Key_Return);
        QTRY_VERIFY(item(QStringLiteral("trackDialog")));
        // Opening the dialog pauses the film, so the subtitle below is chosen and first shown with
        // the picture standing still.
        QTRY_VERIFY(!screen->isPlaying());
        // Searched inside the subtitle column, so an option of the same name elsewhere in the
        // dialog cannot match. The name contains the visible label, so a change to the label's
        // wording has to be made here too.
        auto* spanish = findVisibleItem(item(QStringLiteral("subtitleColumn")),
                                        QStringLiteral("trackOption_Español · Completo"));
        QVERIFY(spanish);
        spanish->forceActiveFocus();
        press(Qt::Key_Return);
        // Checked with the dialog still open: the choice takes effect on select and does not wait
        // for the dialog to close.
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("playerSubtitle")), 10000);
        QCOMPARE(item(QStringLiteral("playerSubtitle"))->property("text").toString(),
                 QStringLiteral("Hola"));
        press(Qt::Key_Escape);
        QTRY_VERIFY(!item(QStringLiteral("trackDialog")));
        // Escape closes the dialog and leaves the choice as it is.
        QVERIFY(item(QStringLiteral("playerSubtitle")));
        QVERIFY(saveWindowShot(*view_, QStringLiteral("player-ui-movie-subtitle.png")));
        // The same order ends the other cases: dispose the screen, drop the window, and let the
        // screen be destroyed at the end of the scope, when no scene points to it.
        screen->dispose();
        view_.reset();
    }

    // An episode played to its end on the engine stops, and the controls,
    // hidden while it played, come up on its next episode.
    void theEndOffersTheNextEpisode() {
        // Builds its services by hand instead of through screenFor(), because it needs a series
        // item with a current episode, a start position and a shorter hiding time.
        FixtureServer server;
        FixtureReply movie;
        movie.contentType = "video/mp4";
        movie.body = MediaFixtures::read(mediaFixtures().movieMp4);
        server.on(QStringLiteral("/series/u/p/1.mp4"), movie);
        auto catalog = std::make_shared<FakePlayerCatalog>();
        catalog::CatalogEpisode first;
        first.id = QStringLiteral("1");
        first.title = QStringLiteral("Episodio 1");
        catalog::CatalogEpisode second;
        second.id = QStringLiteral("2");
        second.title = QStringLiteral("Episodio 2");
        // The current episode is in the list with the same id as in the inputs, and one more
        // follows it, which gives the screen a next episode to offer.
        catalog->episodes = {first, second};
        PlayerServices services;
        services.catalog = catalog;
        services.timings = timings();
        // Short, so the controls hide by themselves while the episode plays.
        services.timings.hideControls = milliseconds(300);
        services.preferences = std::make_shared<platform::MemorySecureStore>();
        catalog::PlaybackSource source;
        source.url = server.url("/series/u/p/1.mp4").toString();
        source.title = QStringLiteral("Episodio 1");
        source.content_type = catalog::ContentType::series;
        catalog::CatalogItem series;
        series.id = QStringLiteral("1");
        series.content_type = catalog::ContentType::series;
        auto screen = std::make_unique<PlayerScreen>(std::move(services),
                                                     PlayerInputs{series, first, source, 0});
        show(screen.get(), QSize(640, 360));
        // Both in one wait, as the episode list and the first playing report may come in either
        // order.
        QTRY_VERIFY_WITH_TIMEOUT(screen->isPlaying() && screen->hasNextEpisode(), 30000);
        // The controls must be seen hidden first. Otherwise finding them visible at the end would
        // not show that the end brought them up.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->controlsVisible(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isPlaying(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            screen->controlsVisible() && item(QStringLiteral("playerControls")), 10000);
        // The null test comes first because nothing may have focus while the controls are coming
        // up.
        QTRY_VERIFY_WITH_TIMEOUT(view_->activeFocusItem() &&
                                     view_->activeFocusItem()->objectName() ==
                                         QLatin1String("playerNextEpisode"),
                                 10000);
        // With a running timer the controls would hide again after 300 ms and take the offer with
        // them.
        QVERIFY(!screen->hideTimerActive());
        QVERIFY(saveWindowShot(*view_, QStringLiteral("player-ui-episode-ended.png")));
        screen->dispose();
        view_.reset();
    }

    // What the page and its engine say, for a failure's message.
    static QString stateText(PlayerScreen& screen) {
        const VideoValue& v = screen.controller()->value();
        return QStringLiteral("position %1 of %2, playing %3, completed %4, buffering %5, "
                              "ended %6, error %7")
            .arg(v.positionMs)
            .arg(v.durationMs)
            .arg(v.playing)
            .arg(v.completed)
            .arg(v.buffering)
            .arg(screen.hasEnded())
            .arg(v.errorDescription.value_or(QString()));
    }

    // A film played to its end says so on its play button, and select there
    // plays it again from the start: the position goes back and frames come.
    // The provider serves the film with byte ranges, as providers do.
    void anEndedFilmPlaysAgain() {
        fixture::FixtureProvider provider;
        provider.addRoutes([](fixture::FixtureProvider& p) { fixture::addMediaRoutes(p); });
        // The routes go in before the start, and baseUrl() is read after it.
        provider.start();
        PlayerServices services;
        services.catalog = std::make_shared<FakePlayerCatalog>();
        services.timings = timings();
        services.preferences = std::make_shared<platform::MemorySecureStore>();
        catalog::PlaybackSource source;
        source.url =
            QString::fromStdString(provider.baseUrl()) + QStringLiteral("/movie/u/p/3.mp4");
        source.title = QStringLiteral("Película de prueba");
        source.content_type = catalog::ContentType::vod;
        catalog::CatalogItem film;
        film.id = QStringLiteral("3");
        film.content_type = catalog::ContentType::vod;
        // Two seconds before the end of the 30 s film.
        auto screen = std::make_unique<PlayerScreen>(
            std::move(services), PlayerInputs{film, std::nullopt, source, 28000});
        show(screen.get(), QSize(640, 360));
        QTRY_VERIFY_WITH_TIMEOUT(screen->isPlaying(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(screen->hasEnded(), 30000);
        QVERIFY(!screen->isPlaying());
        // The position must have passed the 28000 ms the film was opened at, which shows that it
        // ran on and did not end where it started.
        const qint64 end = screen->controller()->value().positionMs;
        QVERIFY2(end > 28000, qPrintable(QString::number(end)));
        // There is no episode in the inputs, so focus lands on the play button and not on a next
        // episode.
        QTRY_VERIFY_WITH_TIMEOUT(view_->activeFocusItem() &&
                                     view_->activeFocusItem()->objectName() ==
                                         QLatin1String("playerPlayPause"),
                                 10000);
        // Compared through translate(), so the check follows the language in use.
        QCOMPARE(view_->activeFocusItem()->property("text").toString(),
                 translate(QStringLiteral("Volver a ver")));
        QVERIFY(saveWindowShot(*view_, QStringLiteral("player-ui-film-ended.png")));
        auto* video = item(QStringLiteral("playerVideo"));
        QVERIFY(video);
        // Taken before the key press, as the base for the frame count after the replay. The same
        // video item is read again later, so the replay must keep it.
        const int frames = video->property("framesRendered").toInt();

        press(Qt::Key_Return);
        // The seek back reopens the film's start over byte ranges first: on a
        // loaded machine that takes a while.
        QTRY_VERIFY2_WITH_TIMEOUT(screen->isPlaying(), qPrintable(stateText(*screen)), 30000);
        // The film ended past 28000 ms, so a position under 10000 can only come from going back.
        QTRY_VERIFY_WITH_TIMEOUT(screen->controller()->value().positionMs < 10000, 30000);
        QVERIFY(!screen->hasEnded());
        const qint64 again = screen->controller()->value().positionMs;
        // A position that moves shows the clock is running, but not that there is a picture. The
        // frame count below covers that.
        QTRY_VERIFY_WITH_TIMEOUT(screen->controller()->value().positionMs > again, 10000);
        // At least three new frames: one alone could be the still picture that a seek draws.
        QTRY_VERIFY_WITH_TIMEOUT(video->property("framesRendered").toInt() > frames + 2, 10000);
        QCOMPARE(item(QStringLiteral("playerPlayPause"))->property("text").toString(),
                 translate(QStringLiteral("Pausa")));
        screen->dispose();
        view_.reset();
    }

    void catchupRowOpensTheTimeshiftUrl() {
        FixtureServer server;
        FixtureReply ts;
        ts.contentType = "video/mp2t";
        ts.body = MediaFixtures::read(mediaFixtures().liveTs);
        server.on(QStringLiteral("/live/u/p/1.ts"), ts);
        // Answers whatever timeshift address is asked for, so a wrong one would still play. The
        // exact path is checked by its request count further down. The reply is captured by value,
        // so the handler has its own copy.
        server.onPrefix(QStringLiteral("/timeshift/"), [ts](const RecordedRequest&) { return ts; });
        const QUrl liveUrl = server.url("/live/u/p/1.ts");

        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The current time cut down to the full hour in UTC. At 14:25 this gives 14:00, so the
        // three programmes run 13:00 to 14:00, 14:00 to 15:00 and 15:00 to 16:00, and the middle
        // one is on now.
        const QDateTime hour(now.date(), QTime(now.time().hour(), 0), Qt::UTC);
        auto catalog = std::make_shared<FakePlayerCatalog>();
        catalog::EpgProgram before, current, next;
        before.title = QStringLiteral("Informativo de la mañana");
        before.start = hour.addSecs(-3600);
        before.end = hour;
        current.title = QStringLiteral("Directo: el tiempo");
        current.start = hour;
        current.end = hour.addSecs(3600);
        next.title = QStringLiteral("Cine de tarde");
        next.start = hour.addSecs(3600);
        next.end = hour.addSecs(7200);
        catalog->guide = {before, current, next};
        // Only the past programme can be replayed.
        catalog->replayable = {before.title};
        catalog->catchupFrom = liveUrl;
        // The expected path is built from the programme's own start and end, so it follows the
        // clock and needs no fixed date.
        const QString timeshiftPath =
            catalog::xtreamStyleCatchupUrl(liveUrl, *before.start, *before.end).path();

        bool catchupPlayed = false;
        // A coroutine that captures by reference: the catalog and the flag must stay alive until
        // it has finished. The waits at the end of the case hold them until the catch-up page is
        // closed.
        auto catchup = [&](PlayerInputs inputs) -> QCoro::Task<void> {
            PlayerServices services;
            services.catalog = catalog;
            services.timings = timings();
            catchupPlayed = co_await playCatchupPage(std::move(services), std::move(inputs));
        };
        catalog::PlaybackSource source;
        source.url = liveUrl.toString();
        source.title = QStringLiteral("Canal 24 horas");
        source.content_type = catalog::ContentType::live;
        auto screen = screenFor(catalog, source, catchup);
        show(screen.get(), QSize(1280, 720));
        QTRY_VERIFY_WITH_TIMEOUT(screen->isPlaying(), 20000);
        // Row 2 is the past programme, although it comes first in the guide handed to the catalog.
        // Row numbers are therefore not indexes into that list.
        QTRY_VERIFY(item(QStringLiteral("guideRow_2")));
        QVERIFY(saveWindowShot(*view_, QStringLiteral("player-ui-live-guide.png")));

        // The channel has been requested already, so the return to it shows only as a rise above
        // this count.
        const int liveRequests = server.requestCount(QStringLiteral("/live/u/p/1.ts"));
        item(QStringLiteral("guideRow_2"))->forceActiveFocus();
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(server.requestCount(timeshiftPath) > 0, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(catchupPlayed, 20000);
        // Back on the channel: the live edge is opened again and plays.
        QTRY_VERIFY_WITH_TIMEOUT(
            server.requestCount(QStringLiteral("/live/u/p/1.ts")) > liveRequests, 20000);
        // Playing alone could be true before the catch-up state is cleared, so both are asked for
        // at once.
        QTRY_VERIFY_WITH_TIMEOUT(screen->isPlaying() && !screen->catchupOpen(), 20000);
        QVERIFY(item(QStringLiteral("guidePanel")));
        screen->dispose();
        view_.reset();
    }

    // The whole way through the catalog service: an Xtream channel with an
    // archive from the fixture provider, its guide, a past programme's row,
    // the timeshift request the provider sees, and live again afterwards.
    void catchupThroughTheProvider() {
        // A small catalog that loads quickly.
        fixture::XtreamFixtureOptions options;
        options.liveStreams = 3;
        options.vodStreams = 1;
        options.series = 1;
        options.categoriesPerType = 1;
        fixture::FixtureProvider provider;
        provider.addRoutes([options](fixture::FixtureProvider& p) {
            fixture::addXtreamRoutes(p, options);
            fixture::addMediaRoutes(p);
        });
        provider.start();
        // Declared before the service, so the folder is removed after the service that keeps its
        // data there.
        TempDir folder;
        catalog::CatalogService service(folder.path());
        const catalog::XtreamConfig config{QString::fromStdString(provider.baseUrl()),
                                           QStringLiteral("demo"), QStringLiteral("demo")};
        // The steps build on each other: the provider is activated, its catalog is prepared, and
        // then the page of live channels can be read from the database.
        waitForTask(service.activateProvider(config, QStringLiteral("default")));
        waitForTask(service.prepareCatalog());
        auto page = service.database().loadCatalogPage(std::nullopt, 0, QString(),
                                                       catalog::ContentType::live);
        page.waitForFinished();
        std::optional<catalog::CatalogItem> channel;
        for (const auto& item : page.result().items)
            if (item.id == QStringLiteral("1000"))
                channel = item;
        // The channel is dereferenced below, so a missing id 1000 has to end the case here.
        QVERIFY(channel);
        const catalog::PlaybackSource source =
            waitForTask(service.resolvePlaybackSource(*channel, std::nullopt));

        // The service is a local declared before the screen, so it is still there while the screen
        // and its catch-up page use it.
        auto catalog = catalog::borrowedRoles(service);
        bool catchupPlayed = false;
        auto catchup = [&](PlayerInputs inputs) -> QCoro::Task<void> {
            PlayerServices services;
            services.catalog = catalog;
            services.timings = timings();
            catchupPlayed = co_await playCatchupPage(std::move(services), std::move(inputs));
        };
        PlayerServices services;
        services.catalog = catalog;
        services.timings = timings();
        services.openCatchupPage = catchup;
        auto screen = std::make_unique<PlayerScreen>(
            std::move(services), PlayerInputs{*channel, std::nullopt, source, std::nullopt});
        show(screen.get(), QSize(1280, 720));
        QTRY_VERIFY_WITH_TIMEOUT(screen->isPlaying(), 45000);
        // The rows are searched once and the index is used afterwards, so the guide has to be
        // complete first.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->guideLoading(), 10000);
        int row = -1;
        const auto& rows = screen->guideRows()->rows();
        // Stops at the first row that can be replayed, and row stays -1 if there is none. Which
        // row it is depends on the provider's guide, so it is looked up and not fixed.
        for (int i = 0; i < rows.size() && row < 0; ++i)
            if (rows[i].catchUpAvailable)
                row = i;
        QVERIFY2(row >= 0, "no replayable programme in the guide");
        const QString name = QStringLiteral("guideRow_%1").arg(row);
        QTRY_VERIFY(item(name));
        // The request list is reached through a free function and not through this provider, so it
        // may already hold entries. Only growth beyond this size counts.
        const size_t before = fixture::timeshiftRequests().size();
        item(name)->forceActiveFocus();
        press(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(fixture::timeshiftRequests().size() > before, 20000);
        const QString path = QString::fromStdString(fixture::timeshiftRequests().back());
        // Checks the account at the front and the stream id at the end. The part between them is
        // not compared.
        QVERIFY2(path.startsWith(QStringLiteral("/timeshift/demo/demo/")) &&
                     path.endsWith(QStringLiteral("/1000.ts")),
                 qPrintable(path));
        QTRY_VERIFY_WITH_TIMEOUT(catchupPlayed, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(screen->isPlaying() && !screen->catchupOpen(), 20000);
        // The controller is back on the channel's own address and not on the timeshift one.
        QCOMPARE(screen->controller()->url(), source.url);
        QVERIFY(item(QStringLiteral("guidePanel")));
        screen->dispose();
        view_.reset();
    }
};

// The cases open windows and send keys, so they need the GUI application object that this macro
// creates.
QTEST_MAIN(TestPlayerUiOnEngine)
#include "tst_player_ui_on_engine.moc"

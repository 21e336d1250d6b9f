// The continue-watching row, the series screen and the favorites screen in a
// real window at 1280 x 720, driven by the keyboard alone, against the local
// Xtream fixture over 127.0.0.1 with the real player on libmpv: a movie plays
// from the section screen until its reported position has moved on, back on
// home its card is there, and "Continuar" resumes near where it stopped.
// Screenshots go to build/screenshots/.
#include "catalog/service/catalog_service.h"
#include "catalog/service/saved_provider_store.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/media_routes.h"
#include "fixture_provider/xtream_routes.h"
#include "platform/secure_store.h"
#include "playback/mpv_gl_video_item.h"
#include "playback/playback_test_support.h"
#include "playback/player_page_opener.h"
#include "playback/player_screen.h"
#include "playback/video_platform_adapter.h"
#include "screens/favorites_model.h"
#include "screens/home_screen_model.h"
#include "screens/qml_registration.h"
#include "screens/series_detail_model.h"
#include "shell/kit/poster_image_cache.h"
#include "shell/kit/qml_registration.h"
#include "shell/root/app_root_state.h"
#include "shell/session/app_catalog_session.h"
#include "support/app_root_window.h"
#include "support/catalog_db_support.h"
#include "support/home_navigation.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "support/window_items.h"

#include <httplib.h>

#include <QBuffer>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace vindrel;
using namespace vindrel::shell;
using namespace std::chrono;
using catalog::ContentType;

namespace {

// Series info requests: one series can be held or made to fail.
struct SeriesGate {
    std::mutex mutex;
    std::condition_variable released;
    std::string held;
    std::string failing;
    int answer(const std::string& action, const std::string& id) {
        if (action != "get_series_info")
            return 0;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return held != id; });
        return id == failing ? 500 : 0;
    }
    void set(std::string heldId, std::string failingId) {
        {
            std::lock_guard lock(mutex);
            held = std::move(heldId);
            failing = std::move(failingId);
        }
        released.notify_all();
    }
};

} // namespace

class LibraryScreensWindowTest : public QObject {
    Q_OBJECT

    std::shared_ptr<SeriesGate> seriesGate_ = std::make_shared<SeriesGate>();
    test::AppRootWindow rig_;
    test::WindowFixture& window_ = rig_.window;
    AppRootState*& root_ = rig_.root;
    test::HomeNavigation& home_ = rig_.home;
    fixture::FixtureProvider& provider_ = rig_.provider;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    QString focusName() { return window_.focusName(); }
    bool focusOn(const QString& name) { return window_.focusOn(name); }
    void key(Qt::Key k) { window_.key(k); }
    catalog::CatalogService& service() { return rig_.service(); }
    void shot(const QString& name) { QVERIFY(rig_.restingShot(name)); }
    // Home, its four section tiles in one row.
    void waitForHome() {
        home_.waitForHome();
        QTRY_VERIFY_WITH_TIMEOUT(item("sectionTile3")->x() > item("sectionTile2")->x(), 10000);
    }
    // From anywhere on home, by arrow keys, onto a section tile, then select.
    bool openFromHome(int tile) {
        waitForHome();
        if (!home_.toTile(tile))
            return false;
        key(Qt::Key_Return);
        return true;
    }
    // Home -> a section -> all entries -> the tile at index.
    void openTile(int section, int index) {
        QVERIFY2(openFromHome(section), qPrintable(focusName()));
        QTRY_VERIFY_WITH_TIMEOUT(item("allItemsEntry"), 20000);
        QTRY_VERIFY(test::itemSettled(item("catalogSectionScreen")));
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("allItemsEntry"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(focusOn("tile_0"), 10000);
        // The tiles on the way hold their entries: the first page has arrived.
        for (int i = 0; i <= index; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(
                item(QStringLiteral("tile_%1").arg(i)) &&
                    item(QStringLiteral("tile_%1").arg(i))->property("loaded").toBool(),
                10000);
        for (int i = 0; i < index; ++i)
            key(Qt::Key_Right);
        QTRY_VERIFY2(focusOn(QStringLiteral("tile_%1").arg(index)), qPrintable(focusName()));
        key(Qt::Key_Return);
    }
    void backToHome() {
        home_.backToHome();
        waitForHome();
    }
    playback::PlayerScreen* player() {
        const Navigator::Route* top = root_->navigator()->top();
        if (!top || top->source != playback::playerPageSource())
            return nullptr;
        return qobject_cast<playback::PlayerScreen*>(
            top->properties.value(QStringLiteral("screen")).value<QObject*>());
    }
    // A film opens in full screen: the first back goes windowed, the next leaves.
    void leavePlayer() {
        if (player() && player()->isFullScreen()) {
            key(Qt::Key_Escape);
            QTRY_VERIFY(player() && !player()->isFullScreen());
        }
        key(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!player(), 10000);
    }
    qint64 position() {
        playback::PlayerScreen* p = player();
        return p && p->controller() ? p->controller()->value().positionMs : -1;
    }
    screens::SeriesDetailModel* seriesScreen() {
        QQuickItem* page = item("seriesDetailScreen");
        return page ? page->property("screen").value<screens::SeriesDetailModel*>() : nullptr;
    }
    catalog::CatalogItem catalogItem(ContentType type, int index) {
        return rig_.catalogItem(type, index);
    }

  private slots:
    void initTestCase() {
        appLanguageNotifier().setValue(AppLanguage::es);
        test::useQuietEngine(true);
        playback::VideoOutputChoice::forceSoftware(true);
        playback::registerVideoPlatform();
        playback::registerPlaybackQml();

        fixture::XtreamFixtureOptions options;
        options.liveStreams = 6;
        options.vodStreams = 12;
        options.series = 6;
        options.categoriesPerType = 2;
        options.seasons = 3;
        options.episodesPerSeason = 6;
        auto gate = seriesGate_;
        options.intercept = [gate](const std::string& action, const std::string& id) {
            return gate->answer(action, id);
        };
        // Movies are the fixture's 60 s MP4, long enough to be resumed.
        const auto longMovie = std::make_shared<std::string>(
            test::MediaFixtures::read(test::mediaFixtures().longMp4).toStdString());
        provider_.addRoutes([longMovie](fixture::FixtureProvider& p) {
            p.server().Get(R"(/movie/[^/]+/[^/]+/\d+\.\w+)",
                           [longMovie](const httplib::Request&, httplib::Response& res) {
                               res.set_content(*longMovie, "video/mp4");
                           });
        });
        rig_.serveXtream(options, fixture::addMediaRoutes);

        AppRootServices services = rig_.services();
        playback::PlayerPageServices player;
        player.catalog = [this]() -> catalog::CatalogRoles {
            return root_ ? root_->session()->catalogService().catalogRoles()
                         : catalog::CatalogRoles();
        };
        services.playerPageOpener = playback::makePlayerPageOpener(std::move(player));
        QVERIFY2(rig_.start(std::move(services)), qPrintable(window_.error()));
        waitForHome();
    }

    void cleanupTestCase() {
        seriesGate_->set({}, {});
        window_.reset();
    }

    // Keyboard only: play a movie, come back, resume from its card.
    void playComeBackAndResume() {
        const catalog::CatalogItem movie = catalogItem(ContentType::vod, 0);
        // The home screen's model, found while home shows.
        waitForHome();
        auto* home = qobject_cast<screens::HomeScreenModel*>(
            item("homeScreen")->findChild<QObject*>(QStringLiteral("homeModel")));
        QVERIFY(home);
        // Watched before up to 40 s: the minimum a resume point needs is 30 s.
        test::result(service().database().savePlaybackProgress(movie, seconds(60), std::nullopt,
                                                               seconds(40)));
        openTile(1, 0);
        QTRY_VERIFY_WITH_TIMEOUT(focusOn("playButton"), 10000);
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(player() && player()->controller(), 20000);
        // The player resumes at the stored point by itself, then plays on.
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 39000, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 43500, 30000);
        const qint64 stoppedAt = position();
        leavePlayer(); // leaving the player saves the point
        backToHome();

        // The card is there with the new point.
        QTRY_VERIFY_WITH_TIMEOUT(item("continueCard_0"), 10000);
        const auto stored =
            test::result(service().database().loadResumePosition(movie, std::nullopt));
        QVERIFY(stored);
        QVERIFY2(stored->count() >= 43000 && stored->count() <= stoppedAt + 2000,
                 qPrintable(QString::number(stored->count())));
        QCOMPARE(item("continueRemaining_0")->property("text").toString(),
                 QStringLiteral("Quedan 1 min"));

        // Down from the tiles reaches the card; "up" its remove button, "down" back.
        for (int i = 0; i < 3 && !focusOn("continueCard_0"); ++i)
            key(Qt::Key_Down);
        QTRY_VERIFY2(focusOn("continueCard_0"), qPrintable(focusName()));
        key(Qt::Key_Up);
        QTRY_VERIFY(focusOn("continueRemove_0"));
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("continueCard_0"));
        shot("library-home.png");

        key(Qt::Key_Return);
        QTRY_VERIFY(item("resumeDialog"));
        QTRY_VERIFY(focusOn("resumeButton"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(player() && player()->controller(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(position() > 0, 20000);
        const qint64 resumedAt = position();
        QVERIFY2(resumedAt >= stored->count() - 1500 && resumedAt <= stored->count() + 4000,
                 qPrintable(QStringLiteral("%1 after %2").arg(resumedAt).arg(stored->count())));
        QSignalSpy reloads(home, &screens::HomeScreenModel::dashboardChanged);
        leavePlayer();
        waitForHome();

        // Removing the card: "Cancelar" holds the focus; "Quitar" empties the row
        // and the focus goes back to the tiles.
        QTRY_VERIFY_WITH_TIMEOUT(item("continueCard_0"), 10000);
        // Home reloads the row after the player: the card that was played
        // holds the focus throughout, and stays this film's card.
        QTRY_VERIFY2(focusOn("continueCard_0"), qPrintable(focusName()));
        QCOMPARE(item("continueCard_0")->parentItem()->property("itemName").toString(), movie.name);
        // The reload after the return has started and its result is in.
        QTRY_VERIFY_WITH_TIMEOUT(reloads.count() >= 2, 10000);
        QVERIFY2(focusOn("continueCard_0"), qPrintable(focusName()));
        key(Qt::Key_Up);
        QTRY_VERIFY2(focusOn("continueRemove_0"), qPrintable(focusName()));
        key(Qt::Key_Return);
        QTRY_VERIFY(item("removeEntryDialog"));
        QTRY_VERIFY(focusOn("cancelRemoveButton"));
        key(Qt::Key_Right);
        QTRY_VERIFY(focusOn("confirmRemoveButton"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(item("continueWatchingEmpty"), 10000);
        QVERIFY(!test::result(service().database().loadResumePosition(movie, std::nullopt)));
        QTRY_VERIFY2(home_.focusedTile() >= 0, qPrintable(focusName()));
    }

    // The series screen: the favorite button holds the focus while loading, a
    // failed season list gives "Reintentar" the focus, then the first season
    // takes it; a season opens to its episodes.
    void seriesScreenFocusAndEpisodes() {
        const catalog::CatalogItem series = catalogItem(ContentType::series, 1);
        seriesGate_->set(series.id.toStdString(), series.id.toStdString());
        openTile(2, 1);
        QTRY_VERIFY_WITH_TIMEOUT(seriesScreen(), 10000);
        QCOMPARE(seriesScreen()->body(), QStringLiteral("loading"));
        QTRY_VERIFY(focusOn("seriesFavoriteButton"));
        seriesGate_->set({}, series.id.toStdString());
        QTRY_COMPARE_WITH_TIMEOUT(seriesScreen()->body(), QStringLiteral("error"), 15000);
        QTRY_VERIFY2(focusOn("seriesRetryButton"), qPrintable(focusName()));
        QCOMPARE(
            item("seriesErrorText")->property("text").toString(),
            QStringLiteral("Tu proveedor no está disponible ahora mismo. Inténtalo más tarde."));
        seriesGate_->set({}, {});
        key(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(seriesScreen()->body(), QStringLiteral("seasons"), 15000);
        QTRY_VERIFY2(focusOn("seasonCard_1"), qPrintable(focusName()));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(item("episodeRow_1_1"), 10000);
        // The rows are laid out below their season before the key moves down to them.
        QTRY_VERIFY(item("episodeRow_1_1")->mapToScene(QPointF()).y() >
                    item("seasonCard_1")->mapToScene(QPointF()).y() + 20);
        QTRY_VERIFY(focusOn("seasonCard_1"));
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("episodeRow_1_1"));
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("episodeRow_1_2"));
        shot("library-series.png");

        // An episode played and left: back on the series, its row holds the focus.
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(player() && player()->controller(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(position() > 0, 20000);
        leavePlayer();
        QTRY_VERIFY(test::itemSettled(item("seriesDetailScreen")));
        QTRY_VERIFY2(focusOn("episodeRow_1_2"), qPrintable(focusName()));
        key(Qt::Key_Down);
        QTRY_VERIFY2(focusOn("episodeRow_1_3"), qPrintable(focusName()));
        key(Qt::Key_Escape); // the series screen
        QTRY_VERIFY(!item("seriesDetailScreen"));
        backToHome();
    }

    // Favorites by kind with what plays now; the first channel holds the focus.
    void favoritesScreen() {
        for (const auto& [type, index] : {std::pair{ContentType::live, 0},
                                          {ContentType::live, 2},
                                          {ContentType::vod, 3},
                                          {ContentType::vod, 5},
                                          {ContentType::series, 0}})
            QVERIFY(test::result(service().database().toggleFavorite(catalogItem(type, index))));
        QVERIFY2(openFromHome(3), qPrintable(focusName()));
        QTRY_VERIFY_WITH_TIMEOUT(item("favoritesScreen"), 10000);
        const auto first = catalogItem(ContentType::live, 0);
        QTRY_VERIFY_WITH_TIMEOUT(focusOn("favorite_live:" + first.id), 10000);
        QTRY_VERIFY(item("favoritesSection_vod"));
        QTRY_VERIFY(item("favoritesSection_series"));
        QTRY_VERIFY_WITH_TIMEOUT(item("tileProgramme"), 10000);
        shot("library-favorites.png");
        key(Qt::Key_Escape);
        waitForHome();
    }
};

QTEST_MAIN(LibraryScreensWindowTest)
#include "tst_library_screens_window.moc"

// The catalog section screen in a real window at 1280 x 720, driven by the
// keyboard alone, against the local Xtream fixture over 127.0.0.1 (with
// generated posters and logos): home -> Movies -> a category -> a tile -> the
// details dialog -> play (a recording player page) -> back to home; the key
// routes of the section screen as one script; the live section with channel
// rows and what plays now. Screenshots go to build/screenshots/.
#include "catalog/service/saved_provider_store.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/xtream_routes.h"
#include "platform/secure_store.h"
#include "screens/catalog_section_model.h"
#include "screens/qml_registration.h"
#include "shell/app_root_state.h"
#include "shell/poster_image_cache.h"
#include "shell/qml_registration.h"
#include "shell/service_catalog_session.h"
#include "support/app_root_window.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "support/window_items.h"
#include "support/window_shot.h"

#include <httplib.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;

namespace {

const QString kProfile = QStringLiteral("default");

} // namespace

class CatalogSectionWindowTest : public QObject {
    Q_OBJECT

    fixture::FixtureProvider provider_;
    test::TempDir dir_;
    test::TempDir imageDir_;
    std::shared_ptr<platform::MemorySecureStore> store_ =
        std::make_shared<platform::MemorySecureStore>();
    test::WindowFixture window_;
    AppRootState* root_ = nullptr;
    QList<PlayerPageRequest> played_;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    void waitShown(const QString& name) {
        QTRY_VERIFY_WITH_TIMEOUT(test::itemSettled(item(name)), 20000);
    }
    QString focusName() { return window_.focusName(); }
    // The named control or something inside it holds the focus.
    bool focusOn(const QString& name) { return window_.focusOn(name); }
    void key(Qt::Key k) { window_.key(k); }
    screens::CatalogSectionModel* section() {
        QQuickItem* screen = item("catalogSectionScreen");
        return screen ? screen->property("model").value<screens::CatalogSectionModel*>() : nullptr;
    }
    // Once the images have reached the scene and the focus frames have come to rest.
    void screenshot(const QString& name) {
        const QImage image = test::saveSettledShot(*window_, name);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(1280, 720));
    }
    // The poster images of the tiles shown have come in (or failed).
    void waitForImages() {
        QTRY_VERIFY_WITH_TIMEOUT(shell::posterImageCache().memoryEntries() > 0, 10000);
    }
    void waitForHome() {
        QTRY_COMPARE_WITH_TIMEOUT(root_->navigator()->depth(), 0, 30000);
        waitShown("homeScreen");
        QTRY_VERIFY_WITH_TIMEOUT(item("sectionTile1"), 30000);
    }
    int focusedHomeTile() {
        for (int i = 0; i < 4; ++i)
            if (focusOn(QStringLiteral("sectionTile%1").arg(i)))
                return i;
        return -1;
    }
    bool openSectionFromHome(int tile) {
        waitForHome();
        // The tiles stand in one row once the page has its size.
        if (!QTest::qWaitFor([&] { return item("sectionTile1")->x() > item("sectionTile0")->x(); },
                             10000))
            return false;
        for (int i = 0; i < 4 && focusedHomeTile() < 0; ++i)
            key(Qt::Key_Down);
        for (int i = 0; i < 4 && focusedHomeTile() != tile; ++i)
            key(focusedHomeTile() < tile ? Qt::Key_Right : Qt::Key_Left);
        if (focusedHomeTile() != tile)
            return false;
        key(Qt::Key_Return);
        return QTest::qWaitFor(
            [&] {
                return test::itemSettled(item("catalogSectionScreen")) && section() &&
                       !section()->loadingCategories();
            },
            20000);
    }

  private slots:
    void initTestCase() {
        appLanguageNotifier().setValue(AppLanguage::es);
        fixture::XtreamFixtureOptions options;
        options.liveStreams = 60;
        options.vodStreams = 400;
        options.series = 20;
        options.categoriesPerType = 6;
        provider_.addRoutes(
            [options](fixture::FixtureProvider& p) { fixture::addXtreamRoutes(p, options); });
        test::addPosterRoutes(provider_);
        provider_.start();
        test::saveActiveXtreamProvider(*store_, kProfile, provider_.baseUrl());

        screens::registerScreensQml();
        window_.engine().addImageProvider(kPosterImageProviderId,
                                          posterImageCache().createProvider());

        AppRootServices services = test::catalogRootServices(store_, dir_.path(), kProfile);
        // The player page of this test only records what it was asked to play.
        services.playerPageOpener = [this](Navigator&,
                                           PlayerPageRequest request) -> QCoro::Task<void> {
            played_ << request;
            co_return;
        };
        root_ = new AppRootState(std::move(services), &window_.engine());
        QVERIFY2(window_.showAppRoot(root_, QSize(1280, 720)), qPrintable(window_.error()));
        root_->start();
    }

    void cleanupTestCase() { window_.reset(); }

    void moviesToDetailsToPlayAndBack() {
        QVERIFY2(openSectionFromHome(1), qPrintable(focusName()));
        QTRY_VERIFY(focusOn("chip_vod"));
        QTRY_VERIFY(item("allItemsEntry"));
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("allItemsEntry"));
        key(Qt::Key_Right);
        QTRY_VERIFY(focusOn("categoryEntry_1"));
        key(Qt::Key_Return);
        QTRY_VERIFY(section()->insideCategory());
        QTRY_VERIFY_WITH_TIMEOUT(focusOn("tile_0"), 10000);
        const QString category = section()->categoryTitle();
        QCOMPARE(item("sectionTitle")->property("text").toString(), category);
        waitForImages();
        key(Qt::Key_Right);
        QTRY_VERIFY(focusOn("tile_1"));
        screenshot("section_movies.png");

        const auto chosen = section()->itemAt(1);
        QVERIFY(chosen);
        key(Qt::Key_Return);
        waitShown("contentDetailsDialog");
        QTRY_VERIFY(focusOn("playButton"));
        QCOMPARE(item("detailsTitle")->property("text").toString(), chosen->name);
        QTRY_VERIFY_WITH_TIMEOUT(!item("detailsDescription")->property("text").toString().isEmpty(),
                                 10000);
        screenshot("section_details.png");
        key(Qt::Key_Return);
        QTRY_COMPARE(played_.size(), 1);
        QCOMPARE(played_[0].item.id, chosen->id);
        QVERIFY(played_[0].source.url.contains(QStringLiteral("/movie/demo/demo/") + chosen->id));
        QVERIFY(!played_[0].startPositionMs);
        QTRY_VERIFY(!item("contentDetailsDialog"));

        key(Qt::Key_Escape); // leaves the category
        QTRY_VERIFY(!section()->insideCategory());
        QTRY_VERIFY(focusOn("categoryEntry_1"));
        key(Qt::Key_Escape); // closes the screen
        waitForHome();
    }

    // Each row: the key pressed and where the focus must be afterwards (a
    // name ending in "*" names the editing state too).
    void keyRoutes() {
        QVERIFY2(openSectionFromHome(1), qPrintable(focusName()));
        QTRY_VERIFY(focusOn("chip_vod"));
        struct Step {
            Qt::Key key;
            QString focus;
            bool editing = false;
        };
        const QList<Step> script = {
            {Qt::Key_Down, "allItemsEntry"}, // chip of the shown type -> the all-items entry
            {Qt::Key_Up, "chip_vod"},        // all-items entry -> the chip
            {Qt::Key_Down, "allItemsEntry"},
            {Qt::Key_Return, "tile_0"},            // all movies: the first tile takes the focus
            {Qt::Key_Up, "searchField"},           // first item -> search field
            {Qt::Key_Up, "sectionBackButton"},     // search field -> "Volver"
            {Qt::Key_Down, "searchField"},         // "Volver" at the item level -> search field
            {Qt::Key_Right, "sectionHomeButton"},  // search field, not editing -> "Inicio"
            {Qt::Key_Down, "searchField"},         // "Inicio" -> search field
            {Qt::Key_Return, "searchField", true}, // select starts editing
            {Qt::Key_Right, "searchField", true},  // while editing the field keeps the key
            {Qt::Key_Down, "tile_0"},              // ends editing, to the first item
            {Qt::Key_Escape, "allItemsEntry"},     // back: the category level again
        };
        for (const Step& step : script) {
            key(step.key);
            QTRY_VERIFY2(
                focusOn(step.focus),
                qPrintable(
                    QStringLiteral("%1 expected, focus on %2").arg(step.focus, focusName())));
            QCOMPARE(section()->searchEditing(), step.editing);
        }
        // Selecting the chip already shown does nothing; another type starts afresh.
        key(Qt::Key_Up);
        QTRY_VERIFY(focusOn("chip_vod"));
        key(Qt::Key_Return);
        QCOMPARE(section()->contentType(), catalog::ContentType::vod);
        QTRY_VERIFY(section() && !section()->loadingCategories());
        // "Inicio" from inside a category goes home in one step.
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("allItemsEntry"));
        key(Qt::Key_Return);
        QTRY_VERIFY(focusOn("tile_0"));
        key(Qt::Key_Up);
        key(Qt::Key_Right);
        QTRY_VERIFY(focusOn("sectionHomeButton"));
        key(Qt::Key_Return);
        waitForHome();
    }

    void liveChannelsShowWhatPlaysNow() {
        QVERIFY2(openSectionFromHome(0), qPrintable(focusName()));
        QTRY_VERIFY(focusOn("chip_live"));
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("allItemsEntry"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(focusOn("tile_0"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(section()->nowPlayingCount() > 0, 10000);
        QTRY_VERIFY(item("tileProgramme"));
        waitForImages();
        screenshot("section_live.png");
        // A channel plays at once, without a dialog.
        const int before = int(played_.size());
        key(Qt::Key_Return);
        QTRY_COMPARE(played_.size(), before + 1);
        QCOMPARE(played_.last().item.content_type, catalog::ContentType::live);
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
        waitForHome();
    }
};

QTEST_MAIN(CatalogSectionWindowTest)
#include "tst_catalog_section_window.moc"

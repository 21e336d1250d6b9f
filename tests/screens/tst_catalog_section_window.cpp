// The catalog section screen in a real window at 1280 x 720, driven by the
// keyboard alone, against the local Xtream fixture over 127.0.0.1 (with
// generated posters and logos): home -> Movies -> a category -> a tile -> the
// details dialog -> play (a recording player page) -> back to home; the key
// routes of the section screen as one script; the live section with channel
// rows and what plays now; where the focus goes when a category is empty or
// fails, after section chips, and how the focused poster's frame fits. Each
// focus step checks the control, that it shows its frame and that the frame
// lies inside the window and every clip around it. Screenshots go to
// build/screenshots/.
#include "catalog/service/catalog_service.h"
#include "catalog/service/saved_provider_store.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/xtream_routes.h"
#include "forwarding_screen_catalog.h"
#include "platform/secure_store.h"
#include "screens/catalog_section_model.h"
#include "screens/qml_registration.h"
#include "shell/kit/poster_image_cache.h"
#include "shell/kit/qml_registration.h"
#include "shell/root/app_root_state.h"
#include "shell/session/app_catalog_session.h"
#include "support/app_root_window.h"
#include "support/frame_pixels.h"
#include "support/home_navigation.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "support/window_items.h"
#include "support/window_shot.h"

#include <httplib.h>

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;

namespace {

// The real catalog, with pages that come back empty or fail on demand.
class PageModeCatalog final : public test::ForwardingScreenCatalog {
  public:
    using ForwardingScreenCatalog::ForwardingScreenCatalog;
    enum class Pages { real, empty, failing };
    Pages pages = Pages::real;

    QCoro::Task<catalog::CatalogPage> loadCatalogPage(std::optional<QString> category, int offset,
                                                      QString query,
                                                      catalog::ContentType type) override {
        if (pages == Pages::failing)
            throw std::runtime_error("SQLite error: database disk image is malformed");
        if (pages == Pages::empty)
            co_return catalog::CatalogPage{};
        co_return co_await real.loadCatalogPage(category, offset, query, type);
    }
};

QString describe(const QRectF& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class CatalogSectionWindowTest : public QObject {
    Q_OBJECT

    test::AppRootWindow rig_;
    test::WindowFixture& window_ = rig_.window;
    AppRootState*& root_ = rig_.root;
    test::HomeNavigation& home_ = rig_.home;
    test::TempDir imageDir_;
    QList<PlayerPageRequest> played_;
    std::unique_ptr<PageModeCatalog> pageMode_;
    QString lastFrameProblem_;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    void waitShown(const QString& name) { rig_.waitShown(name); }
    QString focusName() { return window_.focusName(); }
    // The item that draws the focus frame of a control: a focus frame's
    // border, a button's frame, the search box's border.
    QQuickItem* frameOf(QQuickItem* control) {
        if (control->objectName() == u"searchField")
            return item("searchBox");
        if (QQuickItem* border = test::childNamed(control, QStringLiteral("focusBorder")))
            return border;
        return test::childNamed(control, QStringLiteral("buttonFocusFrame"));
    }
    bool frameShows(QQuickItem* frame) {
        if (frame->objectName() == u"buttonFocusFrame")
            return qFuzzyCompare(frame->opacity(), 1.0);
        QObject* line = frame->property("border").value<QObject*>();
        if (frame->objectName() == u"searchBox")
            return line && line->property("width").toReal() > 0;
        return line && qFuzzyCompare(line->property("width").toReal(), 3.0) &&
               line->property("color").value<QColor>() == QColor(Qt::white);
    }
    // The named control holds the focus, is shown, shows its frame, and the
    // frame lies inside the window and inside every clipping item around it.
    bool focusShown(const QString& name) {
        lastFrameProblem_.clear();
        QQuickItem* control = item(name);
        if (!control || !focusOn(name)) {
            lastFrameProblem_ = QStringLiteral("%1 expected, focus on %2").arg(name, focusName());
            return false;
        }
        QQuickItem* focused = window_->activeFocusItem();
        QQuickItem* frame = frameOf(control);
        if (!focused->isVisible() || !frame || !frameShows(frame)) {
            lastFrameProblem_ = name + QStringLiteral(": hidden or without its frame");
            return false;
        }
        const QRectF r = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
        const QRectF windowRect(0, 0, window_->width(), window_->height());
        if (!windowRect.contains(r)) {
            lastFrameProblem_ =
                name + QStringLiteral(" at ") + describe(r) + QStringLiteral(" outside the window");
            return false;
        }
        for (QQuickItem* p = frame->parentItem(); p; p = p->parentItem()) {
            if (!p->clip())
                continue;
            const QRectF c = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
            if (!c.contains(r)) {
                lastFrameProblem_ = name + QStringLiteral(" at ") + describe(r) +
                                    QStringLiteral(" cut by ") + p->objectName() +
                                    QStringLiteral(" at ") + describe(c);
                return false;
            }
        }
        return true;
    }
    // focusShown once the frame has come to rest.
    void expectFocus(const QString& name) {
        QTRY_VERIFY2_WITH_TIMEOUT(focusShown(name), qPrintable(lastFrameProblem_), 10000);
    }
    // The named control or something inside it holds the focus.
    bool focusOn(const QString& name) { return window_.focusOn(name); }
    void key(Qt::Key k, int times = 1) { window_.key(k, times); }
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
    bool openSectionFromHome(int tile) {
        home_.waitForHome();
        if (QTest::currentTestFailed() || !home_.toTile(tile))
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
        rig_.serveXtream(options);

        AppRootServices services = rig_.services();
        // The player page of this test only records what it was asked to play.
        services.playerPageOpener = [this](Navigator&,
                                           PlayerPageRequest request) -> QCoro::Task<void> {
            played_ << request;
            co_return;
        };
        QVERIFY2(rig_.start(std::move(services)), qPrintable(window_.error()));
        home_.waitForHome();
        pageMode_ = std::make_unique<PageModeCatalog>(test::catalogServiceOf(*root_));
    }

    // A test that failed half way leaves its pages open: back to home.
    void cleanup() {
        if (!QTest::currentTestFailed())
            return;
        rig_.backToHomeNow();
        window_.resize(QSize(1280, 720));
    }
    void cleanupTestCase() {
        window_.reset();
        pageMode_.reset();
    }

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
        home_.waitForHome();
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
        home_.waitForHome();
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
        home_.waitForHome();
    }

    // Entering a category whose first page is empty or fails: the control
    // shown takes the focus (the back arrow, "Reintentar"), and no arrow
    // leads to a hidden control (the chips, the category grid, the search
    // field behind the retry panel).
    void emptyOrFailedCategoryFocus_data() {
        QTest::addColumn<bool>("failing");
        QTest::newRow("empty") << false;
        QTest::newRow("failed") << true;
    }
    void emptyOrFailedCategoryFocus() {
        QFETCH(bool, failing);
        QVERIFY2(openSectionFromHome(1), qPrintable(focusName()));
        expectFocus("chip_vod");
        pageMode_->pages =
            failing ? PageModeCatalog::Pages::failing : PageModeCatalog::Pages::empty;
        section()->setCatalog(catalog::borrowedRoles(*pageMode_));
        QTRY_VERIFY(item("allItemsEntry"));
        key(Qt::Key_Down);
        expectFocus("allItemsEntry");
        key(Qt::Key_Return);
        QTRY_VERIFY(section()->insideCategory());
        QTRY_COMPARE(section()->itemBody(),
                     failing ? QStringLiteral("retry") : QStringLiteral("empty"));
        if (failing) {
            expectFocus("retryButton");
            screenshot("section_failed_category.png");
            key(Qt::Key_Up); // to the top bar
            QTRY_VERIFY2(focusShown("sectionBackButton") || focusShown("sectionHomeButton"),
                         qPrintable(lastFrameProblem_));
            key(Qt::Key_Down); // not to the hidden search field
            expectFocus("retryButton");
            key(Qt::Key_Down); // nothing below
            expectFocus("retryButton");
            // Once the catalog answers again, "Reintentar" brings the first tile.
            pageMode_->pages = PageModeCatalog::Pages::real;
            key(Qt::Key_Return);
            expectFocus("tile_0");
        } else {
            expectFocus("sectionBackButton");
            screenshot("section_empty_category.png");
            key(Qt::Key_Up); // no hidden chip above
            expectFocus("sectionBackButton");
            key(Qt::Key_Down);
            expectFocus("searchField");
            key(Qt::Key_Down); // no tile to go to
            expectFocus("searchField");
            key(Qt::Key_Up);
            expectFocus("sectionBackButton");
        }
        key(Qt::Key_Escape); // leaves the category
        QTRY_VERIFY(!section()->insideCategory());
        expectFocus("allItemsEntry");
        pageMode_->pages = PageModeCatalog::Pages::real;
        key(Qt::Key_Escape);
        home_.waitForHome();
    }

    // Each chip replaces the screen by the one of its type, a second time
    // too; the back arrow of the replacing screen closes it.
    void chipSwitchesThenBackArrow() {
        QVERIFY2(openSectionFromHome(1), qPrintable(focusName()));
        expectFocus("chip_vod");
        QPointer<QQuickItem> shown = item("catalogSectionScreen");
        key(Qt::Key_Right);
        expectFocus("chip_series");
        key(Qt::Key_Return);
        QTRY_VERIFY(shown.isNull());
        QTRY_COMPARE(item("catalogSectionScreen")->property("contentType").toString(),
                     QStringLiteral("series"));
        QCOMPARE(root_->navigator()->depth(), 1);
        expectFocus("chip_series");
        shown = item("catalogSectionScreen");
        key(Qt::Key_Left);
        expectFocus("chip_vod");
        key(Qt::Key_Return);
        QTRY_VERIFY(shown.isNull());
        QTRY_COMPARE(item("catalogSectionScreen")->property("contentType").toString(),
                     QStringLiteral("vod"));
        QCOMPARE(root_->navigator()->depth(), 1);
        expectFocus("chip_vod");
        key(Qt::Key_Left);
        expectFocus("chip_live");
        key(Qt::Key_Left);
        expectFocus("sectionBackButton");
        key(Qt::Key_Return);
        QTRY_COMPARE(root_->navigator()->depth(), 0);
        home_.waitForHome();
    }

    // The focused poster of the first column grows inside the grid's clip,
    // on the first row and on one scrolled into view.
    void firstColumnPosterFrameIsNotCut() {
        QVERIFY2(openSectionFromHome(1), qPrintable(focusName()));
        expectFocus("chip_vod");
        QTRY_VERIFY(item("allItemsEntry"));
        key(Qt::Key_Down);
        expectFocus("allItemsEntry");
        key(Qt::Key_Return);
        expectFocus("tile_0");
        QTRY_COMPARE(item("tile_0")->scale(), 1.04);
        expectFocus("tile_0");
        const int columns =
            screens::gridGeometry(screens::GridKind::posters, 1280, 1280 - 48).columns;
        key(Qt::Key_Down, 2);
        const QString below = QStringLiteral("tile_%1").arg(2 * columns);
        QTRY_COMPARE(item(below) ? item(below)->scale() : 0.0, 1.04);
        expectFocus(below);
        waitForImages();
        screenshot("section_first_column_poster.png");
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
        home_.waitForHome();
    }

    // Right at the end of a row and Left at its start keep the focus in the
    // row, in each grid and at both window sizes: the grid's own keys would
    // take the next row's first entry or the previous row's last. Entering
    // the grid logs no binding loop.
    void sidewaysMovesStayInTheirRow_data() {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QSize>("size");
        for (const QString grid : {"posters", "channels", "categories"}) {
            QTest::addRow("%s 1280x720", qPrintable(grid)) << grid << QSize(1280, 720);
            QTest::addRow("%s 800x600", qPrintable(grid)) << grid << QSize(800, 600);
        }
    }
    void sidewaysMovesStayInTheirRow() {
        QFETCH(QString, grid);
        QFETCH(QSize, size);
        QTest::failOnWarning(QRegularExpression(QStringLiteral("[Bb]inding loop")));
        window_.resize(size);
        QTRY_COMPARE(window_->size(), size);
        QVERIFY2(openSectionFromHome(grid == u"channels" ? 0 : 1), qPrintable(focusName()));
        QTRY_VERIFY(item("allItemsEntry"));
        key(Qt::Key_Down);
        expectFocus("allItemsEntry");
        const bool categories = grid == u"categories";
        if (!categories) {
            key(Qt::Key_Return);
            expectFocus("tile_0");
        }
        const auto name = [&](int index) {
            if (categories)
                return index == 0 ? QStringLiteral("allItemsEntry")
                                  : QStringLiteral("categoryEntry_%1").arg(index);
            return QStringLiteral("tile_%1").arg(index);
        };
        const int columns = screens::gridGeometry(screens::gridKindFromText(grid), size.width(),
                                                  size.width() - 2 * screens::kGridPageMargin)
                                .columns;
        QCOMPARE(item(categories ? "categoryGrid" : "itemGrid")->property("count").toInt() >
                     2 * columns,
                 true);
        for (int i = 1; i < columns; ++i) {
            key(Qt::Key_Right);
            expectFocus(name(i));
        }
        const int end = columns - 1;
        key(Qt::Key_Right); // the row's end: nothing on its right
        if (!categories)
            waitForImages();
        QVERIFY(window_.shot(
            QStringLiteral("section_row_end_right_%1_%2.png").arg(grid).arg(size.width())));
        expectFocus(name(end));
        key(Qt::Key_Down);
        expectFocus(name(end + columns));
        key(Qt::Key_Right);
        expectFocus(name(end + columns));
        for (int i = 1; i < columns; ++i)
            key(Qt::Key_Left);
        expectFocus(name(columns));
        key(Qt::Key_Left); // the row's start: nothing on its left
        expectFocus(name(columns));
        if (!categories)
            waitForImages();
        const QImage picture = test::saveSettledShot(
            *window_, QStringLiteral("section_row_start_%1_%2.png").arg(grid).arg(size.width()));
        QVERIFY(!picture.isNull());
        QCOMPARE(test::frameProblemInGrab(picture, frameOf(item(name(columns)))), QString());
        if (!categories)
            key(Qt::Key_Escape); // leaves the category
        key(Qt::Key_Escape);
        home_.waitForHome();
        window_.resize(QSize(1280, 720));
        QTRY_COMPARE(window_->size(), QSize(1280, 720));
    }

    // Space on the read-only search field starts editing, like select; while
    // editing it types.
    void spaceStartsSearchEditing() {
        QVERIFY2(openSectionFromHome(1), qPrintable(focusName()));
        QTRY_VERIFY(item("allItemsEntry"));
        key(Qt::Key_Down);
        expectFocus("allItemsEntry");
        key(Qt::Key_Return);
        expectFocus("tile_0");
        key(Qt::Key_Up);
        expectFocus("searchField");
        QVERIFY(!section()->searchEditing());
        key(Qt::Key_Space);
        QTRY_VERIFY(section()->searchEditing());
        expectFocus("searchField");
        QCOMPARE(item("searchField")->property("text").toString(), QString());
        window_.type(QStringLiteral("a b"));
        QTRY_COMPARE(item("searchField")->property("text").toString(), QStringLiteral("a b"));
        QVERIFY(section()->searchEditing());
        key(Qt::Key_Escape); // leaves the category
        QTRY_VERIFY(!section()->insideCategory());
        key(Qt::Key_Escape);
        home_.waitForHome();
    }
};

QTEST_MAIN(CatalogSectionWindowTest)
#include "tst_catalog_section_window.moc"

// The catalog screens under a remote: arrows, select and back only, in a real
// window at 1280 x 720 over the local Xtream fixture on 127.0.0.1. Each step
// checks which control holds the focus and that its frame shows (the frame's
// own border or opacity, not only the focus flag). Screenshots go to
// build/screenshots/.
#include "catalog/service/catalog_service.h"
#include "common/translation.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/xtream_routes.h"
#include "platform/secure_store.h"
#include "screens/qml_registration.h"
#include "shell/kit/poster_image_cache.h"
#include "shell/kit/qml_registration.h"
#include "shell/root/app_root_state.h"
#include "shell/session/app_catalog_session.h"
#include "support/app_root_window.h"
#include "support/catalog_db_support.h"
#include "support/home_navigation.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "support/window_items.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;
using namespace std::chrono;
using catalog::ContentType;

class RemoteFocusWindowTest : public QObject {
    Q_OBJECT

    test::AppRootWindow rig_;
    test::WindowFixture& window_ = rig_.window;
    AppRootState*& root_ = rig_.root;
    test::HomeNavigation& home_ = rig_.home;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    QString focusName() { return window_.focusName(); }
    // The focus is on the control named, or inside it.
    bool focusOn(const QString& name) { return window_.focusOn(name); }
    // A focus frame shows: its border is the 3 px white one.
    bool frameShown(QQuickItem* frame) {
        QQuickItem* border = test::childNamed(frame, QStringLiteral("focusBorder"));
        if (!border || !border->isVisible() || border->opacity() < 1)
            return false;
        QObject* line = border->property("border").value<QObject*>();
        return line && qFuzzyCompare(line->property("width").toReal(), 3.0) &&
               line->property("color").value<QColor>() == QColor(Qt::white);
    }
    bool frameShown(const QString& name) { return frameShown(item(name)); }
    // A button's focus frame shows.
    bool buttonFrameShown(const QString& name) {
        QQuickItem* frame = test::childNamed(item(name), QStringLiteral("buttonFocusFrame"));
        return frame && frame->isVisible() && qFuzzyCompare(frame->opacity(), 1.0);
    }
    bool buttonFrameHidden(const QString& name) {
        QQuickItem* frame = test::childNamed(item(name), QStringLiteral("buttonFocusFrame"));
        return frame && frame->opacity() == 0;
    }
    // Focused and framed, the frame at rest.
    bool focusedAndFramed(const QString& name) { return focusOn(name) && frameShown(name); }
    void key(Qt::Key k) { window_.key(k); }
    catalog::CatalogService& service() { return rig_.service(); }
    catalog::CatalogItem catalogItem(ContentType type, int index) {
        return rig_.catalogItem(type, index);
    }
    void shot(const QString& name) { QVERIFY(rig_.restingShot(name)); }
    void waitShown(const QString& name) { rig_.waitShown(name); }

    void resize(int width) {
        window_.resize(QSize(width, 720));
        QTRY_COMPARE(window_.root()->width(), qreal(width));
        window_.restPointer();
    }
    void openSection(int index) {
        home_.waitForHome();
        // A failed wait above returns here: stop at this case instead of crashing on it.
        QVERIFY(!QTest::currentTestFailed() && item("homeScreen"));
        QObject* home = item("homeScreen")->findChild<QObject*>(QStringLiteral("homeModel"));
        QVERIFY(home);
        QMetaObject::invokeMethod(home, "openSection", Q_ARG(int, index));
    }
    // How many of the named cells lie in the first one's row.
    int inFirstRow(const QStringList& names) {
        QQuickItem* first = item(names.first());
        if (!first)
            return -1;
        // Centres: a focused cell grows about its centre.
        const auto centreY = [](QQuickItem* i) {
            return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).y();
        };
        const qreal y = centreY(first);
        int n = 0;
        for (const QString& name : names)
            if (QQuickItem* cell = item(name); cell && qAbs(centreY(cell) - y) < 1)
                ++n;
        return n;
    }
    // The cell lies inside the page's side margins.
    bool insidePage(const QString& name) {
        QQuickItem* cell = item(name);
        if (!cell)
            return false;
        const QRectF r = cell->mapRectToScene(QRectF(0, 0, cell->width(), cell->height()));
        return r.left() >= 24 - 0.5 && r.right() <= window_->width() - 24 + 0.5;
    }

  private slots:
    void initTestCase() {
        appLanguageNotifier().setValue(AppLanguage::es);
        fixture::XtreamFixtureOptions options;
        options.liveStreams = 6;
        options.vodStreams = 12;
        options.series = 4;
        options.categoriesPerType = 3;
        rig_.serveXtream(options);
        QVERIFY2(rig_.start(), qPrintable(window_.error()));
        home_.waitForHome();
    }

    void cleanupTestCase() { window_.reset(); }

    // Three cards: Right, Right, Left lands on the second poster, framed; select
    // asks whether to resume; the remove button is reached by Up, left by Down,
    // and Up from it goes to the tiles above, not to the header.
    void continueWatchingRowOfThree() {
        for (int i = 0; i < 3; ++i)
            test::result(service().database().savePlaybackProgress(
                catalogItem(ContentType::vod, i), minutes(90), std::nullopt, minutes(10 + i)));
        // Back from a section the home screen reloads its row.
        QVERIFY2(home_.toTile(1), qPrintable(focusName()));
        key(Qt::Key_Return);
        waitShown("catalogSectionScreen");
        key(Qt::Key_Escape);
        home_.waitForHome();
        QTRY_VERIFY_WITH_TIMEOUT(item("continueCard_2"), 10000);

        // Down from the tiles into the row, then Left to its first card.
        for (int i = 0; i < 3 && !focusName().startsWith(QLatin1String("continueCard_")); ++i)
            key(Qt::Key_Down);
        for (int i = 0; i < 3 && !focusOn("continueCard_0"); ++i)
            key(Qt::Key_Left);
        QTRY_VERIFY2(focusedAndFramed("continueCard_0"), qPrintable(focusName()));
        key(Qt::Key_Right);
        QTRY_VERIFY2(focusedAndFramed("continueCard_1"), qPrintable(focusName()));
        key(Qt::Key_Right);
        QTRY_VERIFY2(focusedAndFramed("continueCard_2"), qPrintable(focusName()));
        key(Qt::Key_Left);
        QTRY_VERIFY2(focusedAndFramed("continueCard_1"), qPrintable(focusName()));
        QVERIFY(!frameShown("continueCard_2"));
        shot("remote-continue-row.png");

        // Select opens the resume question for the second entry; back closes it
        // and the card holds the focus again.
        key(Qt::Key_Return);
        waitShown("resumeDialog");
        QTRY_VERIFY(focusOn("resumeButton"));
        QTRY_VERIFY(buttonFrameShown("resumeButton"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("resumeDialog"));
        QTRY_VERIFY2(focusedAndFramed("continueCard_1"), qPrintable(focusName()));

        key(Qt::Key_Up);
        QTRY_VERIFY2(focusedAndFramed("continueRemove_1"), qPrintable(focusName()));
        key(Qt::Key_Down);
        QTRY_VERIFY2(focusedAndFramed("continueCard_1"), qPrintable(focusName()));
        key(Qt::Key_Up);
        QTRY_VERIFY(focusOn("continueRemove_1"));
        key(Qt::Key_Up);
        QTRY_VERIFY2(home_.focusedTile() >= 0, qPrintable(focusName()));
        QVERIFY(!home_.onHeader());
    }

    // A filled and an outlined button each show the white frame while they
    // hold the focus, and only then.
    void buttonsShowTheFocusFrame() {
        QVERIFY2(home_.toTile(1), qPrintable(focusName()));
        key(Qt::Key_Return);
        waitShown("catalogSectionScreen");
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("allItemsEntry"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(focusOn("tile_0"), 10000);
        key(Qt::Key_Return);
        waitShown("contentDetailsDialog");
        QTRY_VERIFY(focusOn("playButton"));
        QTRY_VERIFY(buttonFrameShown("playButton"));
        QVERIFY(buttonFrameHidden("favoriteButton"));
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("favoriteButton"));
        QTRY_VERIFY(buttonFrameShown("favoriteButton"));
        QTRY_VERIFY(buttonFrameHidden("playButton"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("contentDetailsDialog"));
        // Back from the dialog, the tile that opened it holds the focus.
        QTRY_VERIFY2(focusedAndFramed("tile_0"), qPrintable(focusName()));
        home_.backToHome();
    }

    // The focused entry of the category grid's left column grows inside the
    // grid, whose clip would cut its frame at the edge.
    void categoryFrameIsNotCut() {
        QVERIFY2(home_.toTile(1), qPrintable(focusName()));
        key(Qt::Key_Return);
        waitShown("catalogSectionScreen");
        // Down from the chip goes into the grid only once its categories are in: on a loaded
        // machine they come well after the screen has settled.
        QTRY_VERIFY_WITH_TIMEOUT(item("allItemsEntry"), 30000);
        key(Qt::Key_Down);
        QTRY_VERIFY(focusedAndFramed("allItemsEntry"));
        QQuickItem* entry = item("allItemsEntry");
        QQuickItem* grid = item("categoryGrid");
        QTRY_COMPARE(entry->scale(), 1.04);
        const QRectF frame = entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height()));
        const QRectF view = grid->mapRectToScene(QRectF(0, 0, grid->width(), grid->height()));
        QVERIFY2(view.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8")
                                                      .arg(frame.x())
                                                      .arg(frame.y())
                                                      .arg(frame.width())
                                                      .arg(frame.height())
                                                      .arg(view.x())
                                                      .arg(view.y())
                                                      .arg(view.width())
                                                      .arg(view.height())));
        home_.backToHome();
    }

    // Another section chip replaces the section screen (the route, not the
    // type in place), its chip holding the focus; back goes home.
    void sectionChipReplacesTheScreen() {
        QVERIFY2(home_.toTile(1), qPrintable(focusName()));
        key(Qt::Key_Return);
        waitShown("catalogSectionScreen");
        QTRY_VERIFY(focusedAndFramed("chip_vod"));
        const QPointer<QQuickItem> first = item("catalogSectionScreen");
        key(Qt::Key_Right);
        QTRY_VERIFY(focusedAndFramed("chip_series"));
        key(Qt::Key_Return);
        QTRY_VERIFY(first.isNull());
        QTRY_VERIFY(item("catalogSectionScreen"));
        QCOMPARE(item("catalogSectionScreen")->property("contentType").toString(),
                 QStringLiteral("series"));
        QCOMPARE(root_->navigator()->depth(), 1);
        QTRY_VERIFY2(focusedAndFramed("chip_series"), qPrintable(focusName()));
        key(Qt::Key_Escape);
        home_.waitForHome();
    }

    // Settings: its rows and the language options show their frame; its back
    // arrow leaves the page, and the gear that opened it holds the focus again.
    void settingsFramesAndBackArrow() {
        for (int i = 0; i < 6 && !focusOn("settingsButton"); ++i)
            key(focusOn("providerSelectorButton") ? Qt::Key_Right : Qt::Key_Up);
        QTRY_VERIFY(focusedAndFramed("settingsButton"));
        key(Qt::Key_Return);
        waitShown("settingsPage");
        QTRY_COMPARE(focusName(), QStringLiteral("languageRow"));
        QTRY_VERIFY(frameShown("languageRowTile"));
        key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("supportRow"));
        QTRY_VERIFY(frameShown("supportRowTile"));
        QTRY_VERIFY(!frameShown("languageRowTile"));
        key(Qt::Key_Up);
        QTRY_COMPARE(focusName(), QStringLiteral("languageRow"));

        key(Qt::Key_Return);
        waitShown("languageDialog");
        QTRY_COMPARE(focusName(), QStringLiteral("languageOption_es"));
        QTRY_VERIFY(frameShown("languageOption_esTile"));
        key(Qt::Key_Down);
        QTRY_COMPARE(focusName(), QStringLiteral("languageOption_en"));
        QTRY_VERIFY(frameShown("languageOption_enTile"));
        QTRY_VERIFY(!frameShown("languageOption_esTile"));
        shot("remote-language-dialog.png");
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("languageDialog"));
        QTRY_COMPARE(focusName(), QStringLiteral("languageRow"));

        // Up to the back arrow, then select it.
        for (int i = 0; i < 3 && focusName() != QLatin1String("pageBackButton"); ++i)
            key(Qt::Key_Up);
        QTRY_VERIFY(focusedAndFramed("pageBackButton"));
        key(Qt::Key_Return);
        QTRY_COMPARE(root_->navigator()->depth(), 0);
        home_.waitForHome();
        QTRY_VERIFY2(focusedAndFramed("settingsButton"), qPrintable(focusName()));
    }

    // Unfavoriting the focused favorite in its details dialog destroys its
    // tile: back on the list, the next one holds the focus, framed.
    void favoritesNeighbourAfterRemoval() {
        const QList<catalog::CatalogItem> movies = {catalogItem(ContentType::vod, 4),
                                                    catalogItem(ContentType::vod, 5),
                                                    catalogItem(ContentType::vod, 6)};
        for (const auto& movie : movies)
            QVERIFY(test::result(service().database().toggleFavorite(movie)));
        QVERIFY2(home_.toTile(3), qPrintable(focusName()));
        key(Qt::Key_Return);
        waitShown("favoritesScreen");
        const QString second = "favorite_vod:" + movies.at(1).id;
        const QString third = "favorite_vod:" + movies.at(2).id;
        QTRY_VERIFY_WITH_TIMEOUT(focusOn("favorite_vod:" + movies.at(0).id), 10000);
        key(Qt::Key_Right);
        QTRY_VERIFY(focusedAndFramed(second));
        key(Qt::Key_Return);
        waitShown("contentDetailsDialog");
        QTRY_VERIFY(focusOn("playButton"));
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("favoriteButton"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!item(second), 10000);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("contentDetailsDialog"));
        QTRY_VERIFY2(focusedAndFramed(third), qPrintable(focusName()));
        shot("remote-favorites-after-removal.png");
        // The next arrow moves on from there, not from the back button.
        key(Qt::Key_Left);
        QTRY_VERIFY2(focusedAndFramed("favorite_vod:" + movies.at(0).id), qPrintable(focusName()));
        home_.backToHome();
    }

    // The grids' columns follow the window's width, the cells fit inside the
    // page margins: at the thresholds of each grid and around them.
    void gridColumnsFollowTheWindow_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("categories");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("posters");
        QTest::newRow("700") << 700 << 2 << 1 << 3;
        QTest::newRow("900") << 900 << 2 << 2 << 4;
        QTest::newRow("948") << 948 << 2 << 2 << 4;
        QTest::newRow("1000") << 1000 << 2 << 2 << 5;
        QTest::newRow("1280") << 1280 << 2 << 2 << 6;
    }
    void gridColumnsFollowTheWindow() {
        QFETCH(int, width);
        QFETCH(int, categories);
        QFETCH(int, channels);
        QFETCH(int, posters);
        QStringList movieCells;
        QStringList channelCells;
        {
            const auto favorites = test::result(service().database().loadFavoriteItems());
            for (const auto& favorite : favorites)
                (favorite.content_type == ContentType::live ? channelCells : movieCells)
                    << QString::fromLatin1(favorite.content_type == ContentType::live
                                               ? "favorite_live:"
                                               : "favorite_vod:") +
                           favorite.id;
        }
        // Enough favorites for a full row of the widest poster grid.
        for (int i = 0; movieCells.size() < 8 && i < 12; ++i) {
            const auto movie = catalogItem(ContentType::vod, i);
            if (!movieCells.contains("favorite_vod:" + movie.id) &&
                test::result(service().database().toggleFavorite(movie)))
                movieCells << "favorite_vod:" + movie.id;
        }
        for (int i = 0; channelCells.size() < 3 && i < 6; ++i) {
            const auto channel = catalogItem(ContentType::live, i);
            if (!channelCells.contains("favorite_live:" + channel.id) &&
                test::result(service().database().toggleFavorite(channel)))
                channelCells << "favorite_live:" + channel.id;
        }

        resize(width);
        QStringList tiles;
        for (int i = 0; i < 10; ++i)
            tiles << QStringLiteral("tile_%1").arg(i);

        openSection(1); // movies: categories, then every movie
        QTRY_VERIFY_WITH_TIMEOUT(item("categoryEntry_1"), 20000);
        QTRY_COMPARE(inFirstRow({"allItemsEntry", "categoryEntry_1", "categoryEntry_2"}),
                     categories);
        QVERIFY(insidePage("categoryEntry_1"));
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("allItemsEntry"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(item("tile_9"), 20000);
        QTRY_COMPARE(inFirstRow(tiles), posters);
        QVERIFY(insidePage(tiles.at(posters - 1)));
        home_.backToHome();

        openSection(0); // channels
        QTRY_VERIFY_WITH_TIMEOUT(item("allItemsEntry"), 20000);
        QTRY_VERIFY(focusOn("chip_live"));
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("allItemsEntry"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(item("tile_3"), 20000);
        QTRY_COMPARE(inFirstRow(tiles.mid(0, 4)), channels);
        QVERIFY(insidePage(tiles.at(channels - 1)));
        home_.backToHome();

        openSection(3); // favorites
        QTRY_VERIFY_WITH_TIMEOUT(item(movieCells.last()), 20000);
        QTRY_COMPARE(inFirstRow(movieCells), posters);
        QTRY_COMPARE(inFirstRow(channelCells), channels);
        QVERIFY(insidePage(movieCells.at(posters - 1)));
        home_.backToHome();
        resize(1280);
    }
};

QTEST_MAIN(RemoteFocusWindowTest)
#include "tst_remote_focus_window.moc"

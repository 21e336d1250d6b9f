// The catalog screens at the two window sizes a user meets most, 1280 x 720
// and 800 x 600, by keys only, over the local Xtream fixture on 127.0.0.1:
// the series poster flying to the series page and back, the focused
// continue-watching card whole in view, the long description of the details
// dialog read to its end, a right-to-left channel row, and the film
// placeholder of a missing poster. Focus frames are checked in a grab of the
// window; pictures go to build/screenshots/.
#include "catalog/service/catalog_service.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "fixture_provider/xtream_routes.h"
#include "screens/content_details_dialog_model.h"
#include "screens/failed_image_urls.h"
#include "shell/root/app_root_state.h"
#include "support/app_root_window.h"
#include "support/catalog_db_support.h"
#include "support/window_items.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;
using namespace std::chrono;
using catalog::ContentType;

namespace {

// Forty short lines, each its own sentence.
std::string fortyLines() {
    std::string out;
    for (int i = 1; i <= 40; ++i) {
        if (i > 1)
            out += "\\n";
        out += "L\\u00ednea " + std::to_string(i) + " de la sinopsis.";
    }
    return out;
}

// Every movie's details: the forty lines.
std::string vodInfo() {
    return "{\"info\":{\"name\":\"Pel\\u00edcula larga\",\"releasedate\":\"2019-05-01\","
           "\"plot\":\"" +
           fortyLines() +
           "\",\"genre\":\"Aventura\",\"duration_secs\":5400,\"rating\":7},"
           "\"movie_data\":{\"stream_id\":100000,\"name\":\"Pel\\u00edcula\","
           "\"container_extension\":\"mkv\"}}";
}

// Two channels: the first named right to left.
std::string liveStreams() {
    return "[{\"num\":1,\"name\":\"\\u0642\\u0646\\u0627\\u0629\",\"stream_type\":\"live\","
           "\"stream_id\":\"1000\",\"stream_icon\":\"\",\"epg_channel_id\":\"\","
           "\"category_id\":\"1\",\"tv_archive\":0},"
           "{\"num\":2,\"name\":\"Canal 2\",\"stream_type\":\"live\",\"stream_id\":\"1001\","
           "\"stream_icon\":\"\",\"epg_channel_id\":\"\",\"category_id\":\"1\",\"tv_archive\":0}]";
}

QRectF sceneRect(QQuickItem* item) {
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

bool near(const QRectF& a, const QRectF& b, qreal within = 1.5) {
    return qAbs(a.x() - b.x()) <= within && qAbs(a.y() - b.y()) <= within &&
           qAbs(a.width() - b.width()) <= within && qAbs(a.height() - b.height()) <= within;
}

QString rectText(const QRectF& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class ScreenSizesWindowTest : public QObject {
    Q_OBJECT

    test::AppRootWindow rig_;
    test::WindowFixture& window_ = rig_.window;
    AppRootState*& root_ = rig_.root;
    test::HomeNavigation& home_ = rig_.home;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    bool focusOn(const QString& name) { return window_.focusOn(name); }
    void key(Qt::Key k) { window_.key(k); }
    catalog::CatalogService& service() { return test::catalogServiceOf(*root_); }
    catalog::CatalogItem catalogItem(ContentType type, int index) {
        return test::result(service().database().loadCatalogPage(std::nullopt, 0, {}, type))
            .items.at(index);
    }
    void waitShown(const QString& name) {
        QTRY_VERIFY_WITH_TIMEOUT(test::itemSettled(item(name)), 20000);
    }
    void shot(const QString& name) {
        window_.restPointer(); // no hover highlight in the picture
        QVERIFY(window_.shot(name));
    }
    QString sizeName() {
        return QStringLiteral("%1x%2").arg(window_.get()->width()).arg(window_.get()->height());
    }

    // The focus frame of the control as the window draws it: along the middle
    // of each of its four sides, the grab shows the white border.
    bool frameInGrab(QQuickItem* control) {
        QQuickItem* border = test::childNamed(control, QStringLiteral("buttonFocusFrame"));
        if (!border)
            border = test::childNamed(control, QStringLiteral("focusBorder"));
        if (!border)
            return false;
        // A pill's ends are round: its straight sides only.
        const bool roundEnds = border->property("radius").toReal() > border->height() * 0.3;
        const QImage grab = window_->grabWindow();
        const qreal dpr = window_->devicePixelRatio();
        const QRectF r = sceneRect(border).adjusted(2, 2, -2, -2);
        int white = 0;
        int all = 0;
        auto sample = [&](qreal x, qreal y) {
            const QPoint p(int(x * dpr), int(y * dpr));
            if (!grab.rect().contains(p))
                return;
            ++all;
            const QColor c = grab.pixelColor(p);
            if (c.red() > 215 && c.green() > 215 && c.blue() > 215)
                ++white;
        };
        for (qreal t = 0.4; t <= 0.6; t += 0.025) {
            sample(r.left() + r.width() * t, r.top());
            sample(r.left() + r.width() * t, r.bottom());
            if (roundEnds)
                continue;
            sample(r.left(), r.top() + r.height() * t);
            sample(r.right(), r.top() + r.height() * t);
        }
        return all >= 16 && white == all;
    }
    // The named control holds the focus and the grab shows its frame, whole in the window.
    bool focusedAndDrawn(const QString& name) {
        QQuickItem* control = item(name);
        if (!control || !focusOn(name))
            return false;
        const QRectF window(0, 0, window_->width(), window_->height());
        return window.contains(sceneRect(control)) && frameInGrab(control);
    }
    // The item lies whole inside the window and inside every clip around it.
    bool wholeInView(QQuickItem* part) {
        if (!part)
            return false;
        const QRectF r = sceneRect(part);
        QRectF shown(0, 0, window_->width(), window_->height());
        for (QQuickItem* p = part->parentItem(); p; p = p->parentItem())
            if (p->clip())
                shown &= sceneRect(p);
        return shown.adjusted(-0.5, -0.5, 0.5, 0.5).contains(r);
    }

    // Home -> the section -> all entries -> the first tile holds the focus.
    void toFirstTile(int section) {
        home_.waitForHome();
        QVERIFY2(home_.toTile(section), qPrintable(window_.focusName()));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(item("allItemsEntry"), 20000);
        waitShown("catalogSectionScreen");
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("allItemsEntry"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(focusOn("tile_0"), 10000);
    }
    void sizes() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("800x600") << QSize(800, 600);
    }

  private slots:
    void initTestCase() {
        appLanguageNotifier().setValue(AppLanguage::es);
        fixture::XtreamFixtureOptions options;
        options.vodStreams = 6;
        options.series = 5;
        options.categoriesPerType = 2;
        options.seasons = 2;
        options.episodesPerSeason = 3;
        options.answers["get_live_streams"] = liveStreams();
        options.answers["get_vod_info"] = vodInfo();
        rig_.serveXtream(options);
        AppRootServices services = rig_.services();
        services.playerPageOpener = [](Navigator&, PlayerPageRequest) -> QCoro::Task<void> {
            co_return;
        };
        QVERIFY2(rig_.start(std::move(services)), qPrintable(window_.error()));
        home_.waitForHome();
    }

    // Each case starts on home, whatever the one before left open.
    void init() { rig_.backToHomeNow(); }

    void cleanupTestCase() { window_.reset(); }

    // The series poster flies from its tile into the series page's header,
    // and back to the tile when the page goes; the page takes its focus as
    // ever, and back on the grid the tile holds it again.
    void posterFliesToTheSeriesAndBack_data() { sizes(); }
    void posterFliesToTheSeriesAndBack() {
        QFETCH(QSize, size);
        window_.resize(size);
        toFirstTile(2);
        QQuickItem* tilePoster = test::childNamed(item("tile_0"), QStringLiteral("tilePoster"));
        QVERIFY(tilePoster);
        QTRY_VERIFY2(focusedAndDrawn("tile_0"), qPrintable(window_.focusName()));
        const QRectF onTile = sceneRect(tilePoster);

        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(item("seriesPoster"), 10000);
        QQuickItem* flight =
            test::childNamed(window_->contentItem(), QStringLiteral("posterFlight"));
        QVERIFY(flight);
        QVERIFY2(near(flight->property("fromRect").toRectF(), onTile),
                 qPrintable(rectText(flight->property("fromRect").toRectF()) + " vs " +
                            rectText(onTile)));
        // The page's focus does not wait for the poster.
        QTRY_VERIFY_WITH_TIMEOUT(focusOn("seriesFavoriteButton") || focusOn("seasonCard_1"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!flight->property("flying").toBool(), 10000);
        QQuickItem* header = item("seriesPoster");
        QTRY_VERIFY2(
            near(sceneRect(flight), sceneRect(header)),
            qPrintable(rectText(sceneRect(flight)) + " vs " + rectText(sceneRect(header))));
        QTRY_VERIFY_WITH_TIMEOUT(focusedAndDrawn("seasonCard_1"), 20000);
        shot("sizes-series-" + sizeName() + ".png");
        const QRectF onPage = sceneRect(header);

        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("seriesDetailScreen"));
        QVERIFY2(near(flight->property("fromRect").toRectF(), onPage),
                 qPrintable(rectText(flight->property("fromRect").toRectF())));
        QTRY_VERIFY_WITH_TIMEOUT(!flight->property("flying").toBool(), 10000);
        QTRY_VERIFY2(
            near(sceneRect(flight), sceneRect(tilePoster)),
            qPrintable(rectText(sceneRect(flight)) + " vs " + rectText(sceneRect(tilePoster))));
        QTRY_VERIFY2(focusedAndDrawn("tile_0"), qPrintable(window_.focusName()));
        QCOMPARE(tilePoster->opacity(), 1.0);
        home_.backToHome();
    }

    // The continue-watching row: the focused card shows whole, its name and
    // remaining time with it, on every card of the row.
    void continueCardWholeInView_data() { sizes(); }
    void continueCardWholeInView() {
        QFETCH(QSize, size);
        window_.resize(size);
        for (int i = 0; i < 3; ++i)
            test::result(service().database().savePlaybackProgress(
                catalogItem(ContentType::vod, i), minutes(90), std::nullopt, minutes(10 + i)));
        QObject* home = item("homeScreen")->findChild<QObject*>(QStringLiteral("homeModel"));
        QVERIFY(home);
        QMetaObject::invokeMethod(home, "reload");
        QTRY_VERIFY_WITH_TIMEOUT(item("continueCard_2"), 10000);
        home_.waitForHome();
        QVERIFY2(home_.toTile(0), qPrintable(window_.focusName()));
        shot("sizes-home-" + sizeName() + ".png");
        for (int i = 0; i < 4 && !window_.focusName().startsWith(QLatin1String("continueCard_"));
             ++i)
            key(Qt::Key_Down);
        // Down lands on the card below the tile; the row starts on its left.
        for (int i = 0; i < 3 && !focusOn("continueCard_0"); ++i)
            key(Qt::Key_Left);
        QTRY_VERIFY(focusOn("continueCard_0"));
        shot("sizes-home-continue-" + sizeName() + ".png");
        for (int card = 0; card < 3; ++card) {
            if (card > 0)
                key(Qt::Key_Right);
            const QString name = QStringLiteral("continueCard_%1").arg(card);
            QTRY_VERIFY2(focusedAndDrawn(name), qPrintable(window_.focusName()));
            for (const QString& part : {QStringLiteral("continueName_%1").arg(card),
                                        QStringLiteral("continueRemaining_%1").arg(card)})
                QTRY_VERIFY2(wholeInView(item(part)),
                             qPrintable(part + " at " + rectText(sceneRect(item(part)))));
        }
        for (int i = 0; i < 3; ++i)
            test::result(
                service().database().clearPlaybackProgress(catalogItem(ContentType::vod, i)));
        QMetaObject::invokeMethod(home, "reload");
        QTRY_VERIFY_WITH_TIMEOUT(!item("continueCard_0"), 10000);
    }

    // The details dialog opens at its top, the title whole and "Reproducir"
    // focused; its forty-line description is read to its end by Down, every
    // line shown whole on the way, and the close button never lies over it.
    void detailsDescriptionReadToItsEnd_data() { sizes(); }
    void detailsDescriptionReadToItsEnd() {
        QFETCH(QSize, size);
        window_.resize(size);
        toFirstTile(1);
        shot("sizes-section-" + sizeName() + ".png");
        key(Qt::Key_Return);
        waitShown("contentDetailsDialog");
        QQuickItem* description = item("detailsDescription");
        QVERIFY(description);
        QTRY_VERIFY_WITH_TIMEOUT(description->property("lineCount").toInt() >= 40, 10000);
        QTRY_VERIFY(focusOn("playButton"));
        shot("sizes-details-" + sizeName() + ".png");
        QTRY_VERIFY2(focusedAndDrawn("playButton"), qPrintable(window_.focusName()));
        QTRY_VERIFY(wholeInView(item("detailsTitle")));
        QVERIFY(wholeInView(item("detailsPoster")));

        QQuickItem* scroll = item("detailsScroll");
        QQuickItem* close = item("closeDetailsButton");
        QVERIFY(scroll && close);
        QVERIFY(!sceneRect(close).intersects(sceneRect(scroll)));
        const int lines = description->property("lineCount").toInt();
        const qreal lineHeight = description->height() / lines;
        QList<bool> seen(lines, false);
        const auto look = [&] {
            for (int i = 0; i < lines; ++i) {
                const QRectF line = description->mapRectToScene(
                    QRectF(0, i * lineHeight, description->width(), lineHeight));
                if (sceneRect(scroll).adjusted(-0.5, -0.5, 0.5, 0.5).contains(line))
                    seen[i] = true;
            }
        };
        look();
        QVERIFY(!seen.last());

        key(Qt::Key_Up);
        QTRY_VERIFY2(focusedAndDrawn("detailsReader"), qPrintable(window_.focusName()));
        const auto contentY = [scroll] { return scroll->property("contentY").toReal(); };
        const qreal end = scroll->property("contentHeight").toReal() - scroll->height();
        int steps = 0;
        while (focusOn("detailsReader") && steps++ < 60) {
            const qreal before = contentY();
            key(Qt::Key_Down);
            QTRY_VERIFY(contentY() > before || focusOn("playButton"));
            look();
            if (focusOn("detailsReader"))
                QTRY_VERIFY(frameInGrab(item("detailsReader")));
        }
        QVERIFY2(steps > 3, qPrintable(QString::number(steps)));
        QCOMPARE(contentY(), end);
        QVERIFY2(!seen.contains(false), qPrintable(QString::number(seen.indexOf(false))));
        QTRY_VERIFY2(focusedAndDrawn("playButton"), qPrintable(window_.focusName()));
        shot("sizes-details-end-" + sizeName() + ".png");

        // Back up: Up reads it backwards, then reaches the close button, and
        // the title shows whole again.
        key(Qt::Key_Up);
        QTRY_VERIFY(focusOn("detailsReader"));
        for (int i = 0; i < 60 && contentY() > 0; ++i) {
            const qreal before = contentY();
            key(Qt::Key_Up);
            QTRY_VERIFY(contentY() < before);
        }
        key(Qt::Key_Up);
        QTRY_VERIFY2(focusedAndDrawn("closeDetailsButton"), qPrintable(window_.focusName()));
        QVERIFY(wholeInView(item("detailsTitle")));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("contentDetailsDialog"));
        home_.backToHome();
    }

    // A poster that is not there, or whose address failed before, shows the
    // film icon: on a continue-watching card and in the details dialog.
    void missingPosterShowsTheFilm_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("none") << QString();
        QTest::newRow("failed") << QStringLiteral("http://127.0.0.1:9/posters/gone.jpg");
    }
    void missingPosterShowsTheFilm() {
        QFETCH(QString, address);
        if (!address.isEmpty())
            screens::FailedImageUrls::shared().add(address);
        const auto film = [](QQuickItem* holder) {
            return holder && test::findVisibleItem(holder, QStringLiteral("filmPlaceholder")) &&
                   !test::findVisibleItem(holder, QStringLiteral("imagePlaceholder"));
        };

        auto card =
            test::showView(QUrl(QStringLiteral("qrc:/Vindrel/Screens/ContinueWatchingCard.qml")),
                           {{QStringLiteral("itemName"), QStringLiteral("Sin cartel")},
                            {QStringLiteral("image"), address}},
                           QSize(300, 400));
        QVERIFY(card->rootObject());
        QTRY_VERIFY(film(qobject_cast<QQuickItem*>(card->rootObject())));

        catalog::CatalogItem movie;
        movie.id = QStringLiteral("1");
        movie.name = QStringLiteral("Sin cartel");
        movie.content_type = ContentType::vod;
        if (!address.isEmpty())
            movie.icon = address;
        screens::ContentDetailsDialogModel dialog(
            movie, std::nullopt,
            []() -> QCoro::Task<catalog::ContentDetails> { co_return catalog::ContentDetails{}; },
            false, {});
        dialog.start();
        QTRY_VERIFY(dialog.loaded());
        auto view = test::showView(screens::kContentDetailsDialogSource,
                                   {{QStringLiteral("dialog"), QVariant::fromValue(&dialog)}},
                                   QSize(800, 600));
        QVERIFY(view->rootObject());
        QTRY_VERIFY(film(test::findVisibleItem(qobject_cast<QQuickItem*>(view->rootObject()),
                                               QStringLiteral("detailsPoster"))));
    }

    // A channel named right to left starts at the left edge of its row, as
    // the line under it does.
    void rightToLeftChannelKeepsTheRowsAlignment_data() { sizes(); }
    void rightToLeftChannelKeepsTheRowsAlignment() {
        QFETCH(QSize, size);
        window_.resize(size);
        toFirstTile(0);
        QQuickItem* tile = item("tile_0");
        QQuickItem* name = test::findVisibleItem(tile, QStringLiteral("tileTitle"));
        QVERIFY(name);
        QCOMPARE(name->property("text").toString().at(0).direction(), QChar::DirAL);
        QQuickItem* line = test::findVisibleItem(tile, QStringLiteral("tileProgramme"));
        if (!line)
            line = test::findVisibleItem(tile, QStringLiteral("tileNoProgramme"));
        QVERIFY(line);
        shot("sizes-live-" + sizeName() + ".png");
        // Where each text's drawing starts in the grab: the name's first bright
        // column lies at the row's left edge, as the line's does.
        const QImage grab = window_->grabWindow();
        const auto firstInk = [&grab](QQuickItem* label) {
            const QRectF r = sceneRect(label);
            for (int x = int(r.left()); x < int(r.right()); ++x)
                for (int y = int(r.top()); y < int(r.bottom()); ++y) {
                    const QColor c = grab.pixelColor(x, y);
                    if (c.lightness() > 140)
                        return x - r.left();
                }
            return r.width();
        };
        const qreal nameStart = firstInk(name);
        const qreal lineStart = firstInk(line);
        QVERIFY2(nameStart < 12 && lineStart < 30,
                 qPrintable(QStringLiteral("%1 %2").arg(nameStart).arg(lineStart)));
        QCOMPARE(name->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft));
        QCOMPARE(line->property("effectiveHorizontalAlignment").toInt(), int(Qt::AlignLeft));
        home_.backToHome();
    }
};

QTEST_MAIN(ScreenSizesWindowTest)
#include "tst_screen_sizes_window.moc"

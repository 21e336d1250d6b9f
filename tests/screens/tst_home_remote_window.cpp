// The home screen, the details dialog, the series screen and the provider menu
// under a remote: arrows, select and back only, in a real window at 1280 x 720
// over the local Xtream fixture on 127.0.0.1. The player is a stand-in page
// that the test leaves with back, after saving a position as the player would.
// Every step checks which control holds the focus, that its frame shows and
// that the frame lies inside the window. Screenshots go to build/screenshots/.
#include "catalog/service/catalog_service.h"
#include "catalog/service/saved_provider_store.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/xtream_routes.h"
#include "platform/secure_store.h"
#include "screens/content_details_dialog_model.h"
#include "screens/home_screen_model.h"
#include "screens/qml_registration.h"
#include "shell/kit/page_route.h"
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

#include <QFile>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <mutex>

using namespace vindrel;
using namespace vindrel::shell;
using namespace std::chrono;
using catalog::ContentType;

namespace {

// A text of the given number of lines, each its own sentence.
std::string linesText(int count, const std::string& prefix) {
    std::string out;
    for (int i = 1; i <= count; ++i) {
        if (i > 1)
            out += "\\n";
        out += prefix + " " + std::to_string(i) + ": una frase que ocupa su propia l\\u00ednea.";
    }
    return out;
}

// Every movie's details: a description of 20 lines.
std::string longVodInfo() {
    return "{\"info\":{\"name\":\"Pel\\u00edcula larga\",\"releasedate\":\"2019-05-01\","
           "\"plot\":\"" +
           linesText(20, "L\\u00ednea") +
           "\",\"genre\":\"Aventura\",\"duration_secs\":5400,\"rating\":7},"
           "\"movie_data\":{\"stream_id\":100000,\"name\":\"Pel\\u00edcula\","
           "\"container_extension\":\"mkv\"}}";
}

// Two series, each with a description far longer than its place.
std::string seriesList() {
    return "[{\"num\":1,\"name\":\"Serie larga\",\"series_id\":\"5000\",\"cover\":\"\","
           "\"plot\":\"" +
           linesText(30, "Parte") +
           "\",\"rating\":\"8\",\"category_id\":\"1\"},"
           "{\"num\":2,\"name\":\"Serie corta\",\"series_id\":\"5001\",\"cover\":\"\","
           "\"plot\":\"" +
           linesText(30, "Parte") + "\",\"rating\":\"7\",\"category_id\":\"1\"}]";
}

// Movie details requests can be held back until the test lets them go.
struct DetailsGate {
    std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    int answer(const std::string& action) {
        if (action != "get_vod_info")
            return 0;
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return !held; });
        return 0;
    }
    void hold(bool value) {
        {
            std::lock_guard lock(mutex);
            held = value;
        }
        released.notify_all();
    }
};

} // namespace

class HomeRemoteWindowTest : public QObject {
    Q_OBJECT

    std::shared_ptr<DetailsGate> detailsGate_ = std::make_shared<DetailsGate>();
    test::AppRootWindow rig_;
    test::WindowFixture& window_ = rig_.window;
    AppRootState*& root_ = rig_.root;
    test::HomeNavigation& home_ = rig_.home;
    fixture::FixtureProvider& provider_ = rig_.provider;
    std::shared_ptr<platform::MemorySecureStore>& store_ = rig_.store;
    test::TempDir pageDir_;
    QList<PlayerPageRequest> played_;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    QString focusName() { return window_.focusName(); }
    bool focusOn(const QString& name) { return window_.focusOn(name); }
    void key(Qt::Key k) { window_.key(k); }
    catalog::CatalogService& service() { return rig_.service(); }
    catalog::CatalogItem catalogItem(ContentType type, int index) {
        return rig_.catalogItem(type, index);
    }
    void shot(const QString& name) { QVERIFY(rig_.restingShot(name)); }

    // The frame of the control: a focus frame's own border, a button's frame,
    // or the tile around a menu entry.
    QQuickItem* frameOf(QQuickItem* control) {
        if (!control)
            return nullptr;
        if (QQuickItem* border = test::childNamed(control, QStringLiteral("buttonFocusFrame")))
            return border;
        if (QQuickItem* tile = test::childNamed(control, QStringLiteral("menuEntryTile")))
            return test::childNamed(tile, QStringLiteral("focusBorder"));
        for (QQuickItem* child : control->childItems())
            if (child->objectName() == QLatin1String("focusBorder"))
                return child;
        return nullptr;
    }
    bool frameShown(QQuickItem* control) {
        QQuickItem* frame = frameOf(control);
        if (!frame || !frame->isVisible() || frame->opacity() < 1)
            return false;
        if (frame->objectName() == QLatin1String("buttonFocusFrame"))
            return true;
        QObject* line = frame->property("border").value<QObject*>();
        return line && qFuzzyCompare(line->property("width").toReal(), 3.0) &&
               line->property("color").value<QColor>() == QColor(Qt::white);
    }
    // The part of the item that its clipping ancestors let show, in the scene.
    QRectF shownRect(QQuickItem* control) {
        QRectF r = control->mapRectToScene(QRectF(0, 0, control->width(), control->height()));
        for (QQuickItem* p = control->parentItem(); p; p = p->parentItem())
            if (p->clip())
                r &= p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
        return r;
    }
    // The frame lies whole inside the window and inside every clip around it.
    bool insideWindow(QQuickItem* control) {
        QQuickItem* frame = frameOf(control);
        if (!frame)
            return false;
        const QRectF r = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
        const QRectF window(0, 0, window_->width(), window_->height());
        return window.contains(r) && shownRect(frame).adjusted(-0.5, -0.5, 0.5, 0.5).contains(r);
    }
    // The named control holds the focus, shows its frame, and the frame is in the window.
    bool focusedAndShown(const QString& name) {
        if (!focusOn(name))
            return false;
        QQuickItem* control = item(name);
        return control && frameShown(control) && insideWindow(control);
    }
    QString focusReport() {
        QQuickItem* focused = window_->activeFocusItem();
        QString out = focusName();
        for (QQuickItem* p = focused; p; p = p->parentItem()) {
            if (!p->objectName().isEmpty()) {
                const QRectF r = p->mapRectToScene(QRectF(0, 0, p->width(), p->height()));
                out += QStringLiteral(" [%1 at %2,%3 %4x%5 shown %6]")
                           .arg(p->objectName())
                           .arg(r.x())
                           .arg(r.y())
                           .arg(r.width())
                           .arg(r.height())
                           .arg(frameShown(p));
                break;
            }
        }
        return out;
    }
    // The title of the continue-watching card that holds the focus.
    QString focusedCardTitle() {
        for (QQuickItem* p = window_->activeFocusItem(); p; p = p->parentItem())
            if (p->objectName().startsWith(QLatin1String("continueCard_")))
                return p->parentItem()->property("itemName").toString();
        return {};
    }

    void waitShown(const QString& name) { rig_.waitShown(name); }
    // Home -> the section -> all entries -> the first tile, then select.
    void openFirstTile(int section) {
        home_.waitForHome();
        QVERIFY2(home_.toTile(section), qPrintable(focusName()));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(item("allItemsEntry"), 20000);
        waitShown("catalogSectionScreen");
        key(Qt::Key_Down);
        QTRY_VERIFY(focusOn("allItemsEntry"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(focusOn("tile_0"), 10000);
        key(Qt::Key_Return);
    }
    bool onPlayerPage() {
        const Navigator::Route* top = root_->navigator()->top();
        return top && top->source.fileName() == QLatin1String("StandInPlayer.qml") &&
               test::itemSettled(item("standInPlayer"));
    }

  private slots:
    void initTestCase() {
        appLanguageNotifier().setValue(AppLanguage::es);
        fixture::XtreamFixtureOptions options;
        options.liveStreams = 3;
        options.vodStreams = 6;
        options.categoriesPerType = 2;
        options.seasons = 2;
        options.episodesPerSeason = 4;
        options.answers["get_vod_info"] = longVodInfo();
        options.answers["get_series"] = seriesList();
        auto gate = detailsGate_;
        options.intercept = [gate](const std::string& action, const std::string&) {
            return gate->answer(action);
        };
        rig_.serveXtream(options);
        // Twelve more accounts: thirteen saved providers in all.
        catalog::SavedProviderStore saved(*store_);
        for (int i = 1; i <= 12; ++i) {
            const catalog::XtreamConfig config{QString::fromStdString(provider_.baseUrl()),
                                               QStringLiteral("cuenta%1").arg(i),
                                               QStringLiteral("clave")};
            waitForTask(saved.add(test::AppRootWindow::kProfile,
                                  QStringLiteral("Proveedor %1").arg(i), config, std::nullopt));
        }

        // The stand-in player: a page of its own that back closes.
        QFile page(pageDir_.path() + QStringLiteral("/StandInPlayer.qml"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("import QtQuick\n"
                   "FocusScope {\n"
                   "    objectName: \"standInPlayer\"\n"
                   "    focus: true\n"
                   "    property var navigator\n"
                   "    property int routeId\n"
                   "    property var page\n"
                   "    property bool dpadScope: true\n"
                   "    Rectangle { anchors.fill: parent; color: \"black\" }\n"
                   "    Item { width: 40; height: 40; focus: true; activeFocusOnTab: true }\n"
                   "}\n");
        page.close();

        AppRootServices services = rig_.services();
        const QUrl playerPage = QUrl::fromLocalFile(page.fileName());
        services.playerPageOpener = [this,
                                     playerPage](Navigator& navigator,
                                                 PlayerPageRequest request) -> QCoro::Task<void> {
            played_ << request;
            const QUrl source = playerPage;
            const QVariantMap props;
            co_await shell::pushPageAndWait(navigator, source, props);
        };
        QVERIFY2(rig_.start(std::move(services)), qPrintable(window_.error()));
        home_.waitForHome();
    }

    // Each case starts on home, whatever the one before left open.
    void init() { rig_.backToHomeNow(); }

    void cleanupTestCase() {
        detailsGate_->hold(false);
        window_.reset();
    }

    // The third of three cards played and returned from: the player saved its
    // position, so it leads the row now; the focus went with it, and select
    // asks about that film.
    void continueCardKeepsItsFilmAfterThePlayer() {
        for (int i = 0; i < 3; ++i)
            test::result(service().database().savePlaybackProgress(
                catalogItem(ContentType::vod, i), minutes(90), std::nullopt, minutes(10 + i)));
        QObject* home = item("homeScreen")->findChild<QObject*>(QStringLiteral("homeModel"));
        QVERIFY(home);
        QMetaObject::invokeMethod(home, "reload");
        QTRY_VERIFY_WITH_TIMEOUT(item("continueCard_2"), 10000);

        QVERIFY2(home_.toTile(0), qPrintable(focusName()));
        for (int i = 0; i < 3 && !focusName().startsWith(QLatin1String("continueCard_")); ++i)
            key(Qt::Key_Down);
        for (int i = 0; i < 3 && !focusOn("continueCard_2"); ++i)
            key(Qt::Key_Right);
        QTRY_VERIFY2(focusedAndShown("continueCard_2"), qPrintable(focusReport()));
        const QString third = focusedCardTitle();
        QVERIFY(!third.isEmpty());
        QCOMPARE(item("continueCard_0")->parentItem()->property("itemName").toString() == third,
                 false);

        key(Qt::Key_Return);
        waitShown("resumeDialog");
        QCOMPARE(item("resumeDialog")->property("title").toString(), third);
        QTRY_VERIFY(focusOn("resumeButton"));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(onPlayerPage(), 10000);
        QCOMPARE(played_.last().item.name, third);
        // The player saves where it stopped: this film is now the newest entry.
        test::result(service().database().savePlaybackProgress(played_.last().item, minutes(90),
                                                               std::nullopt, minutes(30)));
        key(Qt::Key_Escape);
        home_.waitForHome();

        // The row reloads with the film in front; the focus follows the film.
        QTRY_COMPARE_WITH_TIMEOUT(item("continueCard_0")->parentItem()->property("itemName"),
                                  QVariant(third), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedCardTitle(), third, 10000);
        QTRY_VERIFY2(focusedAndShown("continueCard_0"), qPrintable(focusReport()));
        shot("home-remote-continue-after-player.png");
        key(Qt::Key_Return);
        waitShown("resumeDialog");
        QCOMPARE(item("resumeDialog")->property("title").toString(), third);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("resumeDialog"));
        QTRY_VERIFY2(focusedAndShown("continueCard_0"), qPrintable(focusReport()));
        QCOMPARE(focusedCardTitle(), third);
    }

    // A 20-line description that arrives after the dialog has settled:
    // "Reproducir" stays in the window, the arrows keep the focus in it, and Up,
    // through the description, brings the close button with the title and the
    // poster.
    void longDescriptionKeepsTheFocusInView() {
        detailsGate_->hold(true);
        openFirstTile(1);
        waitShown("contentDetailsDialog");
        QTRY_VERIFY2(focusedAndShown("playButton"), qPrintable(focusReport()));
        detailsGate_->hold(false);
        QTRY_VERIFY_WITH_TIMEOUT(item("detailsDescription")
                                     ->property("text")
                                     .toString()
                                     .contains(QStringLiteral("Línea 20")),
                                 10000);
        QTRY_VERIFY2(focusedAndShown("playButton"), qPrintable(focusReport()));
        shot("home-remote-details-long.png");

        key(Qt::Key_Down);
        QTRY_VERIFY2(focusedAndShown("favoriteButton"), qPrintable(focusReport()));
        key(Qt::Key_Up);
        QTRY_VERIFY2(focusedAndShown("playButton"), qPrintable(focusReport()));
        // The text longer than its place is read first; at its top Up goes on.
        key(Qt::Key_Up);
        QTRY_VERIFY2(focusedAndShown("detailsReader"), qPrintable(focusReport()));
        key(Qt::Key_Up);
        QTRY_VERIFY2(focusedAndShown("closeDetailsButton"), qPrintable(focusReport()));
        // The top of the dialog shows again: the title and the poster whole.
        for (const QString& name :
             {QStringLiteral("detailsTitle"), QStringLiteral("detailsPoster")}) {
            QQuickItem* part = item(name);
            QVERIFY(part);
            const QRectF r = part->mapRectToScene(QRectF(0, 0, part->width(), part->height()));
            QTRY_VERIFY2(shownRect(part).adjusted(-0.5, -0.5, 0.5, 0.5).contains(r),
                         qPrintable(name));
        }
        shot("home-remote-details-top.png");
        key(Qt::Key_Down);
        QTRY_VERIFY2(focusedAndShown("playButton"), qPrintable(focusReport()));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("contentDetailsDialog"));
        home_.backToHome();
    }

    // The provider menu with thirteen providers in a 720 px window: every
    // entry down to "Gestionar proveedores" comes into view as the focus
    // reaches it, and back up to the first.
    void providerMenuScrollsToTheFocus() {
        home_.waitForHome();
        for (int i = 0; i < 6 && !focusOn("providerSelectorButton"); ++i)
            key(home_.onHeader() ? Qt::Key_Left : Qt::Key_Up);
        QTRY_VERIFY2(focusOn("providerSelectorButton"), qPrintable(focusReport()));
        key(Qt::Key_Return);
        waitShown("providerMenu");
        const QVariantList providers = root_->session()->providersValue();
        QCOMPARE(providers.size(), 13);
        QStringList order;
        for (const QVariant& p : providers)
            order << "menuEntry_" + p.toMap().value("id").toString();
        order << "menuEntry___add_source__"
              << "menuEntry___manage_sources__";
        // The active provider, the first, holds the focus.
        QTRY_VERIFY2(focusedAndShown(order.first()), qPrintable(focusReport()));
        for (int i = 1; i < order.size(); ++i) {
            key(Qt::Key_Down);
            QTRY_VERIFY2(focusedAndShown(order.at(i)),
                         qPrintable(order.at(i) + ": " + focusReport()));
        }
        shot("home-remote-provider-menu-end.png");
        for (int i = order.size() - 2; i >= 0; --i) {
            key(Qt::Key_Up);
            QTRY_VERIFY2(focusedAndShown(order.at(i)),
                         qPrintable(order.at(i) + ": " + focusReport()));
        }
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("providerMenu"));
        QTRY_VERIFY2(focusOn("providerSelectorButton"), qPrintable(focusReport()));
    }

    // The series description is longer than its place: Up from the favorite
    // button focuses it, Down and Up scroll it to its ends and then move on.
    void seriesDescriptionScrollsByRemote() {
        openFirstTile(2);
        waitShown("seriesDetailScreen");
        QTRY_VERIFY_WITH_TIMEOUT(focusedAndShown("seasonCard_1"), 20000);
        key(Qt::Key_Up);
        QTRY_VERIFY2(focusedAndShown("seriesFavoriteButton"), qPrintable(focusReport()));
        key(Qt::Key_Up);
        QTRY_VERIFY2(focusedAndShown("seriesDescriptionArea"), qPrintable(focusReport()));
        QQuickItem* scroll = item("seriesDescriptionScroll");
        QVERIFY(scroll);
        const auto contentY = [scroll] { return scroll->property("contentY").toReal(); };
        const qreal end =
            scroll->property("contentHeight").toReal() - scroll->height(); // from the top
        QVERIFY2(end > 100, qPrintable(QString::number(end)));
        QCOMPARE(contentY(), 0.0);

        // Down scrolls step by step to the end, then moves on to the button.
        qreal last = contentY();
        int steps = 0;
        while (focusOn("seriesDescriptionArea") && steps++ < 40) {
            key(Qt::Key_Down);
            QTRY_VERIFY(contentY() > last || focusOn("seriesFavoriteButton"));
            QVERIFY(!focusOn("seriesFavoriteButton") || qFuzzyCompare(contentY() + 1, end + 1));
            last = contentY();
        }
        QVERIFY2(steps > 2, qPrintable(QString::number(steps)));
        QTRY_VERIFY2(focusedAndShown("seriesFavoriteButton"), qPrintable(focusReport()));
        QCOMPARE(contentY(), end);
        shot("home-remote-series-description-end.png");

        // Up comes back to it where it was, scrolls it back, then leaves it upwards.
        key(Qt::Key_Up);
        QTRY_VERIFY2(focusedAndShown("seriesDescriptionArea"), qPrintable(focusReport()));
        QCOMPARE(contentY(), end);
        for (int i = 0; i < 40 && contentY() > 0; ++i) {
            const qreal before = contentY();
            key(Qt::Key_Up);
            QTRY_VERIFY(contentY() < before);
            QVERIFY(focusOn("seriesDescriptionArea"));
        }
        QCOMPARE(contentY(), 0.0);
        key(Qt::Key_Up);
        QTRY_VERIFY2(focusedAndShown("backButton"), qPrintable(focusReport()));
    }

    // Back from an episode, the episode just watched holds the focus: the one
    // the player went on to, or the one it played to the end.
    void seriesFocusReturnsToTheWatchedEpisode() {
        openFirstTile(2);
        waitShown("seriesDetailScreen");
        QTRY_VERIFY_WITH_TIMEOUT(focusedAndShown("seasonCard_1"), 20000);
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(item("episodeRow_1_4") && item("episodeRow_1_1"), 10000);
        QTRY_VERIFY(item("episodeRow_1_1")->mapToScene(QPointF()).y() >
                    item("seasonCard_1")->mapToScene(QPointF()).y() + 20);
        for (const char* row : {"episodeRow_1_1", "episodeRow_1_2", "episodeRow_1_3"}) {
            key(Qt::Key_Down);
            QTRY_VERIFY2(focusedAndShown(row), qPrintable(focusReport()));
        }

        // The player plays the third episode, then goes on to the fourth and is left there.
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(onPlayerPage(), 10000);
        QVERIFY(played_.last().episode);
        QCOMPARE(played_.last().episode->episode_number, 3);
        const QList<catalog::CatalogEpisode> episodes =
            waitForTask(service().loadEpisodePage(played_.last().item, 0, 1)).items;
        QCOMPARE(episodes.size(), 4);
        test::result(service().database().savePlaybackProgress(played_.last().item, minutes(45),
                                                               episodes.at(3), minutes(20)));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!onPlayerPage());
        waitShown("seriesDetailScreen");
        QTRY_VERIFY2(focusedAndShown("episodeRow_1_4"), qPrintable(focusReport()));
        shot("home-remote-series-after-episode.png");

        // The second episode played to its end: the next one waits at its start,
        // and the second, just watched, holds the focus.
        key(Qt::Key_Up);
        QTRY_VERIFY2(focusedAndShown("episodeRow_1_3"), qPrintable(focusReport()));
        key(Qt::Key_Up);
        QTRY_VERIFY2(focusedAndShown("episodeRow_1_2"), qPrintable(focusReport()));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(onPlayerPage(), 10000);
        QCOMPARE(played_.last().episode->episode_number, 2);
        test::result(service().database().savePlaybackProgress(played_.last().item, minutes(40),
                                                               episodes.at(1), minutes(39)));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!onPlayerPage());
        waitShown("seriesDetailScreen");
        QTRY_VERIFY2(focusedAndShown("episodeRow_1_2"), qPrintable(focusReport()));
        // The next arrow goes on from there.
        key(Qt::Key_Down);
        QTRY_VERIFY2(focusedAndShown("episodeRow_1_3"), qPrintable(focusReport()));
    }

    // The facts of the details dialog: a line without facts is left out with
    // its spacing; with no fact at all the block takes no space.
    void detailsFactLines_data() {
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("genre");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("firstLine");
        QTest::addColumn<bool>("secondLine");
        QTest::newRow("none") << ""
                              << ""
                              << "" << false << false;
        QTest::newRow("genre only") << ""
                                    << "Drama"
                                    << "" << false << true;
        QTest::newRow("year only") << "2019"
                                   << ""
                                   << "" << true << false;
        QTest::newRow("both lines") << "2019"
                                    << ""
                                    << "Estrenos" << true << true;
    }
    void detailsFactLines() {
        QFETCH(QString, year);
        QFETCH(QString, genre);
        QFETCH(QString, category);
        QFETCH(bool, firstLine);
        QFETCH(bool, secondLine);
        catalog::CatalogItem movie;
        movie.id = QStringLiteral("1");
        movie.name = QStringLiteral("Sin datos");
        movie.content_type = ContentType::vod;
        catalog::ContentDetails details;
        if (!year.isEmpty())
            details.year = year;
        if (!genre.isEmpty())
            details.genre = genre;
        screens::ContentDetailsDialogModel dialog(
            movie, category.isEmpty() ? std::nullopt : std::optional(category),
            [details]() -> QCoro::Task<catalog::ContentDetails> { co_return details; }, false, {});
        dialog.start();
        QTRY_VERIFY(dialog.loaded());
        auto view = test::showView(screens::kContentDetailsDialogSource,
                                   {{QStringLiteral("dialog"), QVariant::fromValue(&dialog)}},
                                   QSize(1280, 720));
        QVERIFY(view->rootObject());
        auto* root = qobject_cast<QQuickItem*>(view->rootObject());
        QQuickItem* heading = test::findVisibleItem(root, QStringLiteral("detailsHeading"));
        QQuickItem* title = test::findVisibleItem(root, QStringLiteral("detailsTitle"));
        QVERIFY(heading && title);
        QCOMPARE(test::findVisibleItem(root, QStringLiteral("detailsFactsFirstLine")) != nullptr,
                 firstLine);
        QCOMPARE(test::findVisibleItem(root, QStringLiteral("detailsFactsSecondLine")) != nullptr,
                 secondLine);
        // Each line shown is one row of 32 px chips under a 12 px gap.
        const qreal lines = qreal(firstLine) + qreal(secondLine);
        QTRY_COMPARE(heading->height(), title->height() + lines * (12 + 32));
    }

    // A page over home holds the reload after a return back: the section
    // screen's route ends while another page still covers home (as when a
    // section replaces itself), and home reloads once, after its wait.
    void aCoveringPageHoldsTheReloadBack() {
        home_.waitForHome();
        auto* home = qobject_cast<screens::HomeScreenModel*>(
            item("homeScreen")->findChild<QObject*>(QStringLiteral("homeModel")));
        QVERIFY(home);
        QVERIFY(!home->routeTransitionRunning());
        QVERIFY2(home_.toTile(1), qPrintable(focusName()));
        key(Qt::Key_Return);
        waitShown("catalogSectionScreen");
        QVERIFY(home->routeTransitionRunning());
        const int section = root_->navigator()->top()->id;
        QSignalSpy reloaded(home, &screens::HomeScreenModel::reloadedAfterReturn);
        const int cover = root_->navigator()->push(
            QUrl::fromLocalFile(pageDir_.path() + QStringLiteral("/StandInPlayer.qml")));
        QVERIFY(root_->navigator()->remove(section));
        QVERIFY(home->routeTransitionRunning());
        QCOMPARE(reloaded.count(), 0);
        QVERIFY(reloaded.wait(5000));            // the wait's limit, 1 s
        QVERIFY(home->routeTransitionRunning()); // still covered
        QVERIFY(root_->navigator()->remove(cover));
        QVERIFY(!home->routeTransitionRunning());
        home_.waitForHome();
        QCOMPARE(reloaded.count(), 1);
    }
};

QTEST_MAIN(HomeRemoteWindowTest)
#include "tst_home_remote_window.moc"

// The favorites screen under a remote when it has nothing to list: with no
// favorite, when the list fails to load, and when a reload fails behind the
// details dialog. The back arrow, the only control beside the text, holds the
// focus at once, framed and inside the window; no hidden tile keeps it. In a
// real window at 1280 x 720 over the local Xtream fixture on 127.0.0.1.
#include "catalog/service/catalog_service.h"
#include "common/detached_task.h"
#include "common/translation.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/xtream_routes.h"
#include "forwarding_screen_catalog.h"
#include "platform/secure_store.h"
#include "screens/favorites_model.h"
#include "screens/qml_registration.h"
#include "screens/screens_logging.h"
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

#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;
using catalog::ContentType;

namespace {

// The real catalog, whose favorites list fails on demand.
class FailingFavoritesCatalog final : public test::ForwardingScreenCatalog {
  public:
    using ForwardingScreenCatalog::ForwardingScreenCatalog;
    bool failItems = false;

    QCoro::Task<QList<catalog::CatalogItem>> loadFavoriteItems() override {
        if (failItems)
            throw std::runtime_error("SQLite error: database disk image is malformed");
        co_return co_await real.loadFavoriteItems();
    }
};

} // namespace

class FavoritesFocusWindowTest : public QObject {
    Q_OBJECT

    test::AppRootWindow rig_;
    test::WindowFixture& window_ = rig_.window;
    AppRootState*& root_ = rig_.root;
    test::HomeNavigation& home_ = rig_.home;
    QString problem_;

    QQuickItem* item(const QString& name) { return window_.item(name); }
    QString focusName() { return window_.focusName(); }
    void key(Qt::Key k) { window_.key(k); }
    catalog::CatalogService& service() { return rig_.service(); }
    catalog::CatalogItem movie(int index) {
        return test::result(
                   service().database().loadCatalogPage(std::nullopt, 0, {}, ContentType::vod))
            .items.at(index);
    }
    // The named focus frame holds the focus, is shown with its 3 px white
    // border, and lies inside the window.
    bool framedInside(const QString& name) {
        problem_.clear();
        QQuickItem* control = item(name);
        QQuickItem* focused = window_->activeFocusItem();
        if (!control || focused != control) {
            problem_ = name + QStringLiteral(" expected, focus on ") + focusName();
            return false;
        }
        QQuickItem* border = test::childNamed(control, QStringLiteral("focusBorder"));
        QObject* line = border ? border->property("border").value<QObject*>() : nullptr;
        if (!control->isVisible() || !line ||
            !qFuzzyCompare(line->property("width").toReal(), 3.0) ||
            line->property("color").value<QColor>() != QColor(Qt::white)) {
            problem_ = name + QStringLiteral(" hidden or without its frame");
            return false;
        }
        const QRectF r = border->mapRectToScene(QRectF(0, 0, border->width(), border->height()));
        if (!QRectF(0, 0, window_->width(), window_->height()).contains(r)) {
            problem_ = name + QStringLiteral(" outside the window");
            return false;
        }
        return true;
    }
    void expectFocus(const QString& name) {
        QTRY_VERIFY2_WITH_TIMEOUT(framedInside(name), qPrintable(problem_), 10000);
    }
    // The pointer stays where it rested at the start: moving it would end the
    // keyboard highlight the picture is meant to show.
    void shot(const QString& name) { QVERIFY(window_.shot(name)); }
    // The favorites screen over the given catalog, as home opens it.
    void openFavorites(catalog::CatalogRoles catalog) {
        screens::ScreenServices services{
            std::move(catalog), root_->navigator(), {}, &Clock::system()};
        startDetached(screens::openFavoritesScreen(std::move(services)), lcScreens(),
                      QStringLiteral("test: favorites"));
        QTRY_VERIFY_WITH_TIMEOUT(test::itemSettled(item("favoritesScreen")), 20000);
    }

  private slots:
    void initTestCase() {
        appLanguageNotifier().setValue(AppLanguage::es);
        fixture::XtreamFixtureOptions options;
        options.liveStreams = 4;
        options.vodStreams = 6;
        options.series = 2;
        options.categoriesPerType = 1;
        rig_.serveXtream(options);

        QVERIFY2(rig_.start(), qPrintable(window_.error()));
        home_.waitForHome();
    }

    void cleanupTestCase() { window_.reset(); }

    // No favorite yet: opened from its home tile, the back arrow holds the
    // focus before any arrow; select on it goes home.
    void emptyListFocusesTheBackArrow() {
        for (int i = 0; i < 6 && !focusName().startsWith(QLatin1String("sectionTile")); ++i)
            key(Qt::Key_Down);
        for (int i = 0; i < 4 && !window_.focusOn("sectionTile3"); ++i)
            key(Qt::Key_Right);
        QTRY_VERIFY2(window_.focusOn("sectionTile3"), qPrintable(focusName()));
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(test::itemSettled(item("favoritesScreen")), 20000);
        QTRY_COMPARE(item("favoritesMessage")->property("text").toString(),
                     QStringLiteral("Todavía no tienes favoritos."));
        expectFocus("backButton");
        shot("favorites_empty_focus.png");
        key(Qt::Key_Down); // nothing else on the page
        expectFocus("backButton");
        key(Qt::Key_Return);
        home_.waitForHome();
    }

    // The first load fails: the back arrow holds the focus beside the text.
    void failedListFocusesTheBackArrow() {
        auto catalog = std::make_shared<FailingFavoritesCatalog>(service());
        catalog->failItems = true;
        openFavorites(catalog);
        QTRY_VERIFY(item("favoritesMessage"));
        QVERIFY(!item("favoritesMessage")->property("text").toString().isEmpty());
        expectFocus("backButton");
        key(Qt::Key_Escape);
        home_.waitForHome();
    }

    // A reload fails while a tile held the focus (the favorite toggled in its
    // details dialog): back on the page the hidden tile does not keep it.
    void failedReloadLeavesNoHiddenFocus() {
        const catalog::CatalogItem first = movie(0);
        QVERIFY(test::result(service().database().toggleFavorite(first)));
        QVERIFY(test::result(service().database().toggleFavorite(movie(1))));
        auto catalog = std::make_shared<FailingFavoritesCatalog>(service());
        openFavorites(catalog);
        expectFocus("favorite_vod:" + first.id);
        key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(test::itemSettled(item("contentDetailsDialog")), 20000);
        QTRY_VERIFY(window_.focusOn("playButton"));
        key(Qt::Key_Down);
        QTRY_VERIFY(window_.focusOn("favoriteButton"));
        catalog->failItems = true;
        key(Qt::Key_Return); // unfavorites it; the reload behind the dialog fails
        QTRY_VERIFY_WITH_TIMEOUT(item("favoritesMessage"), 10000);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!item("contentDetailsDialog"));
        expectFocus("backButton");
        shot("favorites_failed_reload_focus.png");
        key(Qt::Key_Escape);
        home_.waitForHome();
    }
};

QTEST_MAIN(FavoritesFocusWindowTest)
#include "tst_favorites_focus_window.moc"

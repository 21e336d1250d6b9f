// The catalog section screen over a generated catalog of 200,000 movies (the
// local Xtream server, imported by the player's own code), in a real window of
// 1280 x 720: how long "all movies" takes to show its first page, the longest
// stall of the UI thread while Down is held in the grid, on a jump to the last
// page and while Up is held there, the number of tile delegates alive and the
// resident memory.
//
//   ./dev bench bench_section_screen   (needs a display: run under xvfb-run)
//   build-bench/bench/bench_section_screen [movies] [held key presses]
#include "bench_support.h"
#include "catalog/service/catalog_service.h"
#include "common/wait_for.h"
#include "fixture_provider/xtream_routes.h"
#include "screens/catalog_section_model.h"
#include "screens/qml_registration.h"
#include "shell/kit/poster_image_cache.h"
#include "shell/kit/qml_registration.h"
#include "support/temp_dir.h"

#include <httplib.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cstdio>
#include <fstream>

using namespace vindrel;

namespace {

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

int tileDelegates(QQuickItem* grid) {
    auto* content = grid->property("contentItem").value<QQuickItem*>();
    int n = 0;
    for (QQuickItem* child : content->childItems())
        n += child->objectName().startsWith(QLatin1String("tile_")) && child->isVisible();
    return n;
}

double residentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The UI thread's heartbeat: the longest gap between 5 ms ticks is how long it was busy.
struct Heartbeat {
    QElapsedTimer beat;
    QTimer ticker;
    qint64 longest = 0;
    Heartbeat() {
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout,
                         [this] { longest = std::max(longest, beat.restart()); });
    }
    void start() {
        longest = 0;
        beat.start();
        ticker.start();
    }
    qint64 stop() {
        ticker.stop();
        return std::max(longest, beat.elapsed());
    }
};

// Waits for a condition; says so when it never came.
template <class F> void waitFor(F condition, int ms, const char* what) {
    if (!QTest::qWaitFor(condition, ms))
        std::printf("timed out waiting for %s\n", what);
}

void holdKey(QQuickWindow& window, Qt::Key key, int presses) {
    // A held key: repeated presses marked as auto-repeat, one per 16 ms frame.
    for (int i = 0; i < presses; ++i) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), i > 0);
        QCoreApplication::sendEvent(&window, &press);
        QTest::qWait(16);
    }
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &release);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int movies = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int presses = argc > 2 ? std::atoi(argv[2]) : 600;

    fixture::XtreamFixtureOptions options;
    options.vodStreams = std::uint64_t(movies);
    options.liveStreams = 20;
    options.series = 20;
    options.categoriesPerType = 20;
    fixture::FixtureProvider provider;
    provider.addRoutes(
        [options](fixture::FixtureProvider& p) { fixture::addXtreamRoutes(p, options); });
    provider.start();
    test::TempDir dir;
    catalog::CatalogService service(dir.path());
    QElapsedTimer importTime;
    importTime.start();
    waitForTask(service.activateProvider(
        catalog::XtreamConfig{QString::fromStdString(provider.baseUrl()), "demo", "demo"},
        "bench"));
    waitForTask(service.prepareCatalog());
    std::printf("catalog of %d movies imported in %.1f s\n", movies, importTime.elapsed() / 1000.0);

    screens::registerScreensQml();
    QQmlEngine engine;
    shell::prepareQmlEngine(engine);
    engine.addImageProvider(shell::kPosterImageProviderId,
                            shell::posterImageCache().createProvider());
    QQuickWindow window;
    window.resize(1280, 720);
    QQmlComponent component(&engine,
                            QUrl(QStringLiteral("qrc:/Vindrel/Screens/CatalogSectionScreen.qml")));
    QObject* object = component.createWithInitialProperties({{"contentType", "vod"}});
    if (!object) {
        std::printf("%s\n", qPrintable(component.errorString()));
        return 1;
    }
    auto* screen = qobject_cast<QQuickItem*>(object);
    auto* model = screen->property("model").value<screens::CatalogSectionModel*>();
    model->setCatalog(catalog::borrowedRoles(service));
    screen->setParentItem(window.contentItem());
    screen->setSize(QSizeF(1280, 720));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.requestActivate();
    waitFor([&] { return !model->loadingCategories(); }, 20000, "the categories");

    bool ok = true;
    Heartbeat heart;

    // Entering "all movies": until the first tile shows its title on screen.
    QElapsedTimer enter;
    heart.start();
    enter.start();
    model->enterCategoryAt(0);
    waitFor(
        [&] {
            QQuickItem* tile = findItem(screen, QStringLiteral("tile_0"));
            return tile && tile->property("loaded").toBool();
        },
        20000, "the first tile");
    bool swapped = false;
    {
        // frameSwapped comes from the render thread: queued to a receiver that
        // goes with this block, so no late call writes to `swapped` from there.
        QObject receiver;
        QObject::connect(
            &window, &QQuickWindow::frameSwapped, &receiver, [&swapped] { swapped = true; },
            Qt::QueuedConnection);
        waitFor([&] { return swapped; }, 5000, "a frame");
    }
    const qint64 firstPage = enter.elapsed();
    heart.stop();
    std::printf("first page of all %d movies shown: %lld ms (target 300) %s\n", model->totalCount(),
                firstPage, bench::verdict(firstPage <= 300));
    ok = ok && firstPage <= 300;

    QQuickItem* grid = findItem(screen, QStringLiteral("itemGrid"));
    waitFor(
        [&] {
            return window.activeFocusItem() && window.activeFocusItem()->objectName() == "tile_0";
        },
        5000, "the focus on the first tile");

    struct Phase {
        const char* name;
        std::function<void()> run;
    };
    const Phase phases[] = {
        {"Down held from the top", [&] { holdKey(window, Qt::Key_Down, presses); }},
        {"jump to the last page",
         [&] {
             grid->setProperty("currentIndex", model->totalCount() - 1);
             QMetaObject::invokeMethod(grid, "positionViewAtEnd");
             waitFor([&] { return model->cachedPages().contains((model->totalCount() - 1) / 40); },
                     10000, "the last page");
             QTest::qWait(200);
         }},
        {"Up held from the end", [&] { holdKey(window, Qt::Key_Up, presses / 2); }},
        {"Down held to the end", [&] { holdKey(window, Qt::Key_Down, presses / 2); }},
    };
    for (const Phase& phase : phases) {
        heart.start();
        phase.run();
        const qint64 stall = heart.stop();
        std::printf("%-24s longest UI stall %3lld ms (target 50) %s; row %d, %d tile delegates, "
                    "%d pages cached, RSS %.0f MB\n",
                    phase.name, stall, bench::verdict(stall <= 50),
                    grid->property("currentIndex").toInt() / 6, tileDelegates(grid),
                    int(model->cachedPages().size()), residentMb());
        ok = ok && stall <= 50;
    }
    std::printf("peak resident memory %.0f MB\n", bench::peakMemoryMb());
    delete object;
    return ok ? 0 : 2;
}

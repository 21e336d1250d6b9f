// Select to the first frame in the application, as a user does it: the real application
// root in a window at 1280 x 720 over the real catalog service, the local Xtream server
// on 127.0.0.1 (user demo), the real player on libmpv. Three ways to start playback,
// 10 times each: Return on a live channel's row of the section screen, Return on a
// movie's "Reproducir" in its details dialog, and Return on a catch-up row of a live
// channel's guide. Each is timed from the key to the first frame drawn from the new
// source, with where the time went:
//   resolve          the key to the player's route going onto the navigator (the source
//                    resolved; for the movie the dialog closed first)
//   page built       the route to its page made (the page's QML, synchronously)
//   page to open     the page made to the open's start (the start position read, the old
//                    picture released)
//   core start       the open's start to the engine core made and its view handed out
//   to the request   the core to the stream's request reaching the server (the view
//                    attached, the engine's settings, loadfile)
//   to loaded        the request to the file loaded (initialised)
//   to first frame   loaded to the first frame drawn from it (a step seen after the frame
//                    counts as none)
// and, apart, when the page's entering transition ended (from the key).
// Between two selects the player is left and its engine cores are let go, so every
// select starts as the first one of a session does (the very first one also starts
// the engine library).
// Targets: p95 500 ms for the channel and the movie.
// Usage: bench_select_to_frame [selects of each kind, default 10]. Needs a display (./dev
// bench runs it under Xvfb). VINDREL_SOFTWARE_VIDEO=1 draws with the software video item.
// A picture of the player right after each kind's first frame goes to screenshots/
// beside the benchmark's folder.
#include "bench_support.h"
#include "catalog/service/catalog_service.h"
#include "common/translation.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/media_routes.h"
#include "fixture_provider/xtream_routes.h"
#include "platform/secure_store.h"
#include "playback/mpv_core.h"
#include "playback/mpv_engine_player.h"
#include "playback/player_page_opener.h"
#include "playback/player_screen.h"
#include "playback/video_platform_adapter.h"
#include "screens/qml_registration.h"
#include "shell/kit/navigator.h"
#include "shell/kit/poster_image_cache.h"
#include "shell/root/app_root_state.h"
#include "support/app_root_window.h"
#include "support/window_fixture.h"
#include "support/window_items.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vindrel;
using Steady = std::chrono::steady_clock;

namespace {

const QString kProfile = QStringLiteral("default");
constexpr int kWaitMs = 30000;

double msBetween(Steady::time_point a, Steady::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The first media request after the mark, as the server saw it arrive.
class RequestClock {
  public:
    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
        seen_.reset();
    }
    void saw(const std::string& path) {
        const auto now = Steady::now();
        if (path.rfind("/live/", 0) != 0 && path.rfind("/movie/", 0) != 0 &&
            path.rfind("/timeshift/", 0) != 0)
            return;
        std::lock_guard lock(mutex_);
        if (armed_ && !seen_) {
            seen_ = now;
            path_ = path;
        }
    }
    std::optional<Steady::time_point> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::string path() {
        std::lock_guard lock(mutex_);
        return path_;
    }

  private:
    std::mutex mutex_;
    bool armed_ = false;
    std::optional<Steady::time_point> seen_;
    std::string path_;
};

// Waits in the event loop (no sleeping in between: the UI thread runs as it would)
// until the condition holds; false when it never did.
bool waitUntil(const std::function<bool()>& condition, int ms = kWaitMs) {
    if (condition())
        return true;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    bool met = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            met = true;
            loop.quit();
        }
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    tick.start();
    limit.start(ms);
    loop.exec();
    return met;
}

enum Step { resolved, built, opening, core, requested, loaded, frame, transition, stepCount };
constexpr const char* kStepNames[] = {"resolve",        "page built", "page to open",  "core start",
                                      "to the request", "to loaded",  "to first frame"};

// One select: the time of each step after the key, in ms; negative when not seen.
struct Select {
    double at[stepCount];
    Select() { std::fill(std::begin(at), std::end(at), -1.0); }
};

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const int index =
        std::clamp(int(std::ceil(p * double(values.size()))) - 1, 0, int(values.size()) - 1);
    return values[std::size_t(index)];
}

class Bench {
  public:
    Bench() {
        fixture::XtreamFixtureOptions options;
        options.liveStreams = 6;
        options.vodStreams = 6;
        options.series = 2;
        options.categoriesPerType = 1;
        provider_.addRoutes(
            [options](fixture::FixtureProvider& p) { fixture::addXtreamRoutes(p, options); });
        provider_.addRoutes(fixture::addMediaRoutes);
        test::addPosterRoutes(provider_);
        provider_.server().set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response&) {
                requests_.saw(request.path);
                return httplib::Server::HandlerResponse::Unhandled;
            });
        provider_.start();
        // The media are made by ffmpeg and read in at the first request: done now,
        // outside the timing.
        fixture::preloadMedia();
        test::saveActiveXtreamProvider(*store_, kProfile, provider_.baseUrl());
    }

    bool start() {
        screens::registerScreensQml();
        window_.engine().addImageProvider(shell::kPosterImageProviderId,
                                          shell::posterImageCache().createProvider());
        shell::AppRootServices services =
            test::catalogRootServices(store_, QString::fromStdString(folder_), kProfile);
        playback::PlayerPageServices player;
        player.catalog = [this]() -> catalog::CatalogRoles {
            return root_ ? root_->session()->catalogService().catalogRoles()
                         : catalog::CatalogRoles();
        };
        services.playerPageOpener = playback::makePlayerPageOpener(std::move(player));
        root_ = new shell::AppRootState(std::move(services), &window_.engine());
        if (!window_.showAppRoot(root_, QSize(1280, 720))) {
            std::fprintf(stderr, "the window did not show: %s\n", qPrintable(window_.error()));
            return false;
        }
        root_->start();
        return waitForHome();
    }

    // Return on a live channel's row, `count` times, alternating between two rows.
    std::vector<Select> channels(int count) {
        std::vector<Select> selects;
        if (!openSection(0))
            return selects;
        for (int i = 0; i < count; ++i) {
            const QString tile = QStringLiteral("tile_%1").arg(i % 2);
            if (!focusTile(tile))
                break;
            selects.push_back(timeSelect(nullptr, i == 0 ? "select-channel.png" : nullptr));
            if (!leavePlayer())
                break;
        }
        backToHome();
        return selects;
    }

    // Return on "Reproducir" in a movie's details dialog, `count` times.
    std::vector<Select> movies(int count) {
        std::vector<Select> selects;
        if (!openSection(1))
            return selects;
        for (int i = 0; i < count; ++i) {
            const QString tile = QStringLiteral("tile_%1").arg(i % 2);
            if (!focusTile(tile))
                break;
            window_.key(Qt::Key_Return);
            if (!waitUntil([&] { return window_.focusOn(QStringLiteral("playButton")); }) ||
                !waitUntil([&] { return test::itemSettled(window_.item("playButton")); })) {
                std::fprintf(stderr, "movie: the details dialog did not show\n");
                break;
            }
            selects.push_back(timeSelect(nullptr, i == 0 ? "select-movie.png" : nullptr));
            if (!leavePlayer())
                break;
        }
        backToHome();
        return selects;
    }

    // Return on a catch-up row of a live channel's guide, `count` times; back on the
    // channel between two.
    std::vector<Select> catchups(int count) {
        std::vector<Select> selects;
        if (!openSection(0) || !focusTile(QStringLiteral("tile_0")))
            return selects;
        window_.key(Qt::Key_Return);
        playback::PlayerScreen* live = nullptr;
        if (!waitUntil([&] { return (live = player()) && live->isPlaying(); }) ||
            !waitUntil([&] { return !live->guideLoading(); })) {
            std::fprintf(stderr, "catch-up: the channel did not play\n");
            return selects;
        }
        int row = -1;
        const auto& rows = live->guideRows()->rows();
        for (int i = 0; i < rows.size() && row < 0; ++i)
            if (rows[i].catchUpAvailable)
                row = i;
        if (row < 0) {
            std::fprintf(stderr, "catch-up: no replayable programme in the guide\n");
            return selects;
        }
        const QString rowName = QStringLiteral("guideRow_%1").arg(row);
        for (int i = 0; i < count; ++i) {
            if (!waitUntil([&] { return live->isPlaying() && !live->catchupOpen(); }) ||
                !waitUntil([&] { return window_.item(rowName) != nullptr; })) {
                std::fprintf(stderr, "catch-up: the channel did not play again\n");
                break;
            }
            window_.item(rowName)->forceActiveFocus();
            if (!waitUntil([&] { return window_.focusOn(rowName); }))
                break;
            selects.push_back(timeSelect(live, i == 0 ? "select-catchup.png" : nullptr));
            if (!leavePlayer())
                break;
        }
        leavePlayer();
        backToHome();
        return selects;
    }

  private:
    // The player on top of the navigator, if any.
    playback::PlayerScreen* player() {
        const shell::Navigator::Route* top = root_->navigator()->top();
        if (!top || top->source != playback::playerPageSource())
            return nullptr;
        return qobject_cast<playback::PlayerScreen*>(
            top->properties.value(QStringLiteral("screen")).value<QObject*>());
    }
    QQuickItem* playerPageItem() {
        const int depth = root_->navigator()->depth();
        QQuickItem* found = nullptr;
        // The top route's page: the last visible player page in the tree.
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item)
                return;
            if (item->objectName() == QLatin1String("playerPage"))
                found = item;
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(window_->contentItem());
        return depth > 0 ? found : nullptr;
    }

    // Presses Return and follows the new player page to its first frame, each step
    // marked when its signal comes.
    Select timeSelect(playback::PlayerScreen* previous, const char* shotName) {
        Select s;
        requests_.arm();
        playback::PlayerScreen* screen = nullptr;
        QQuickItem* page = nullptr;
        QQuickItem* video = nullptr;
        QObject scope; // the connections of this select go with it
        const auto t0 = Steady::now();
        const auto mark = [&](Step step) {
            if (s.at[step] < 0)
                s.at[step] = msBetween(t0, Steady::now());
        };
        shell::Navigator* nav = root_->navigator();
        QObject::connect(nav, &QAbstractItemModel::rowsAboutToBeInserted, &scope,
                         [&] { mark(resolved); });
        const auto watchController = [&] {
            if (playback::VideoController* c = screen->controller()) {
                mark(core);
                QObject::connect(c, &playback::VideoController::valueChanged, &scope, [&, c] {
                    if (screen && screen->controller() == c && c->value().initialized)
                        mark(loaded);
                });
            }
        };
        QObject::connect(nav, &shell::Navigator::depthChanged, &scope, [&] {
            playback::PlayerScreen* top = player();
            if (screen || !top || top == previous)
                return;
            screen = top;
            mark(built);
            QObject::connect(screen, &playback::PlayerScreen::stateChanged, &scope, [&] {
                if (screen->isLoading())
                    mark(opening);
            });
            QObject::connect(screen, &playback::PlayerScreen::videoSourceChanged, &scope,
                             watchController);
            page = playerPageItem();
            video = page ? findItem(page, QStringLiteral("playerVideo")) : nullptr;
        });
        window_.key(Qt::Key_Return);
        const bool drawn = waitUntil([&] {
            if (!screen)
                return false;
            if (s.at[requested] < 0)
                if (const auto seen = requests_.seen())
                    s.at[requested] = msBetween(t0, *seen);
            if (page && page->parentItem() && page->parentItem()->opacity() >= 1.0 &&
                page->parentItem()->scale() >= 1.0)
                mark(transition);
            if (!video && page)
                video = findItem(page, QStringLiteral("playerVideo"));
            if (video && screen->videoSource() &&
                video->property("source").value<QObject*>() == screen->videoSource() &&
                video->property("framesRendered").toInt() > 0) {
                mark(frame);
                return true;
            }
            return false;
        });
        if (!drawn)
            std::fprintf(stderr, "no first frame (last request %s)\n", requests_.path().c_str());
        if (drawn && shotName) {
            const QImage image = window_->grabWindow();
            const QString dir =
                QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
            QDir().mkpath(dir);
            image.save(dir + QLatin1Char('/') + QString::fromLatin1(shotName));
        }
        return s;
    }

    // The first item named `name` under root, shown or not.
    static QQuickItem* findItem(QQuickItem* root, const QString& name) {
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        for (QQuickItem* child : root->childItems())
            if (QQuickItem* found = findItem(child, name))
                return found;
        return nullptr;
    }

    bool leavePlayer() {
        playback::PlayerScreen* p = player();
        if (!p)
            return true;
        // A film opens in full screen: the first back goes windowed, the next leaves.
        if (p->isFullScreen()) {
            window_.key(Qt::Key_Escape);
            if (!waitUntil([&] { return player() != p || !p->isFullScreen(); }))
                return false;
        }
        if (player() == p)
            window_.key(Qt::Key_Escape);
        if (!waitUntil([&] { return player() != p; })) {
            std::fprintf(stderr, "the player did not close\n");
            return false;
        }
        // Every select starts with no player core left (the log anchor stays).
        if (!player())
            waitUntil([] { return playback::MpvCore::liveCount() <= 1; }, 10000);
        return true;
    }

    bool waitForHome() {
        return waitUntil([&] {
            return root_->navigator()->depth() == 0 &&
                   test::itemSettled(window_.item("homeScreen")) &&
                   window_.item("sectionTile3") != nullptr;
        });
    }
    int focusedHomeTile() {
        for (int i = 0; i < 4; ++i)
            if (window_.focusOn(QStringLiteral("sectionTile%1").arg(i)))
                return i;
        return -1;
    }
    // Home -> a section -> all entries, the focus on the first tile.
    bool openSection(int section) {
        if (!waitForHome())
            return false;
        for (int i = 0; i < 6 && focusedHomeTile() < 0; ++i) {
            const bool header = window_.focusOn(QStringLiteral("settingsButton")) ||
                                window_.focusOn(QStringLiteral("providerSelectorButton"));
            window_.key(header ? Qt::Key_Down : Qt::Key_Up);
            waitUntil([&] { return focusedHomeTile() >= 0; }, 200);
        }
        for (int i = 0; i < 4 && focusedHomeTile() != section; ++i)
            window_.key(focusedHomeTile() < section ? Qt::Key_Right : Qt::Key_Left);
        if (focusedHomeTile() != section) {
            std::fprintf(stderr, "home: section %d not reached\n", section);
            return false;
        }
        window_.key(Qt::Key_Return);
        if (!waitUntil([&] { return window_.item("allItemsEntry") != nullptr; }) ||
            !waitUntil([&] { return test::itemSettled(window_.item("catalogSectionScreen")); }))
            return false;
        window_.key(Qt::Key_Down);
        if (!waitUntil([&] { return window_.focusOn(QStringLiteral("allItemsEntry")); }))
            return false;
        window_.key(Qt::Key_Return);
        return waitUntil([&] { return window_.focusOn(QStringLiteral("tile_0")); });
    }
    bool focusTile(const QString& name) {
        for (int i = 0; i < 4 && !window_.focusOn(name); ++i) {
            const bool first = name == QLatin1String("tile_0");
            window_.key(first ? Qt::Key_Left : Qt::Key_Right);
            waitUntil([&] { return window_.focusOn(name); }, 500);
        }
        if (!window_.focusOn(name)) {
            std::fprintf(stderr, "%s not focused (on %s)\n", qPrintable(name),
                         qPrintable(window_.focusName()));
            return false;
        }
        return waitUntil([&] { return test::itemSettled(window_.item(name)); });
    }
    void backToHome() {
        for (int i = 0; i < 4 && root_->navigator()->depth() > 0; ++i) {
            const int depth = root_->navigator()->depth();
            window_.key(Qt::Key_Escape);
            waitUntil([&] { return root_->navigator()->depth() < depth; }, 2000);
        }
        waitForHome();
    }

    std::string folder_ = [] {
        const auto path =
            std::filesystem::temp_directory_path() / ("bench_select_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    fixture::FixtureProvider provider_;
    RequestClock requests_;
    std::shared_ptr<platform::MemorySecureStore> store_ =
        std::make_shared<platform::MemorySecureStore>();
    test::WindowFixture window_;
    shell::AppRootState* root_ = nullptr;

  public:
    ~Bench() {
        window_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
};

// Prints one kind's figures; true when its p95 meets the target (none: no target).
bool report(const char* what, const std::vector<Select>& selects, int wanted, double target) {
    std::vector<double> total;
    for (const Select& s : selects)
        if (s.at[frame] >= 0)
            total.push_back(s.at[frame]);
    const bool complete = int(total.size()) == wanted;
    const double p95 = percentile(total, 0.95);
    const bool ok = complete && (target <= 0 || p95 <= target);
    std::printf("%-26s p50 %5.0f ms  p95 %5.0f ms  (n=%zu of %d", what, percentile(total, 0.5), p95,
                total.size(), wanted);
    if (target > 0)
        std::printf(", target p95 %.0f ms: %s", target, bench::verdict(ok));
    std::printf(")\n");
    // Each step's own share: from the step before it that was seen.
    for (int step = resolved; step <= frame; ++step) {
        std::vector<double> shares;
        for (const Select& s : selects) {
            const auto counts = [&](int at) { return s.at[at] >= 0 && s.at[at] <= s.at[frame]; };
            if (s.at[frame] < 0 || !counts(step))
                continue;
            double from = 0;
            for (int before = step - 1; before >= resolved; --before)
                if (counts(before)) {
                    from = s.at[before];
                    break;
                }
            shares.push_back(std::max(0.0, s.at[step] - from));
        }
        std::printf("    %-22s p50 %5.0f ms  p95 %5.0f ms\n", kStepNames[step],
                    percentile(shares, 0.5), percentile(shares, 0.95));
    }
    std::vector<double> ends;
    for (const Select& s : selects)
        if (s.at[transition] >= 0)
            ends.push_back(s.at[transition]);
    std::printf("    %-22s p50 %5.0f ms  p95 %5.0f ms  (from the key)\n", "transition ended",
                percentile(ends, 0.5), percentile(ends, 0.95));
    if (qEnvironmentVariableIsSet("VINDREL_BENCH_TRACE"))
        for (const Select& s : selects) {
            std::printf("      ");
            for (int step = resolved; step < stepCount; ++step)
                std::printf(" %6.0f", s.at[step]);
            std::printf("\n");
        }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QGuiApplication app(argc, argv);
    appLanguageNotifier().setValue(AppLanguage::es);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    // The engine as the application runs it, without sound (the machine has none).
    auto& engine = playback::defaultMpvEngineOptions();
    engine.audioOutput = false;
    playback::registerVideoPlatform();
    playback::registerPlaybackQml();
    std::printf("select to first frame in the application, over 127.0.0.1; load average at "
                "start %s on %u cores\n",
                bench::loadText().c_str(), std::thread::hardware_concurrency());
    Bench bench;
    if (!bench.start()) {
        std::fprintf(stderr, "home did not show\n");
        return 1;
    }
    const std::vector<Select> channel = bench.channels(count);
    const std::vector<Select> movie = bench.movies(count);
    const std::vector<Select> catchup = bench.catchups(count);
    bool ok = report("live channel row", channel, count, 500);
    ok = report("movie \"Reproducir\"", movie, count, 500) && ok;
    ok = report("catch-up row", catchup, count, 0) && ok;
    std::printf("load average at the end: %s\n", bench::loadText().c_str());
    std::printf("every target: %s\n", bench::verdict(ok));
    return ok ? 0 : 2;
}

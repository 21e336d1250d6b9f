// Adding a large M3U provider in the application as a user does: the real application
// root in a window at 1280 x 720, the add form filled with the keyboard, the playlist
// (500,000 entries, about 155 MB, the import benchmark's realistic shape) served as a
// static file over 127.0.0.1. Timed from the form's submit key to the home screen showing
// the new provider's counts ("add"); then the same provider refreshed at start-up, its
// catalog older than three days, from the root's start to the home screen with counts
// ("refresh"). Each run is a fresh process; the figures are medians over the runs, on
// every core and pinned to two ("taskset -c 0,1").
// Targets: the add 3.0 s on 8 cores and 6 s on 2, peak memory 400 MB.
// Usage: bench_app_add [entries, default 500000]; VINDREL_BENCH_RUNS (default 5) runs of
// each kind. The window renders as the window tests' do (on Xvfb, OpenGL through Mesa's
// software rasteriser, which shares the cores with the import while the loading screen
// animates); QT_QUICK_BACKEND=software measures it with Qt Quick's own software renderer,
// closer to what drawing the screen costs on a graphics card. VINDREL_BENCH_TRACE=1 prints
// each progress message with its time on the standard error, and each hold of the event
// loop past 30 ms.
#include "bench_static_file.h"
#include "bench_support.h"
#include "catalog/database/catalog_database.h"
#include "catalog/service/catalog_service.h"
#include "catalog/service/saved_provider_store.h"
#include "common/translation.h"
#include "common/wait_for.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/generators.h"
#include "platform/secure_store.h"
#include "screens/home_screen_model.h"
#include "screens/qml_registration.h"
#include "shell/kit/navigator.h"
#include "shell/root/app_root_state.h"
#include "shell/session/provider_session_state.h"
#include "support/app_root_window.h"
#include "support/window_fixture.h"
#include "support/window_items.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

using namespace vindrel;
using bench::ChildRun;

namespace {

constexpr auto& kStages = bench::kPlaylistStages;
constexpr auto& kStageNames = bench::kPlaylistStageNames;

const QString kProfile = QStringLiteral("default");
const QString kName = QStringLiteral("Lista");
constexpr int kWaitMs = 60000;

// The provider as the form saves it: the name, the playlist, no guide.
catalog::M3uConfig providerConfig(const QString& url) {
    return catalog::M3uConfig{kName, url, std::nullopt};
}

// One run's window: the application root over the real catalog service, its files in
// folder, and what the run reads off the screen.
class AppWindow {
  public:
    explicit AppWindow(const QString& folder) {
        screens::registerScreensQml();
        shell::AppRootServices services = test::catalogRootServices(store_, folder, kProfile);
        root_ = new shell::AppRootState(std::move(services), &window_.engine());
        QObject::connect(root_->session()->progressNotifier(),
                         &shell::CatalogProgressNotifier::changed, [this] {
                             ++progressReports_;
                             lastProgress_ = root_->session()->progressNotifier()->message();
                             if (clock_ && qEnvironmentVariableIsSet("VINDREL_BENCH_TRACE"))
                                 std::fprintf(stderr, "[%.3f s] %s\n", clock_->nsecsElapsed() / 1e9,
                                              qPrintable(lastProgress_));
                             if (clock_ && !progressTimes_.contains(lastProgress_))
                                 progressTimes_.insert(lastProgress_, clock_->nsecsElapsed() / 1e9);
                         });
    }
    ~AppWindow() { window_.reset(); }

    platform::MemorySecureStore& store() { return *store_; }
    shell::AppRootState& root() { return *root_; }
    bool show() {
        QObject::connect(
            window_.get(), &QQuickWindow::frameSwapped, window_.get(), [this] { ++frames_; },
            Qt::DirectConnection);
        return window_.showAppRoot(root_, QSize(1280, 720));
    }
    int progressReports() const { return progressReports_; }
    // When each message was first shown, in seconds on clock.
    void timeProgressOn(const QElapsedTimer* clock) { clock_ = clock; }
    double progressTime(const QString& message) const { return progressTimes_.value(message, -1); }
    // Frames the window showed since the last call.
    int takeFrames() { return std::exchange(frames_, 0); }
    const QString& lastProgress() const { return lastProgress_; }

    QQuickItem* item(const char* name) {
        return test::findVisibleItem(window_->contentItem(), QString::fromLatin1(name));
    }
    bool waitFor(const std::function<bool()>& condition, int ms = kWaitMs) {
        return bench::waitUntil(condition, ms);
    }
    bool waitShown(const char* name) {
        return waitFor([&] { return test::itemSettled(item(name)); });
    }
    bool focusInside(const char* name) {
        QQuickItem* target = item(name);
        for (QQuickItem* p = window_->activeFocusItem(); p; p = p->parentItem())
            if (p == target)
                return true;
        return false;
    }
    bool focusOn(const char* name) { return window_.focusName() == QString::fromLatin1(name); }
    void key(Qt::Key k) { window_.key(k); }
    void type(const QString& text) { window_.type(text); }

    // The live channels' tile shows a count.
    QString liveSubtitle() {
        QQuickItem* tile = item("sectionTile0");
        QQuickItem* subtitle =
            tile ? test::findVisibleItem(tile, QStringLiteral("sectionSubtitle")) : nullptr;
        return subtitle ? subtitle->property("text").toString() : QString();
    }
    // Home is on top, settled, naming the provider, with the live count given.
    bool homeWithCounts(const QString& liveText) {
        QQuickItem* selector = item("providerSelectorText");
        return root_->navigator()->depth() == 0 && test::itemSettled(item("homeScreen")) &&
               selector && selector->property("text").toString() == kName &&
               liveSubtitle() == liveText;
    }

  private:
    std::shared_ptr<platform::MemorySecureStore> store_ =
        std::make_shared<platform::MemorySecureStore>();
    test::WindowFixture window_;
    shell::AppRootState* root_ = nullptr;
    int progressReports_ = 0;
    int frames_ = 0;
    QString lastProgress_;
    const QElapsedTimer* clock_ = nullptr;
    QHash<QString, double> progressTimes_;
};

QString liveCountText(qint64 live) {
    return screens::formatCount(live, "canal", "canales");
}

// The live entries the catalog file holds, read once the run is over.
qint64 storedLive(const QString& folder, const catalog::M3uConfig& config) {
    catalog::CatalogDatabase database(folder);
    database.open(config, kProfile).waitForFinished();
    const catalog::HomeCounts counts = [&] {
        auto f = database.loadHomeCounts();
        f.waitForFinished();
        return f.result();
    }();
    database.close().waitForFinished();
    return counts.live;
}

void printStages(const char* prefix) {
    for (const catalog::ImportStage stage : kStages)
        std::printf("%s.stage%d %.4f\n", prefix, int(stage),
                    catalog::ImportTimings::process().seconds(stage));
}

// From the home screen of an empty application to the add form's submit button, as the
// keyboard gets there.
bool fillAddForm(AppWindow& app, const QString& url) {
    if (!app.waitShown("homeScreen") ||
        !app.waitFor([&] { return app.focusOn("addProviderButton"); }))
        return false;
    app.key(Qt::Key_Return);
    if (!app.waitShown("providerManagerScreen") ||
        !app.waitFor([&] { return app.focusOn("addManuallyButton"); }))
        return false;
    app.key(Qt::Key_Return);
    if (!app.waitShown("addProviderForm") ||
        !app.waitFor([&] { return app.focusInside("labelFieldInput"); }))
        return false;
    app.type(kName);
    app.key(Qt::Key_Down);
    app.key(Qt::Key_Right);
    if (!app.focusOn("kindM3u"))
        return false;
    app.key(Qt::Key_Return);
    if (!app.waitFor([&] { return app.item("playlistField") != nullptr; }))
        return false;
    app.key(Qt::Key_Up);
    app.key(Qt::Key_Return);
    if (!app.focusInside("playlistFieldInput"))
        return false;
    app.type(url);
    app.key(Qt::Key_Return);
    app.key(Qt::Key_Return);
    return app.focusOn("submitButton");
}

// One measured step in a fresh process. "add": the provider added through the form into
// an empty application; "refresh": the application started with that provider saved and
// its catalog (made by "add" in folder) out of date.
int child(qint64 entries, const std::string& mode, const QString& folder) {
    fixture::FixtureProvider provider;
    provider.addRoutes(fixture::addPlaylistRoutes);
    const std::string file = folder.toStdString() + "/playlist.m3u";
    bench::serveFile(provider.server(), "/file/playlist.m3u", file, "audio/x-mpegurl");
    // The catalog file is named after the playlist's address: the refresh serves it on the
    // port the add used.
    const std::string portFile = folder.toStdString() + "/port";
    int port = 0;
    if (mode != "add")
        if (std::FILE* f = std::fopen(portFile.c_str(), "r")) {
            if (std::fscanf(f, "%d", &port) != 1)
                port = 0;
            std::fclose(f);
        }
    provider.start(port);
    if (mode == "add")
        if (std::FILE* f = std::fopen(portFile.c_str(), "w")) {
            std::fprintf(f, "%d\n", provider.port());
            std::fclose(f);
        }
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/file/playlist.m3u").arg(provider.port());
    const catalog::M3uConfig config = providerConfig(url);
    if (mode == "add") {
        fixture::PlaylistOptions options;
        options.entries = quint64(entries);
        options.shape = fixture::PlaylistShape::realistic;
        options.groups = 40;
        options.channels = 1000;
        options.baseUrl = provider.baseUrl();
        auto generator = fixture::playlistGenerator(options);
        std::printf("bytes %lld\n", bench::writeGeneratedFile(*generator, file));
    } else {
        // The catalog "add" made, as if completed long ago.
        if (!QFileInfo::exists(folder + QStringLiteral("/catalog"))) {
            std::fprintf(stderr, "refresh: no catalog from the add\n");
            return 1;
        }
        catalog::CatalogDatabase database(folder + QStringLiteral("/catalog"));
        database.open(config, kProfile).waitForFinished();
        database
            .writeSetting(QStringLiteral("catalog_complete_at"),
                          QStringLiteral("2000-01-01T00:00:00"))
            .waitForFinished();
        database.close().waitForFinished();
    }

    const QString catalogFolder = folder + QStringLiteral("/catalog");
    QDir().mkpath(catalogFolder);
    AppWindow app(catalogFolder);
    if (mode == "refresh") {
        catalog::SavedProviderStore saved(app.store());
        const catalog::ProviderConfig source = config;
        const auto added = waitForTask(saved.add(kProfile, kName, source, std::nullopt));
        waitForTask(saved.writeActiveId(kProfile, added.id));
    }
    if (!app.show()) {
        std::fprintf(stderr, "the window did not show\n");
        return 1;
    }
    QElapsedTimer timer;
    if (mode == "add") {
        app.root().start();
        if (!fillAddForm(app, url)) {
            std::fprintf(stderr, "the add form was not reached\n");
            return 1;
        }
    }
    const qint64 live = mode == "add" ? -1 : storedLive(catalogFolder, config);
    catalog::ImportTimings::process().reset();
    bench::resetPeakMemory();
    app.takeFrames();
    const double before = bench::peakMemorySinceResetMb();
    const QString done = translate(QStringLiteral("Catálogo completo y guardado"));
    qint64 stall = 0;
    double stallAt = 0;
    bool finished = false;
    {
        const bench::StallProbe probe;
        timer.start();
        if (qEnvironmentVariableIsSet("VINDREL_BENCH_TRACE")) {
            // The same clock as a profiler's (perf record -k CLOCK_MONOTONIC).
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::fprintf(stderr, "timed from %ld.%09ld (CLOCK_MONOTONIC)\n", long(now.tv_sec),
                         now.tv_nsec);
        }
        app.timeProgressOn(&timer);
        if (mode == "add")
            app.key(Qt::Key_Return);
        else
            app.root().start();
        // The add's counts are known once the catalog is complete; a refresh shows the
        // counts it had, so it waits for the catalog to be complete as well.
        // With VINDREL_BENCH_TRACE, when each part of "home with counts" first held.
        const bool trace = qEnvironmentVariableIsSet("VINDREL_BENCH_TRACE");
        bool homeOnTop = false;
        bool countsShown = false;
        finished = app.waitFor([&] {
            if (app.lastProgress() != done || app.root().navigator()->depth() != 0)
                return false;
            if (trace && !std::exchange(homeOnTop, true))
                std::fprintf(stderr, "[%.3f s] home on top\n", timer.nsecsElapsed() / 1e9);
            const QString text = app.liveSubtitle();
            if (trace && !text.isEmpty() && !text.startsWith(QLatin1String("0 ")) &&
                !std::exchange(countsShown, true))
                std::fprintf(stderr, "[%.3f s] counts shown\n", timer.nsecsElapsed() / 1e9);
            return !text.isEmpty() && !text.startsWith(QLatin1String("0 ")) &&
                   app.homeWithCounts(text);
        });
        stall = probe.longestMs();
        stallAt = probe.longestEndSeconds();
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double peak = bench::peakMemorySinceResetMb();
    const int frames = app.takeFrames();
    if (!finished) {
        std::fprintf(stderr, "%s: home with counts did not show (last progress \"%s\")\n",
                     mode.c_str(), qPrintable(app.lastProgress()));
        return 1;
    }
    const qint64 stored = storedLive(catalogFolder, config);
    const bool countsRight = app.liveSubtitle() == liveCountText(stored);
    const char* r = mode == "add" ? "add" : "refresh";
    std::printf("%s.seconds %.4f\n%s.peak %.1f\n%s.before %.1f\n%s.stall %lld\n%s.reports %d\n"
                "%s.fps %.1f\n",
                r, seconds, r, peak, r, before, r, (long long)stall, r, app.progressReports(), r,
                frames / std::max(seconds, 1e-3));
    // Where the time went: up to the playlist's download (activation, the provider's check),
    // the import, and from the catalog complete to home with counts.
    const double started = app.progressTime(translate(QStringLiteral("Descargando la lista M3U")));
    const double complete = app.progressTime(done);
    std::printf("%s.toDownload %.4f\n%s.import %.4f\n%s.toHome %.4f\n", r, started, r,
                complete - started, r, seconds - complete);
    // When the longest stall ended, from the submit (or the refresh's start).
    std::printf("%s.stallAt %.4f\n", r, stallAt);
    if (qEnvironmentVariableIsSet("VINDREL_BENCH_TRACE"))
        std::fprintf(stderr, "longest stall %lld ms, ended at %.3f s\n", (long long)stall, stallAt);
    printStages(r);
    std::fflush(stdout);
    if (!countsRight || (live >= 0 && live != stored)) {
        std::fprintf(stderr, "%s: the home screen shows %s, the catalog holds %lld live\n", r,
                     qPrintable(app.liveSubtitle()), (long long)stored);
        return 1;
    }
    return 0;
}

std::string selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

void printRow(const std::string& label, double eight, double two, const char* unit,
              const std::string& target) {
    std::printf("  %-34s %9.2f %-3s %9.2f %-3s   %s\n", label.c_str(), eight, unit, two, unit,
                target.c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 4 && std::string(argv[1]) == "--child") {
        QGuiApplication app(argc, argv);
        appLanguageNotifier().setValue(AppLanguage::es);
        return child(QByteArray(argv[2]).toLongLong(), argv[3], QString::fromLocal8Bit(argv[4]));
    }
    const qint64 entries = argc > 1 ? QByteArray(argv[1]).toLongLong() : 500000;
    const int runs = bench::runsWanted();
    const bool full = entries == 500000;
    std::vector<ChildRun> eight, two;
    const std::string loadBefore = bench::loadText();
    bool ok = true;
    for (const bool pinned : {false, true}) {
        for (int r = 0; r < runs; ++r) {
            QTemporaryDir folder;
            ChildRun run;
            for (const char* mode : {"add", "refresh"}) {
                ChildRun step = bench::runChild(
                    selfPath(),
                    {"--child", std::to_string(entries), mode, folder.path().toStdString()},
                    pinned);
                ok = ok && step.ok;
                run.values.insert(step.values.begin(), step.values.end());
                run.values[std::string(mode) + ".maxrss"] = step.maxRssMb;
            }
            (pinned ? two : eight).push_back(std::move(run));
        }
    }
    const std::string loadAfter = bench::loadText();
    const auto m8 = [&](const std::string& name) { return bench::medianOf(eight, name); };
    const auto m2 = [&](const std::string& name) { return bench::medianOf(two, name); };
    std::printf("adding an M3U provider in the application: %lld entries, %.1f MB, over "
                "127.0.0.1\n",
                (long long)entries, m8("bytes") / 1e6);
    std::printf("median of %d runs each; load average before %s, after %s\n", runs,
                loadBefore.c_str(), loadAfter.c_str());
    std::printf("  %-34s %13s %13s   %s\n", "", "8 cores", "2 cores", "target");
    for (const char* round : {"add", "refresh"}) {
        const std::string r = round;
        const bool add = r == "add";
        const double a = m8(r + ".seconds"), b = m2(r + ".seconds");
        char target[96];
        std::snprintf(target, sizeof target, "3.0 s on 8 cores: %s, 6 s on 2: %s",
                      bench::verdict(!full || a <= 3.0), bench::verdict(!full || b <= 6));
        printRow(add ? "submit to home with counts" : "start-up refresh to home with counts", a, b,
                 "s", target);
        const double pa = m8(r + ".peak"), pb = m2(r + ".peak");
        printRow("  peak memory (VmHWM)", pa, pb, "MB",
                 std::string("400 MB: ") + bench::verdict(!full || std::max(pa, pb) <= 400));
        printRow("  resident before", m8(r + ".before"), m2(r + ".before"), "MB", "");
        printRow("  max RSS of the process", m8(r + ".maxrss"), m2(r + ".maxrss"), "MB",
                 "(with the fixture server and the window)");
        printRow("  longest event-loop stall", m8(r + ".stall"), m2(r + ".stall"), "ms", "");
        printRow("    ended, from the start", m8(r + ".stallAt"), m2(r + ".stallAt"), "s", "");
        printRow("  progress reports shown", m8(r + ".reports"), m2(r + ".reports"), "", "");
        printRow("  frames shown a second", m8(r + ".fps"), m2(r + ".fps"), "", "");
        printRow("  step: to the playlist's download", m8(r + ".toDownload"), m2(r + ".toDownload"),
                 "s", "(activation, the provider check)");
        printRow("  step: import to catalog complete", m8(r + ".import"), m2(r + ".import"), "s",
                 "");
        printRow("  step: complete to home with counts", m8(r + ".toHome"), m2(r + ".toHome"), "s",
                 "");
        for (std::size_t s = 0; s < std::size(kStages); ++s)
            printRow(std::string("  stage: ") + kStageNames[s],
                     m8(bench::stageKey(round, kStages[s])), m2(bench::stageKey(round, kStages[s])),
                     "s", "");
    }
    if (!ok)
        std::fprintf(stderr, "a run failed\n");
    return ok ? 0 : 1;
}

// Opening sources on the player page with the real engine and the software
// video item, against the local provider's media over 127.0.0.1: a fresh
// page's open to its first frame for TS, MP4 and HLS; 20 zaps on one page
// between two live TS channels and between an HLS and a TS channel; the UI
// thread's longest stall over the whole run; and resident memory before the
// first page, with a paused live player under a second one playing 1080p, and
// after every page has closed, with where it lies (anonymous memory or files mapped
// in). The media servers run in a child process, so the figures are the player's own.
#include "bench_support.h"
#include "common/detached_task.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/media_routes.h"
#include "playback/mpv_core.h"
#include "playback/mpv_engine_player.h"
#include "playback/playback_logging.h"
#include "playback/player_page_opener.h"
#include "playback/player_screen.h"
#include "playback/video_platform_adapter.h"
#include "shell/kit/qml_registration.h"
#include "support/fixture_server.h"
#include "support/null_catalog_roles.h"

#include <QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mpv/client.h>
#include <mpv/render.h>
#include <optional>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace vindrel;
using namespace vindrel::playback;

namespace {

// Records the longest gap between 5 ms ticks of the UI thread while armed, in
// wall time and in the UI thread's own CPU time: on a loaded machine a wall
// gap is mostly the thread waiting for a core, its CPU time is the work it ran.
class StallMeter : public QObject {
  public:
    StallMeter() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 cpu = threadCpuNs();
            if (armed_ && last_ > 0) {
                longest_ = std::max(longest_, now - last_);
                longestCpu_ = std::max(longestCpu_, cpu - lastCpu_);
            }
            last_ = now;
            lastCpu_ = cpu;
        });
        clock_.start();
        timer_.start();
    }
    void arm(bool on) {
        armed_ = on;
        last_ = clock_.nsecsElapsed();
        lastCpu_ = threadCpuNs();
    }
    double longestMs() const { return double(longest_) / 1e6; }
    double longestCpuMs() const { return double(longestCpu_) / 1e6; }
    void reset() { longest_ = longestCpu_ = 0; }

  private:
    static qint64 threadCpuNs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 lastCpu_ = 0;
    qint64 longest_ = 0;
    qint64 longestCpu_ = 0;
    bool armed_ = false;
};

// Nothing to resume, save or play next.
using NoCatalog = test::NullCatalogRoles;

using bench::waitUntil;

double percentile(QList<double> values, double p) {
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const int index = std::clamp(int(std::ceil(p * values.size())) - 1, 0, int(values.size()) - 1);
    return values[index];
}

double residentMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

struct Page {
    std::unique_ptr<PlayerScreen> screen;
    std::unique_ptr<QQuickItem> item;
    QQuickItem* video = nullptr;
};

// The pages go into one window over one QML engine, as the application's pages do: a
// new window (or engine) per page would time its first frame's set-up as the page's.
QQuickView* pageWindow = nullptr;
QQmlComponent* pageComponent = nullptr;

void preparePageWindow() {
    pageWindow = new QQuickView();
    shell::prepareQmlEngine(*pageWindow->engine());
    pageWindow->resize(640, 360);
    pageWindow->show();
    pageComponent = new QQmlComponent(pageWindow->engine(), playerPageSource(), pageWindow);
}

// The page's own construction (its components, the first time) is timed apart from the
// stalls of opening, changing and closing sources.
StallMeter* pageStalls = nullptr;
double longestPageConstructionMs = 0;

Page openPage(const QString& url, catalog::ContentType type) {
    QElapsedTimer construction;
    construction.start();
    PlayerServices services;
    services.catalog = std::make_shared<NoCatalog>();
    catalog::PlaybackSource source;
    source.url = url;
    source.content_type = type;
    catalog::CatalogItem item;
    item.id = QStringLiteral("1");
    item.content_type = type;
    Page page;
    if (pageStalls)
        pageStalls->arm(false);
    page.screen = std::make_unique<PlayerScreen>(std::move(services),
                                                 PlayerInputs{item, std::nullopt, source, 0});
    QObject* made = pageComponent->createWithInitialProperties(
        {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(page.screen.get())}});
    if (!made)
        qFatal("the player page was not made: %s", qPrintable(pageComponent->errorString()));
    page.item.reset(qobject_cast<QQuickItem*>(made));
    QQmlEngine::setObjectOwnership(page.item.get(), QQmlEngine::CppOwnership);
    page.item->setParentItem(pageWindow->contentItem());
    page.item->setSize(QSizeF(640, 360));
    page.video = page.item->findChild<QQuickItem*>(QStringLiteral("playerVideo"));
    longestPageConstructionMs =
        std::max(longestPageConstructionMs, double(construction.nsecsElapsed()) / 1e6);
    if (pageStalls)
        pageStalls->arm(true);
    return page;
}

struct OpenTimes {
    double initialisedMs = -1;
    double firstFrameMs = -1;
};

// Times one open on an existing page from its start to its first drawn frame
// (for a zap: the first frame drawn from the new source).
OpenTimes timeOpen(Page& page, const QString& url, bool first) {
    QElapsedTimer t;
    t.start();
    OpenTimes times;
    // The first frame drawn once the new source's player exists: by then the
    // old one has stopped (its engine may be the one kept for the new source).
    VideoController* oldController = first ? nullptr : page.screen->controller();
    if (!first)
        startDetached(page.screen->openSource(url, 0), lcPlayback(), QStringLiteral("bench: open"));
    std::optional<int> framesAtSource;
    double frameSeenMs = -1;
    const auto track = [&] {
        VideoController* controller = page.screen->controller();
        if (!framesAtSource && controller && controller != oldController)
            framesAtSource = page.video->property("framesRendered").toInt();
        if (framesAtSource && frameSeenMs < 0 &&
            page.video->property("framesRendered").toInt() > *framesAtSource)
            frameSeenMs = double(t.nsecsElapsed()) / 1e6;
    };
    // Counted from the moment the new player's view is set, not at the next
    // look of the wait below.
    const auto connection = QObject::connect(page.screen.get(), &PlayerScreen::videoSourceChanged,
                                             page.screen.get(), [&] { track(); });
    const bool initialised = waitUntil(
        [&] {
            track();
            return !page.screen->isOpening() && page.screen->controller() &&
                   page.screen->controller()->value().initialized;
        },
        20000);
    if (initialised)
        times.initialisedMs = double(t.nsecsElapsed()) / 1e6;
    if (waitUntil(
            [&] {
                track();
                return framesAtSource &&
                       page.video->property("framesRendered").toInt() > *framesAtSource;
            },
            20000))
        times.firstFrameMs = double(t.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    if (qEnvironmentVariableIsSet("VINDREL_BENCH_TRACE"))
        std::printf("      open: initialised %.0f ms, frame seen %.0f ms, first frame %.0f ms\n",
                    times.initialisedMs, frameSeenMs, times.firstFrameMs);
    return times;
}

// One core of the engine alone, set up as its own program plays: it plays at
// once and draws through the software renderer at the page's size.
class AloneCore {
  public:
    AloneCore() {
        handle_ = mpv_create();
        for (const auto& [name, value] : mpvSafeOptions())
            mpv_set_option_string(handle_, name.toUtf8().constData(), value.toUtf8().constData());
        mpv_set_option_string(handle_, "vo", "libmpv");
        mpv_set_option_string(handle_, "ao", "null");
        mpv_set_option_string(handle_, "hwdec", "no");
        mpv_set_option_string(handle_, "keep-open", "yes");
        if (mpv_initialize(handle_) < 0)
            return;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_create(&context_, handle_, params);
        // A new frame to draw wakes the wait for the next event, as the engine's own events
        // do: the open below sleeps until one of them comes.
        if (context_)
            mpv_render_context_set_update_callback(
                context_, [](void* handle) { mpv_wakeup(static_cast<mpv_handle*>(handle)); },
                handle_);
    }
    AloneCore(const AloneCore&) = delete;
    AloneCore& operator=(const AloneCore&) = delete;
    ~AloneCore() { destroy(context_, handle_); }

    // Goes on a thread of its own, as a closed page's engine does.
    std::thread destroyBeside() {
        return std::thread(&AloneCore::destroy, std::exchange(context_, nullptr),
                           std::exchange(handle_, nullptr));
    }

    // `loadfile <url> replace`, timed to the first frame of the new file drawn.
    double open(const QString& url) {
        if (!context_)
            return -1;
        QElapsedTimer t;
        t.start();
        const QByteArray target = url.toUtf8();
        const char* args[] = {"loadfile", target.constData(), "replace", nullptr};
        mpv_command(handle_, args);
        bool started = false;
        int size[2] = {640, 360};
        size_t stride = 640 * 4;
        char format[] = "rgb0";
        mpv_render_param draw[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                   {MPV_RENDER_PARAM_SW_FORMAT, format},
                                   {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                   {MPV_RENDER_PARAM_SW_POINTER, buffer_.data()},
                                   {MPV_RENDER_PARAM_INVALID, nullptr}};
        while (t.elapsed() < 20000) {
            mpv_event* event = mpv_wait_event(handle_, double(20000 - t.elapsed()) / 1e3);
            if (event->event_id == MPV_EVENT_START_FILE)
                started = true;
            if ((mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME) &&
                mpv_render_context_render(context_, draw) >= 0 && started)
                return double(t.nsecsElapsed()) / 1e6;
        }
        return -1.0;
    }

  private:
    static void destroy(mpv_render_context* context, mpv_handle* handle) {
        if (context)
            mpv_render_context_free(context);
        if (handle)
            mpv_terminate_destroy(handle);
    }

    mpv_handle* handle_ = nullptr;
    mpv_render_context* context_ = nullptr;
    std::vector<uchar> buffer_ = std::vector<uchar>(640 * 4 * 360);
};

// The engine alone, as its own program plays a channel change: one core,
// `loadfile <url> replace` between two channels.
QList<double> engineAloneZaps(const QString& from, const QString& to, int count) {
    QList<double> times;
    AloneCore core;
    core.open(from);
    for (int i = 0; i < count; ++i)
        times << core.open(i % 2 == 0 ? to : from);
    return times;
}

// The engine alone, a new core for each open as a new page has: the core before
// goes beside it, as a closed page's does.
QList<double> engineAloneFreshOpens(const QString& url, int count) {
    QList<double> times;
    std::vector<std::thread> going;
    for (int i = 0; i < count; ++i) {
        AloneCore core;
        times << core.open(url);
        going.push_back(core.destroyBeside());
    }
    for (std::thread& thread : going)
        thread.join();
    return times;
}

// Resident memory once the pages' cores are gone and the player, idle, has handed
// back what the engine freed.
double residentAfterTheCoresGo() {
    const int released = MpvCore::memoryReleaseCount();
    QElapsedTimer idle;
    idle.start();
    if (!waitUntil(
            [&] { return MpvCore::liveCount() <= 1 && MpvCore::memoryReleaseCount() > released; },
            20000))
        std::printf("    (the engine's memory was not handed back within 20 s)\n");
    std::printf("    (handed back %.1f s after the pages closed)\n", double(idle.elapsed()) / 1e3);
    std::printf("    (%s)\n", bench::residentBreakdown().c_str());
    return residentMb();
}

void printTimes(const char* what, const QList<double>& values, double target) {
    const double p95 = percentile(values, 0.95);
    const bool failed = std::any_of(values.begin(), values.end(), [](double v) { return v < 0; });
    std::printf("%-34s p50 %5.0f ms  p95 %5.0f ms  (n=%lld, target p95 %.0f ms: %s)\n", what,
                percentile(values, 0.5), p95, qlonglong(values.size()), target,
                bench::verdict(!failed && p95 <= target));
}

// The child's side: the local provider's media and a 1080p live source, until the
// benchmark closes its standard input.
int serveMedia() {
    fixture::FixtureProvider provider;
    provider.addRoutes(fixture::addMediaRoutes);
    provider.start();
    fixture::preloadMedia();

    // A 1080p live source for the memory figures.
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.ts"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=10"),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), QStringLiteral("-f"), QStringLiteral("mpegts"), big});
    ffmpeg.waitForFinished(120000);
    test::FixtureServer server;
    test::FixtureReply bigReply;
    bigReply.contentType = "video/mp2t";
    QFile bigFile(big);
    if (!bigFile.open(QIODevice::ReadOnly))
        return 1;
    bigReply.body = bigFile.readAll();
    server.on(QStringLiteral("/live/demo/demo/1080.ts"), bigReply);
    std::printf("media %s\nbig %s\n", provider.baseUrl().c_str(),
                qPrintable(server.url(QStringLiteral("/live/demo/demo/1080.ts")).toString()));
    std::fflush(stdout);
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
    return 0;
}

} // namespace

// What may stay once every page has closed: the engine's libraries mapped in (about
// 15 MiB) and little more; what the pages allocated goes back.
constexpr double kGrowthAfterEveryPage = 19;

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) {
        QCoreApplication app(argc, argv);
        return serveMedia();
    }
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    auto& options = defaultMpvEngineOptions();
    options.audioOutput = false;
    options.hwdec = QStringLiteral("no");
    registerVideoPlatform();
    shell::registerShellQml();
    registerPlaybackQml();
    preparePageWindow();

    // The media servers run in a child process: their threads and the bodies they send
    // would otherwise count in the player's resident memory.
    QProcess servers;
    servers.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    QString base;
    QString bigUrl;
    while (bigUrl.isEmpty() && servers.waitForReadyRead(180000))
        while (servers.canReadLine()) {
            const QString line = QString::fromUtf8(servers.readLine()).trimmed();
            if (line.startsWith(QLatin1String("media ")))
                base = line.mid(6);
            else if (line.startsWith(QLatin1String("big ")))
                bigUrl = line.mid(4);
        }
    if (base.isEmpty() || bigUrl.isEmpty()) {
        std::fprintf(stderr, "the media servers did not start\n");
        return 1;
    }
    const QString ts1 = base + QStringLiteral("/live/demo/demo/1.ts");
    const QString ts2 = base + QStringLiteral("/live/demo/demo/4.ts");
    const QString mp4 = base + QStringLiteral("/movie/demo/demo/2.mp4");
    const QString hls = base + QStringLiteral("/live/demo/demo/3.m3u8");

    std::printf("load average at start: %s on %u cores\n", bench::loadText().c_str(),
                std::thread::hardware_concurrency());
    StallMeter stalls;
    pageStalls = &stalls;

    bool ok = true;
    stalls.arm(true);
    // The longest stall of each stage, beside the run's longest.
    double longestStall = 0;
    double longestStallCpu = 0;
    const auto stageStall = [&](const char* stage) {
        std::printf("longest UI stall in the stage \"%s\": %.1f ms (of it the UI thread's own "
                    "work at most %.1f ms)\n",
                    stage, stalls.longestMs(), stalls.longestCpuMs());
        longestStall = std::max(longestStall, stalls.longestMs());
        longestStallCpu = std::max(longestStallCpu, stalls.longestCpuMs());
        stalls.reset();
    };

    // Resident memory: before the first page, with a live player paused under a
    // second one playing 1080p, and after both pages have closed.
    const double before = residentMb();
    std::printf("    (%s)\n", bench::residentBreakdown().c_str());
    {
        Page under = openPage(bigUrl, catalog::ContentType::live);
        timeOpen(under, bigUrl, true);
        under.screen->togglePlay();
        Page over = openPage(bigUrl, catalog::ContentType::live);
        timeOpen(over, bigUrl, true);
        waitUntil([] { return false; }, 3000);
        const double with = residentMb();
        over.screen->dispose();
        under.screen->dispose();
        over.item.reset();
        under.item.reset();
        over.screen.reset();
        under.screen.reset();
        const double after = residentAfterTheCoresGo();
        std::printf("resident memory: %.0f MiB before the first page, %.0f MiB with two 1080p "
                    "players (target 400 MiB: %s), %.0f MiB after they closed (target within "
                    "60 MiB of before: %s)\n",
                    before, with, bench::verdict(with <= 400), after,
                    bench::verdict(after - before <= 60));
        ok = ok && with <= 400 && after - before <= 60;
    }
    stageStall("two 1080p players");

    // Fresh pages: a new page per open, closed after its first frame.
    const QList<std::tuple<const char*, QString, catalog::ContentType>> fresh{
        {"fresh page TS, open to first frame", ts1, catalog::ContentType::live},
        {"fresh page MP4, open to first frame", mp4, catalog::ContentType::vod},
        {"fresh page HLS, open to first frame", hls, catalog::ContentType::live}};
    for (const auto& [what, url, type] : fresh) {
        QList<double> frame;
        for (int i = 0; i < 10; ++i) {
            Page page = openPage(url, type);
            frame << timeOpen(page, url, true).firstFrameMs;
            page.screen->dispose();
            page.item.reset();
            page.screen.reset();
        }
        printTimes(what, frame, 150);
        ok = ok && percentile(frame, 0.95) <= 150;
    }
    {
        // The same opens by the engine alone, for comparison: blocks the UI thread.
        stalls.arm(false);
        const QList<double> alone = engineAloneFreshOpens(ts1, 10);
        stalls.arm(true);
        printTimes("engine alone, fresh core TS", alone, 150);
    }

    std::printf("resident memory after the fresh pages closed: %.0f MiB\n",
                residentAfterTheCoresGo());
    stageStall("fresh pages");
    {
        // Blocks the UI thread by design: not counted as a stall.
        stalls.arm(false);
        const QList<double> alone = engineAloneZaps(ts1, ts2, 20);
        stalls.arm(true);
        printTimes("engine alone, 20 zaps TS <-> TS", alone, 150);
    }
    // Zaps: 20 channel changes on one page, back and forth between two channels.
    // Both ways of changing channel, measured alike: a new engine for each
    // channel (the old one's teardown beside the new open), and the page's
    // engine kept for the next channel.
    auto* adapter = dynamic_cast<VideoPlatformAdapter*>(installedVideoPlatform());
    const QList<std::tuple<const char*, QString, QString, bool>> zaps{
        {"20 zaps TS <-> TS, new engine each", ts1, ts2, false},
        {"20 zaps HLS <-> TS, new engine each", hls, ts1, false},
        {"20 zaps TS <-> TS, engine kept", ts1, ts2, true},
        {"20 zaps HLS <-> TS, engine kept", hls, ts1, true}};
    for (const auto& [what, from, to, reuse] : zaps) {
        if (adapter)
            adapter->setReusesEngines(reuse);
        Page page = openPage(from, catalog::ContentType::live);
        timeOpen(page, from, true);
        QList<double> frame;
        for (int i = 0; i < 20; ++i)
            frame << timeOpen(page, i % 2 == 0 ? to : from, false).firstFrameMs;
        page.screen->dispose();
        page.item.reset();
        page.screen.reset();
        const bool loopbackTs = QString::fromLatin1(what).contains(QLatin1String("TS <-> TS"));
        printTimes(what, frame, loopbackTs ? 150 : 500);
        if (loopbackTs && reuse)
            ok = ok && percentile(frame, 0.95) <= 150;
        std::printf("resident memory after that page closed: %.0f MiB\n",
                    residentAfterTheCoresGo());
    }

    stageStall("zaps");
    // The last page's memory was handed back above: nothing is left to wait for.
    std::printf("    (%s)\n", bench::residentBreakdown().c_str());
    const double end = residentMb();
    stalls.arm(false);
    std::printf("resident memory after every page closed: %.0f MiB (%d engine core left; target "
                "within %.0f MiB of %.0f: %s)\n",
                end, MpvCore::liveCount(), kGrowthAfterEveryPage, before,
                bench::verdict(end - before <= kGrowthAfterEveryPage));
    longestStall = std::max(longestStall, stalls.longestMs());
    longestStallCpu = std::max(longestStallCpu, stalls.longestCpuMs());
    std::printf("longest UI stall over the whole run: %.1f ms (target 50 ms: %s), the UI thread's "
                "own work in it at most %.1f ms; the longest page construction apart: %.1f ms\n",
                longestStall, bench::verdict(longestStall <= 50), longestStallCpu,
                longestPageConstructionMs);
    std::printf("load average at the end: %s\n", bench::loadText().c_str());
    servers.closeWriteChannel();
    servers.waitForFinished(10000);
    ok = ok && end - before <= kGrowthAfterEveryPage && longestStall <= 50;
    std::printf("every target: %s\n", bench::verdict(ok));
    return 0;
}

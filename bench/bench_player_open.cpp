// Opening sources on the player page with the real engine and the software
// video item, against the local provider's media over 127.0.0.1: open ->
// initialised -> first frame for TS, MP4 and HLS, 20 zaps on one page, the
// UI thread's longest stall during opens and disposals, and resident memory
// with a paused live player under a second one playing 1080p.
#include "bench_support.h"
#include "common/detached_task.h"
#include "common/logging.h"
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/media_routes.h"
#include "playback/mpv_engine_player.h"
#include "playback/player_page_opener.h"
#include "playback/player_screen.h"
#include "playback/video_platform_adapter.h"
#include "shell/qml_registration.h"
#include "support/fixture_server.h"

#include <QCoroFuture>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace vindrel;
using namespace vindrel::playback;

namespace {

// Records the longest gap between 5 ms ticks of the UI thread while armed.
class StallMeter : public QObject {
  public:
    StallMeter() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (armed_ && last_ > 0)
                longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    void arm(bool on) {
        armed_ = on;
        last_ = clock_.nsecsElapsed();
    }
    double longestMs() const { return double(longest_) / 1e6; }
    void reset() { longest_ = 0; }

  private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    bool armed_ = false;
};

class NoCatalog final : public PlayerCatalog {
  public:
    QCoro::Task<std::optional<std::chrono::milliseconds>>
    loadResumePosition(catalog::CatalogItem, std::optional<catalog::CatalogEpisode>) override {
        co_return std::nullopt;
    }
    QCoro::Task<void> savePlaybackProgress(catalog::CatalogItem, std::chrono::milliseconds,
                                           std::optional<catalog::CatalogEpisode>,
                                           std::chrono::milliseconds) override {
        co_return;
    }
    QCoro::Task<bool> isFavorite(catalog::CatalogItem) override { co_return false; }
    QCoro::Task<bool> toggleFavorite(catalog::CatalogItem) override { co_return false; }
    QCoro::Task<std::optional<catalog::CatalogEpisode>>
    findNextEpisode(catalog::CatalogItem, catalog::CatalogEpisode) override {
        co_return std::nullopt;
    }
    QCoro::Task<catalog::PlaybackSource>
    resolvePlaybackSource(catalog::CatalogItem, std::optional<catalog::CatalogEpisode>) override {
        throw std::runtime_error("none");
    }
    QCoro::Task<void> rememberWorkingUserAgent(catalog::HeaderMap) override { co_return; }
};

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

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
    std::unique_ptr<QQuickView> view;
    QQuickItem* video = nullptr;
};

Page openPage(const QString& url, catalog::ContentType type) {
    PlayerServices services;
    services.catalog = std::make_shared<NoCatalog>();
    catalog::PlaybackSource source;
    source.url = url;
    source.content_type = type;
    catalog::CatalogItem item;
    item.id = QStringLiteral("1");
    item.content_type = type;
    Page page;
    page.screen = std::make_unique<PlayerScreen>(std::move(services),
                                                 PlayerInputs{item, std::nullopt, source, 0});
    page.view = std::make_unique<QQuickView>();
    shell::prepareQmlEngine(*page.view->engine());
    page.view->setInitialProperties(
        {{QStringLiteral("screen"), QVariant::fromValue<QObject*>(page.screen.get())}});
    page.view->setResizeMode(QQuickView::SizeRootObjectToView);
    page.view->resize(640, 360);
    page.view->setSource(playerPageSource());
    page.view->show();
    page.video = page.view->rootObject()->findChild<QQuickItem*>(QStringLiteral("playerVideo"));
    return page;
}

struct OpenTimes {
    double initialisedMs = -1;
    double firstFrameMs = -1;
};

// Times one open on an existing page from its start to its first drawn frame.
OpenTimes timeOpen(Page& page, const QString& url, bool first) {
    const int framesBefore = page.video->property("framesRendered").toInt();
    QElapsedTimer t;
    t.start();
    OpenTimes times;
    if (!first)
        startDetached(page.screen->openSource(url, 0), lcPlayback(), QStringLiteral("bench: open"));
    const bool initialised = waitUntil(
        [&] {
            return !page.screen->isOpening() && page.screen->controller() &&
                   page.screen->controller()->value().initialized;
        },
        20000);
    if (initialised)
        times.initialisedMs = double(t.nsecsElapsed()) / 1e6;
    if (waitUntil(
            [&] {
                return page.video->property("framesRendered").toInt() >
                       framesBefore + (first ? 0 : 1);
            },
            20000))
        times.firstFrameMs = double(t.nsecsElapsed()) / 1e6;
    return times;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    auto& options = defaultMpvEngineOptions();
    options.audioOutput = false;
    options.hwdec = QStringLiteral("no");
    registerVideoPlatform();
    shell::registerShellQml();
    registerPlaybackQml();

    fixture::FixtureProvider provider;
    provider.addRoutes(fixture::addMediaRoutes);
    provider.start();
    fixture::mediaFiles();
    const QString base = QString::fromStdString(provider.baseUrl());
    const QList<QPair<QString, QString>> sources{
        {QStringLiteral("TS"), base + QStringLiteral("/live/demo/demo/1.ts")},
        {QStringLiteral("MP4"), base + QStringLiteral("/movie/demo/demo/2.mp4")},
        {QStringLiteral("HLS"), base + QStringLiteral("/live/demo/demo/3.m3u8")}};

    StallMeter stalls;
    std::printf("resident memory at start: %.0f MiB\n", residentMb());
    std::printf("machine shared with other builds: figures are indicative\n");
    // A live player paused under a second one playing 1080p.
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
    bigFile.open(QIODevice::ReadOnly);
    bigReply.body = bigFile.readAll();
    server.on(QStringLiteral("/live/demo/demo/1080.ts"), bigReply);
    const QString bigUrl = server.url(QStringLiteral("/live/demo/demo/1080.ts")).toString();
    const double before = residentMb();
    Page under = openPage(bigUrl, catalog::ContentType::live);
    timeOpen(under, bigUrl, true);
    under.screen->togglePlay();
    Page over = openPage(bigUrl, catalog::ContentType::live);
    timeOpen(over, bigUrl, true);
    waitUntil([] { return false; }, 3000);
    const double with = residentMb();
    std::printf(
        "resident memory: %.0f MiB before, %.0f MiB with two 1080p players (target 400 MiB: %s)\n",
        before, with, bench::verdict(with <= 400));
    over.screen->dispose();
    under.screen->dispose();
    over = Page();
    under = Page();
    waitUntil([] { return false; }, 1000);

    std::printf("%-5s %12s %12s   (fresh page, 5 opens each)\n", "kind", "init p50/p95",
                "frame p50/p95");
    bool ok = true;
    for (const auto& [kind, url] : sources) {
        QList<double> init;
        QList<double> frame;
        for (int i = 0; i < 5; ++i) {
            stalls.arm(true);
            Page page = openPage(url, kind == QLatin1String("MP4") ? catalog::ContentType::vod
                                                                   : catalog::ContentType::live);
            const OpenTimes t = timeOpen(page, url, true);
            init << t.initialisedMs;
            frame << t.firstFrameMs;
            page.screen->dispose();
            page.view.reset();
            page.screen.reset();
            stalls.arm(false);
        }
        std::printf("%-5s %5.0f/%5.0f ms %5.0f/%5.0f ms\n", qPrintable(kind), percentile(init, 0.5),
                    percentile(init, 0.95), percentile(frame, 0.5), percentile(frame, 0.95));
        ok = ok && percentile(frame, 0.95) <= 1000 && percentile(frame, 0.95) > 0;
    }

    waitUntil([] { return MpvCore::liveCount() <= 1; }, 5000);
    std::printf("resident memory after the fresh pages: %.0f MiB (%d engine cores left)\n",
                residentMb(), MpvCore::liveCount());
    std::printf("longest UI stall while pages were created, opened and closed: %.1f ms\n",
                stalls.longestMs());
    stalls.reset();

    // 20 zaps in a row on one page.
    {
        Page page = openPage(sources[0].second, catalog::ContentType::live);
        timeOpen(page, sources[0].second, true);
        QList<double> frame;
        stalls.arm(true);
        for (int i = 0; i < 20; ++i) {
            const QString url = sources[(i + 1) % sources.size()].second;
            frame << timeOpen(page, url, false).firstFrameMs;
        }
        stalls.arm(false);
        std::printf("20 zaps on one page: first frame p50 %.0f ms, p95 %.0f ms\n",
                    percentile(frame, 0.5), percentile(frame, 0.95));
        page.screen->dispose();
    }
    std::printf(
        "longest UI stall during the zaps' opens and disposals: %.1f ms (target 50 ms: %s)\n",
        stalls.longestMs(), bench::verdict(stalls.longestMs() <= 50));

    std::printf("first frame target 1.0 s p95: %s\n", bench::verdict(ok));
    return 0;
}

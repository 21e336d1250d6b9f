/*
 * Builds a player screen over a fake platform, a fake catalog, a fake clock and an in-memory
 * store, and records what the screen reports. testSource() supplies the source to play; make()
 * wires the fakes into the services, creates the screen and connects the recorders, which fill as
 * the screen runs. The optional members openCatchupPage, statusClient and lifecycle are read once,
 * in make(), so a test sets them before that call. The destructor drops the screen and then drains
 * the tasks it started.
 */
#pragma once
// A player screen on the fake platform and catalog, with short timings and a
// fake clock.
#include "common/detached_task.h"
#include "fake_player_catalog.h"
#include "fake_video_platform.h"
#include "platform/secure_store.h"
#include "playback/player_screen.h"
#include "support/fake_clock.h"
#include "support/model_tester.h"

#include <QStringList>
#include <QTest>
#include <memory>

namespace vindrel::test {

// The source starts with one set of headers; alternate adds a second set, and fallback a second
// URL. Left at their defaults, both fields stay empty, so a failure has neither to turn to.
inline catalog::PlaybackSource testSource(catalog::ContentType type, bool alternate = false,
                                          std::optional<QString> fallback = std::nullopt) {
    catalog::PlaybackSource source;
    source.url = QStringLiteral("http://127.0.0.1:9/live/u/p/1.ts");
    source.title = QStringLiteral("Canal");
    source.content_type = type;
    source.headers = {{QStringLiteral("User-Agent"), QStringLiteral("VLC/3.0.21 LibVLC/3.0.21")}};
    if (alternate)
        source.alternate_headers = catalog::HeaderMap{
            {QStringLiteral("User-Agent"), QStringLiteral("IPTVSmartersPlayer")}};
    source.fallback_url = fallback;
    return source;
}

// The services hold raw pointers to platform and clock, and the callbacks capture this, so the rig
// has to stay where it is and outlive the screen.
struct PlayerRig {
    FakeVideoPlatform platform;
    std::shared_ptr<FakePlayerCatalog> catalog = std::make_shared<FakePlayerCatalog>();
    FakeClock clock;
    QStringList lines;
    QList<qint64> delays;
    QList<bool> keepAwake;
    QList<bool> windowFullScreen;
    std::unique_ptr<playback::PlayerScreen> screen;
    std::shared_ptr<platform::MemorySecureStore> preferences =
        std::make_shared<platform::MemorySecureStore>();
    std::function<QCoro::Task<void>(playback::PlayerInputs)> openCatchupPage;
    // Asks failed URLs for their status when set.
    std::shared_ptr<catalog::ProviderHttpClient> statusClient;
    // The program window's lifecycle the screen follows, when set.
    platform::AppLifecycle* lifecycle = nullptr;

    playback::PlayerTimings timings() const {
        playback::PlayerTimings t;
        t.openTimeout = std::chrono::milliseconds(60);
        t.retryDelays = {std::chrono::milliseconds(1), std::chrono::milliseconds(2),
                         std::chrono::milliseconds(3), std::chrono::milliseconds(4),
                         std::chrono::milliseconds(5)};
        t.messageDuration = std::chrono::milliseconds(400);
        t.subtitleRelist = std::chrono::milliseconds(5);
        t.subtitleConfirm = std::chrono::milliseconds(5);
        t.subtitlePoll = std::chrono::milliseconds(10);
        // A release commits at once; the cases about release/press pairs set a settle.
        t.seekReleaseSettle = std::chrono::milliseconds(0);
        return t;
    }

    // A custom set of timings replaces timings() as a whole. The item's type follows the source
    // first: a live source stays live even with an episode, any other source with an episode is a
    // series, and without one it is vod.
    void make(catalog::PlaybackSource source, std::optional<qint64> start = std::nullopt,
              std::optional<catalog::CatalogEpisode> episode = std::nullopt,
              std::optional<playback::PlayerTimings> custom = std::nullopt) {
        playback::PlayerServices services;
        services.catalog = catalog;
        services.platform = &platform;
        services.clock = &clock;
        services.timings = custom.value_or(timings());
        services.setKeepScreenOn = [this](bool on) { keepAwake.append(on); };
        services.setWindowFullScreen = [this](bool on) { windowFullScreen.append(on); };
        services.preferences = preferences;
        services.openCatchupPage = openCatchupPage;
        services.statusClient = statusClient;
        services.lifecycle = lifecycle;
        catalog::CatalogItem item;
        item.id = QStringLiteral("42");
        item.name = QStringLiteral("Serie");
        item.content_type =
            source.content_type == catalog::ContentType::live
                ? catalog::ContentType::live
                : (episode ? catalog::ContentType::series : catalog::ContentType::vod);
        screen = std::make_unique<playback::PlayerScreen>(
            std::move(services), playback::PlayerInputs{item, episode, std::move(source), start});
        test::checkModel(screen->audioOptionList());
        test::checkModel(screen->subtitleOptionList());
        test::checkModel(screen->guideRowList());
        // Connected once the screen exists, so lines emitted inside its constructor are not in the
        // record.
        QObject::connect(screen.get(), &playback::PlayerScreen::diagnostic,
                         [this](const QString& line) { lines << line; });
        QObject::connect(screen.get(), &playback::PlayerScreen::retryScheduled,
                         [this](int, int, qint64 delay) { delays << delay; });
    }

    // The case ends with every task it started: one still waiting on a timer
    // when the test is over would be left behind with its frame.
    ~PlayerRig() {
        // The screen goes first, while the fakes it points to are still there. The wait then runs
        // the event loop for up to 10 s, and running out of time only warns.
        screen.reset();
        if (!QTest::qWaitFor([] { return runningDetachedTasks() == 0; }, 10000))
            qWarning() << "player rig: tasks still running at the end of the case";
    }

    // No open, retry or scripted outcome is left to run.
    bool settled() const {
        // Needs make() to have run. A screen showing an error counts as settled even if it still
        // says it is loading.
        return !screen->isOpening() && !screen->isRetryPending() && platform.script.isEmpty() &&
               (screen->hasError() || !screen->isLoading());
    }
};

} // namespace vindrel::test

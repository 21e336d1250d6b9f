/*
 * Lets tests run a real CastController without a cast device or a media conversion. The fakes
 * count the calls they get and take their answers from public fields, which a test sets before the
 * call; find() and report() push events in as the platform would. CastRig wires both fakes and a
 * fake clock into the controller, and startTask keeps a coroutine running while the test goes on.
 */
#pragma once
// A sender kit and a media preparation that the tests drive by hand, and a
// way to watch a send that has not ended yet.
#include "cast/cast_controller.h"
#include "cast/cast_media_preparer.h"
#include "cast/cast_sender_kit.h"
#include "common/errors.h"
#include "support/fake_clock.h"
#include "support/run_task.h"

#include <QTimer>
#include <chrono>
#include <exception>
#include <memory>

namespace vindrel::test {

class FakeSenderKit final : public cast::CastSenderKit {
  public:
    int discoveryStarts = 0;
    int discoveryStops = 0;
    int sessionStarts = 0;
    // When false, startSession still returns true but leaves the connection as it was.
    bool connectOnStart = true;
    // When false, load() records the request and returns, and no playing status follows until the
    // test reports one.
    bool confirmLoads = true;
    std::optional<cast::ConnectionState> connection;
    QList<cast::LoadRequest> loads;

    void startDiscovery() override { ++discoveryStarts; }
    void stopDiscovery() override { ++discoveryStops; }
    QCoro::Task<bool> startSession(cast::CastDevice) override {
        ++sessionStarts;
        if (connectOnStart)
            connection = cast::ConnectionState::connected;
        co_return true;
    }
    std::optional<cast::ConnectionState> currentConnection() const override { return connection; }
    QCoro::Task<void> load(cast::LoadRequest request) override {
        loads << request;
        if (confirmLoads) {
            cast::MediaStatus status;
            status.playerState = cast::PlayerState::playing;
            status.media = request.media;
            // The zero timer delays the signal until the event loop runs again, so load() returns
            // before its confirmation arrives. The status is captured by value because the
            // coroutine's frame may be gone by then.
            QTimer::singleShot(0, this, [this, status] { emit mediaStatusChanged(status); });
        }
        co_return;
    }

    void find(QList<cast::CastDevice> devices) { emit devicesFound(std::move(devices)); }
    void report(cast::PlayerState state, cast::IdleReason reason = cast::IdleReason::none) {
        cast::MediaStatus status;
        status.playerState = state;
        status.idleReason = reason;
        emit mediaStatusChanged(status);
    }
};

class FakePreparer final : public cast::CastMediaPreparer {
  public:
    int prepares = 0;
    int stops = 0;
    int notificationRequests = 0;
    bool fail = false;
    cast::Duration learned{0};
    cast::Duration lastStart{0};

    QCoro::Task<QString> prepare(catalog::PlaybackSource, cast::Duration start) override {
        ++prepares;
        // Recorded before the failure check, so that a test can read the requested start even when
        // preparing fails.
        lastStart = start;
        if (fail)
            throw std::runtime_error("No se pudo convertir el contenido.");
        co_return QStringLiteral("http://192.168.1.10:4000/token/vindrel.mp4");
    }
    QCoro::Task<void> stop() override {
        ++stops;
        co_return;
    }
    QCoro::Task<void> requestNotificationPermission() override {
        ++notificationRequests;
        co_return;
    }
    cast::Duration learnedDuration() const override { return learned; }
    void reportProgress(cast::Duration converted) { emit progress(converted); }
};

// A task that runs on while the test looks at what happens meanwhile.
struct RunningTask {
    bool done = false;
    std::exception_ptr error;
    QCoro::Task<void> runner;

    // The text of the stored error, or an empty one when the task has not failed; ReadyToShowError
    // gives its own message() instead of what().
    QString errorText() const {
        try {
            if (error)
                std::rethrow_exception(error);
        } catch (const ReadyToShowError& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
};

// The wrapper coroutine writes through a raw pointer, which stays valid because the RunningTask
// lives on the heap and moving the unique_ptr does not move it. The caller must keep the result
// until done is set. The task and the pointer are parameters and not captures, since captures
// would die with the temporary lambda at the first suspension.
inline std::unique_ptr<RunningTask> startTask(QCoro::Task<void> task) {
    auto running = std::make_unique<RunningTask>();
    RunningTask* r = running.get();
    r->runner = [](QCoro::Task<void> t, RunningTask* r) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            r->error = std::current_exception();
        }
        // Set last, and after a failure too, so that whoever sees done can already read error.
        r->done = true;
    }(std::move(task), r);
    return running;
}

inline const cast::CastDevice kLivingRoom{QStringLiteral("dev-1"), QStringLiteral("Salón"),
                                          QStringLiteral("Chromecast")};

// A controller over the fake kit and preparation, on a fake clock.
struct CastRig {
    std::shared_ptr<FakeSenderKit> kit = std::make_shared<FakeSenderKit>();
    std::shared_ptr<FakePreparer> preparer = std::make_shared<FakePreparer>();
    FakeClock clock;
    // Declared last so that it is destroyed first, while the clock whose plain address it was
    // given still exists.
    std::unique_ptr<cast::CastController> controller;

    explicit CastRig(
        cast::HostOs os = cast::HostOs::android,
        std::chrono::milliseconds loadConfirmTimeout = std::chrono::milliseconds(500)) {
        cast::CastServices services;
        services.kit = kit;
        services.remuxer = preparer;
        services.os = os;
        services.clock = &clock;
        services.timings.connectPoll = std::chrono::milliseconds(1);
        services.timings.loadConfirmTimeout = loadConfirmTimeout;
        controller = std::make_unique<cast::CastController>(services);
    }

    // Discovery finds the living-room screen.
    cast::CastTarget findScreen() {
        runTask(controller->refreshTargets());
        kit->find({kLivingRoom});
        // value(0) gives a default target when the list is empty, where indexing would assert.
        return controller->targets().value(0);
    }
};

} // namespace vindrel::test

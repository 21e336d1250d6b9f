#include "playback/mpv_core.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QList>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <clocale>
#include <malloc.h>
#include <mpv/client.h>
#include <stdexcept>
#include <thread>
#include <utility>
#if VINDREL_WITH_MIMALLOC
#include <mimalloc.h>
#endif

namespace vindrel::playback {

namespace {
std::atomic_int liveCores{0};
// Bumped by every new core: a release planned before it is called off.
std::atomic<quint64> coreGeneration{0};
std::atomic_int memoryReleases{0};
std::atomic<qint64> idleReleaseDelayMs{MpvCore::kIdleReleaseDelay.count()};

// Script engines of closed pages, on the main thread.
QList<QPointer<QJSEngine>>& scriptEnginesToCollect() {
    static QList<QPointer<QJSEngine>> engines;
    return engines;
}

// On the main thread, once the player has stayed without a core for the idle delay.
void planRelease(quint64 generation) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QTimer::singleShot(std::chrono::milliseconds(idleReleaseDelayMs.load()), app, [generation] {
        if (coreGeneration.load() != generation || liveCores.load() > 1)
            return;
        releaseFreedEngineMemory();
        ++memoryReleases;
    });
}
} // namespace

int MpvCore::liveCount() {
    return liveCores.load();
}

int MpvCore::memoryReleaseCount() {
    return memoryReleases.load();
}

void MpvCore::setIdleReleaseDelay(std::chrono::milliseconds delay) {
    idleReleaseDelayMs = delay.count();
}

void collectScriptGarbageOnRelease(QJSEngine* engine) {
    QList<QPointer<QJSEngine>>& engines = scriptEnginesToCollect();
    if (engine && !engines.contains(engine))
        engines.append(engine);
}

void releaseFreedEngineMemory() {
#if VINDREL_WITH_MIMALLOC
    // A free span goes back to the system only once the allocator's return delay has
    // passed and its segment is touched again, which for an idle player never happens:
    // the delay is set to nothing while the memory is handed back, so what is freed now
    // is returned at once. During playback the delay stays, so frames freed and
    // allocated again are not faulted in each time.
    const long delay = mi_option_get(mi_option_decommit_delay);
    mi_option_set(mi_option_decommit_delay, 0);
#endif
    // What the closed pages left to script is freed first: the collection hands the
    // objects it finds unreachable to deferred deletion, which runs here and not after
    // the memory has been handed back.
    const QList<QPointer<QJSEngine>> engines = std::exchange(scriptEnginesToCollect(), {});
    for (const QPointer<QJSEngine>& engine : engines)
        if (engine)
            engine->collectGarbage();
    if (!engines.isEmpty())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The idle threads of Qt's shared pool keep what they freed in heaps that only they
    // would hand back, and they stay idle until the pool lets them go: they end now
    // (a pool at work is left as it is), and the collection below takes their heaps in.
    QThreadPool::globalInstance()->waitForDone(0);
#if VINDREL_WITH_MIMALLOC
    // On the main thread a forced collection takes in the segments of the threads that
    // ended (the engine's, the pool's) and returns their free spans.
    mi_collect(true);
    mi_option_set(mi_option_decommit_delay, delay);
#else
    malloc_trim(0);
#endif
}

MpvCore::MpvCore() : destroyed_(std::make_shared<QPromise<void>>()) {
    destroyed_->start();
    // mpv reads and writes numbers with the C library: a decimal comma breaks it.
    std::setlocale(LC_NUMERIC, "C");
    handle_ = mpv_create();
    if (!handle_) {
        destroyed_->finish();
        throw std::runtime_error("the media engine could not be created");
    }
    ++liveCores;
    ++coreGeneration;
}

MpvCore::~MpvCore() {
    mpv_handle* handle = handle_;
    auto destroyed = destroyed_;
    std::thread([handle, destroyed] {
        mpv_terminate_destroy(handle);
        const bool lastPlayer = --liveCores <= 1;
        const quint64 generation = coreGeneration.load();
        destroyed->finish();
        // The last player's core is gone (the log anchor stays): its caches and
        // decoded frames were freed in large blocks that the allocator keeps
        // for reuse unless told. They are handed back once the player has
        // stayed idle a while: a page opened soon after (back to the list and
        // on to another channel) reuses them instead of faulting them in again.
        if (lastPlayer)
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [generation] { planRelease(generation); }, Qt::QueuedConnection);
    }).detach();
}

} // namespace vindrel::playback

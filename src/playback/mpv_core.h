#pragma once
// Ownership of one libmpv core. The controller and the video renderer share
// it: the core is destroyed when both have let go, on a thread of its own
// (mpv_terminate_destroy blocks until the core has stopped).
#include <QFuture>
#include <QObject>
#include <QPromise>
#include <chrono>
#include <memory>

struct mpv_handle;
class QJSEngine;

namespace vindrel::playback {

class MpvCore {
  public:
    // Creates an uninitialised core; the C locale for numbers is set first.
    MpvCore();
    ~MpvCore();
    MpvCore(const MpvCore&) = delete;
    MpvCore& operator=(const MpvCore&) = delete;

    mpv_handle* handle() const { return handle_; }
    // Completes once the core is gone.
    QFuture<void> destroyed() const { return destroyed_->future(); }
    // Cores not yet destroyed in this process (the log anchor included).
    static int liveCount();
    // How long the player stays without a core before the memory the engine freed
    // is handed back.
    static constexpr std::chrono::milliseconds kIdleReleaseDelay{3000};
    // How many times the memory the engine freed was handed back: once the last
    // player's core is gone and no new one came for the idle delay.
    static int memoryReleaseCount();
    static void setIdleReleaseDelay(std::chrono::milliseconds delay);

  private:
    mpv_handle* handle_ = nullptr;
    std::shared_ptr<QPromise<void>> destroyed_;
};

using MpvCorePtr = std::shared_ptr<MpvCore>;

// Hands memory the engine freed back to the system (on the main thread: it
// collects what the engine's ended threads left too).
void releaseFreedEngineMemory();
// The script engine of a page that closed: its garbage is collected at the next
// release, before the memory is handed back. What the page left to script (the
// drawing contexts of its icons, with their images and painters) is freed only by
// a collection, which an idle player may not see for a long time.
void collectScriptGarbageOnRelease(QJSEngine* engine);

// What a video item renders from: the core of one player while it lives.
class MpvRenderTarget : public QObject {
    Q_OBJECT
  public:
    explicit MpvRenderTarget(MpvCorePtr core, QObject* parent = nullptr)
        : QObject(parent), core_(std::move(core)) {}

    MpvCorePtr core() const { return core_; }
    // The item created its render context: the engine may start the video output.
    void markAttached() {
        if (attached_)
            return;
        attached_ = true;
        emit attached();
    }
    bool isAttached() const { return attached_; }
    // The item let go of its render context: a next file waits for a new one.
    void markDetached() { attached_ = false; }
    // The player is going: items free their render context now.
    void release() {
        core_.reset();
        emit released();
    }

  signals:
    void attached();
    void released();

  private:
    MpvCorePtr core_;
    bool attached_ = false;
};

} // namespace vindrel::playback

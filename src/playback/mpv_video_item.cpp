#include "playback/mpv_video_item.h"

#include "playback/playback_logging.h"

#include <QImage>
#include <QQuickWindow>
#include <QSGImageNode>
#include <condition_variable>
#include <cstdlib>
#include <mpv/render.h>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vindrel::playback {

// What the item and its render thread share. The thread owns the render context
// from start to free: every mpv_render_* call after creation is made there.
struct MpvVideoItem::Frames : std::enable_shared_from_this<Frames> {
    std::mutex mutex;
    std::condition_variable wake;
    bool pending = false;  // the engine has something new to draw
    bool stopping = false; // the item let go: free the context and end
    QSize size;            // the item's size in device pixels
    QImage latest;         // the newest finished frame the item has not placed yet
    // Frame buffers the scene graph has released, kept for the next frames of this size.
    std::vector<uchar*> spare;
    size_t spareBytes = 0;

    ~Frames() {
        for (uchar* buffer : spare)
            std::free(buffer);
    }

    // libmpv's update callback, on an engine thread: no engine call here.
    static void updateCallback(void* context) {
        auto* frames = static_cast<Frames*>(context);
        {
            std::lock_guard lock(frames->mutex);
            frames->pending = true;
        }
        frames->wake.notify_one();
    }

    struct Lease {
        std::weak_ptr<Frames> owner;
        uchar* buffer;
        size_t bytes;
    };

    // An image's buffer comes back when its last copy goes (on whichever thread).
    static void giveBack(void* info) {
        std::unique_ptr<Lease> lease(static_cast<Lease*>(info));
        if (std::shared_ptr<Frames> owner = lease->owner.lock()) {
            std::lock_guard lock(owner->mutex);
            if (lease->bytes == owner->spareBytes && owner->spare.size() < 3) {
                owner->spare.push_back(lease->buffer);
                return;
            }
        }
        std::free(lease->buffer);
    }

    uchar* takeBuffer(size_t bytes) {
        {
            std::lock_guard lock(mutex);
            if (bytes != spareBytes) {
                for (uchar* buffer : spare)
                    std::free(buffer);
                spare.clear();
                spareBytes = bytes;
            } else if (!spare.empty()) {
                uchar* buffer = spare.back();
                spare.pop_back();
                return buffer;
            }
        }
        // Rows aligned to 64 bytes, as the software renderer prefers.
        return static_cast<uchar*>(std::aligned_alloc(64, bytes));
    }

    QImage render(mpv_render_context* context, QSize at) {
        const size_t stride = (size_t(at.width()) * 4 + 63) & ~size_t(63);
        const size_t bytes = stride * size_t(at.height());
        uchar* buffer = takeBuffer(bytes);
        if (!buffer)
            return {};
        int sw[2] = {at.width(), at.height()};
        char format[] = "rgb0";
        size_t strideParam = stride;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, sw},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &strideParam},
                                     {MPV_RENDER_PARAM_SW_POINTER, buffer},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_render(context, params) < 0) {
            std::free(buffer);
            return {};
        }
        return QImage(buffer, at.width(), at.height(), qsizetype(stride), QImage::Format_RGBX8888,
                      &Frames::giveBack, new Lease{weak_from_this(), buffer, bytes});
    }

    // The render thread's whole life; the core and the link stay alive through it.
    void run(mpv_render_context* context, MpvCorePtr core, std::shared_ptr<Link> link) {
        std::unique_lock lock(mutex);
        for (;;) {
            // Nothing is drawn before the item has a size.
            wake.wait(lock, [this] { return (pending && !size.isEmpty()) || stopping; });
            if (stopping)
                break;
            pending = false;
            const QSize at = size;
            lock.unlock();
            QImage frame;
            if (mpv_render_context_update(context) & MPV_RENDER_UPDATE_FRAME)
                frame = render(context, at);
            if (!frame.isNull()) {
                lock.lock();
                std::swap(latest, frame);
                link->post(&MpvVideoItem::update);
                lock.unlock();
                // A frame the item never placed is dropped outside the lock: its
                // buffer comes back through giveBack, which takes the lock.
                frame = QImage();
            }
            lock.lock();
        }
        lock.unlock();
        // Freeing waits for the engine's video output to stop (a few hundred ms).
        mpv_render_context_free(context);
        core.reset();
    }
};

MpvVideoItem::MpvVideoItem(QQuickItem* parent)
    : QQuickItem(parent), link_(std::make_shared<Link>(this)) {
    setFlag(ItemHasContents, true);
}

MpvVideoItem::~MpvVideoItem() {
    // Nothing from an engine thread or the render thread reaches the item from here on.
    link_->cut();
    detach();
}

void MpvVideoItem::setSource(QObject* source) {
    auto* target = qobject_cast<MpvRenderTarget*>(source);
    if (target == target_)
        return;
    detach();
    target_ = target;
    attach();
    emit sourceChanged();
    update();
}

void MpvVideoItem::attach() {
    if (!target_ || !target_->core())
        return;
    MpvCorePtr core = target_->core();
    mpv_render_context* context = nullptr;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&context, core->handle(), params) < 0) {
        qCWarning(lcPlayback) << "software video renderer could not be created";
        return;
    }
    frames_ = std::make_shared<Frames>();
    // The callback's context is the shared state, which the render thread keeps
    // until the render context is freed.
    mpv_render_context_set_update_callback(context, &Frames::updateCallback, frames_.get());
    std::thread([frames = frames_, context, core = std::move(core), link = link_]() mutable {
        frames->run(context, std::move(core), std::move(link));
    }).detach();
    releasedConnection_ = connect(target_, &MpvRenderTarget::released, this, [this] {
        detach();
        update();
    });
    target_->markAttached();
}

void MpvVideoItem::detach() {
    disconnect(releasedConnection_);
    if (frames_) {
        if (target_)
            target_->markDetached();
        // The render thread frees the context and ends; the core goes once the
        // controller has let go too.
        {
            std::lock_guard lock(frames_->mutex);
            frames_->stopping = true;
        }
        frames_->wake.notify_one();
        frames_.reset();
    }
}

void MpvVideoItem::onFrameRendered() {
    ++framesRendered_;
    emit framesRenderedChanged();
}

QSGNode* MpvVideoItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    QQuickWindow* view = window();
    const qreal ratio = view ? view->effectiveDevicePixelRatio() : 1.0;
    const QSize size(qMax(1, qRound(width() * ratio)), qMax(1, qRound(height() * ratio)));
    auto* node = static_cast<QSGImageNode*>(old);
    if (!node) {
        node = view->createImageNode();
        node->setOwnsTexture(true);
    }
    node->setRect(boundingRect());
    QImage frame;
    if (frames_) {
        bool resized = false;
        {
            std::lock_guard lock(frames_->mutex);
            frame = std::exchange(frames_->latest, QImage());
            if (frames_->size != size) {
                frames_->size = size;
                frames_->pending = true;
                resized = true;
            }
        }
        if (resized)
            frames_->wake.notify_one();
    }
    if (!frame.isNull()) {
        // The texture keeps the image (and so its buffer) until it is uploaded or replaced.
        node->setTexture(view->createTextureFromImage(frame));
        link_->post(&MpvVideoItem::onFrameRendered);
    } else if (!node->texture()) {
        QImage black(1, 1, QImage::Format_RGBX8888);
        black.fill(Qt::black);
        node->setTexture(view->createTextureFromImage(black));
    }
    return node;
}

} // namespace vindrel::playback

#include "playback/mpv_video_item.h"

#include "common/logging.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <cstdlib>
#include <mpv/render.h>
#include <thread>

namespace vindrel::playback {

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
    core_ = target_->core();
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    if (mpv_render_context_create(&context_, core_->handle(), params) < 0) {
        qCWarning(lcPlayback) << "software video renderer could not be created";
        context_ = nullptr;
        core_.reset();
        return;
    }
    // Called on an engine thread: only ask for a repaint, through the link
    // (kept by the context's owner until the callback is cleared).
    mpv_render_context_set_update_callback(context_, &Link::updateCallback, link_.get());
    releasedConnection_ = connect(target_, &MpvRenderTarget::released, this, [this] {
        detach();
        update();
    });
    target_->markAttached();
}

void MpvVideoItem::detach() {
    disconnect(releasedConnection_);
    if (context_) {
        if (target_)
            target_->markDetached();
        mpv_render_context_set_update_callback(context_, nullptr, nullptr);
        // Freeing waits for the engine's video output to stop (a few hundred ms):
        // not on the UI thread. Nothing renders with it any more; the core stays
        // alive until it is freed.
        std::thread([context = context_, core = std::move(core_), link = link_] {
            mpv_render_context_free(context);
        }).detach();
        context_ = nullptr;
    }
    // The core may now go once the controller has let go too.
    core_.reset();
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
    bool rendered = false;
    if (context_ && (mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME)) {
        if (size != bufferSize_) {
            stride_ = (size_t(size.width()) * 4 + 63) & ~size_t(63);
            buffer_.reset(static_cast<uchar*>(std::aligned_alloc(64, stride_ * size.height())));
            bufferSize_ = size;
        }
        int sw[2] = {size.width(), size.height()};
        char format[] = "rgb0";
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, sw},
                                     {MPV_RENDER_PARAM_SW_FORMAT, format},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride_},
                                     {MPV_RENDER_PARAM_SW_POINTER, buffer_.get()},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_render(context_, params) >= 0) {
            const QImage frame(buffer_.get(), size.width(), size.height(), qsizetype(stride_),
                               QImage::Format_RGBX8888);
            // The texture takes a copy: the buffer is reused for the next frame.
            node->setTexture(view->createTextureFromImage(frame.copy()));
            rendered = true;
        }
    }
    if (!node->texture()) {
        QImage black(1, 1, QImage::Format_RGBX8888);
        black.fill(Qt::black);
        node->setTexture(view->createTextureFromImage(black));
    }
    if (rendered)
        link_->post(&MpvVideoItem::onFrameRendered);
    return node;
}

} // namespace vindrel::playback

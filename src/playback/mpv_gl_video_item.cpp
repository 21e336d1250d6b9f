#include "playback/mpv_gl_video_item.h"

#include "playback/playback_logging.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <mpv/render_gl.h>

namespace vindrel::playback {

namespace {

bool& softwareForced() {
    static bool forced = qEnvironmentVariableIsSet("VINDREL_SOFTWARE_VIDEO");
    return forced;
}

void* procAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

class MpvGlRenderer final : public QQuickFramebufferObject::Renderer {
  public:
    ~MpvGlRenderer() override { release(); }

    void synchronize(QQuickFramebufferObject* object) override {
        auto* item = static_cast<MpvGlVideoItem*>(object);
        link_ = item->link();
        window_ = item->window();
        MpvCorePtr core = item->core();
        if (core == core_)
            return;
        release();
        if (!core)
            return;
        mpv_opengl_init_params gl{&procAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
            {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (mpv_render_context_create(&context_, core->handle(), params) < 0) {
            qCWarning(lcPlayback) << "OpenGL video renderer could not be created";
            context_ = nullptr;
            return;
        }
        core_ = core;
        // Called on an engine thread, until release() clears it: possibly after
        // the item has gone, so only through the link.
        mpv_render_context_set_update_callback(context_, &MpvGlVideoItem::Link::updateCallback,
                                               link_.get());
        // The engine may start its video output now.
        if (QPointer<MpvRenderTarget> target = item->target())
            QMetaObject::invokeMethod(target.data(), &MpvRenderTarget::markAttached,
                                      Qt::QueuedConnection);
    }

    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override {
        return new QOpenGLFramebufferObject(size);
    }

    void render() override {
        if (!context_ || !window_)
            return;
        QOpenGLFramebufferObject* fbo = framebufferObject();
        // A render without a new video frame (the item resized or updated before
        // the file has a picture) draws black: only a new frame counts as drawn.
        const bool newFrame = mpv_render_context_update(context_) & MPV_RENDER_UPDATE_FRAME;
        window_->beginExternalCommands();
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        // Drawn as is: Qt Quick shows this framebuffer's texture the way up
        // the engine writes it (no flip here, no mirroring by the item).
        int flip = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        const bool drawn = mpv_render_context_render(context_, params) >= 0;
        window_->endExternalCommands();
        if (drawn && newFrame && link_)
            link_->post(&MpvGlVideoItem::frameRendered);
    }

  private:
    // On the render thread with the context current, before the core may go.
    // The link stays: it is the update callback's context until it is cleared.
    void release() {
        if (context_) {
            mpv_render_context_set_update_callback(context_, nullptr, nullptr);
            mpv_render_context_free(context_);
            context_ = nullptr;
        }
        core_.reset();
    }

    mpv_render_context* context_ = nullptr;
    MpvCorePtr core_;
    std::shared_ptr<MpvGlVideoItem::Link> link_;
    QPointer<QQuickWindow> window_;
};

} // namespace

MpvGlVideoItem::MpvGlVideoItem(QQuickItem* parent)
    : QQuickFramebufferObject(parent), link_(std::make_shared<Link>(this)) {}

// The renderer and its render context go later, on the render thread, while
// the engine may still be decoding: from here on nothing reaches this item.
MpvGlVideoItem::~MpvGlVideoItem() {
    link_->cut();
    if (target_)
        target_->markDetached();
}

QQuickFramebufferObject::Renderer* MpvGlVideoItem::createRenderer() const {
    return new MpvGlRenderer();
}

void MpvGlVideoItem::setSource(QObject* source) {
    auto* target = qobject_cast<MpvRenderTarget*>(source);
    if (target == target_)
        return;
    // Without a new source the renderer keeps the old one until its engine has
    // let go of the video (or gone): a render context freed while its video
    // still plays holds the render thread a few hundred ms, and with it the
    // picture of the page opened next (a catch-up over its channel).
    const bool keepUntilReleased = !target && target_ && core_;
    // Either way the old target has no view of its own any more: its engine is
    // not handed to another view while this item may still hold its context.
    if (target_)
        target_->markDetached();
    target_ = target;
    if (keepUntilReleased) {
        emit sourceChanged();
        return;
    }
    disconnect(releasedConnection_);
    disconnect(destroyedConnection_);
    core_ = target ? target->core() : nullptr;
    if (target) {
        const auto letGo = [this] {
            disconnect(releasedConnection_);
            disconnect(destroyedConnection_);
            core_.reset();
            update();
        };
        releasedConnection_ = connect(target, &MpvRenderTarget::released, this, letGo);
        destroyedConnection_ = connect(target, &QObject::destroyed, this, letGo);
    }
    emit sourceChanged();
    update();
}

void MpvGlVideoItem::frameRendered() {
    ++framesRendered_;
    emit framesRenderedChanged();
}

bool VideoOutputChoice::useOpenGl() const {
    return !softwareForced() && QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL;
}

void VideoOutputChoice::forceSoftware(bool on) {
    softwareForced() = on;
}

} // namespace vindrel::playback

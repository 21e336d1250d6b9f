#pragma once
// Draws one player's video with libmpv's software renderer into an image
// that becomes the item's texture. Works with every scene graph backend and
// the offscreen platform; fine up to about 720p30.
#include "playback/mpv_core.h"
#include "playback/mpv_item_link.h"

#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <memory>

struct mpv_render_context;

namespace vindrel::playback {

class MpvVideoItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The controller's videoSource; none shows black.
    Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int framesRendered READ framesRendered NOTIFY framesRenderedChanged)
  public:
    explicit MpvVideoItem(QQuickItem* parent = nullptr);
    ~MpvVideoItem() override;

    QObject* source() const { return target_; }
    void setSource(QObject* source);
    int framesRendered() const { return framesRendered_; }

  signals:
    void sourceChanged();
    void framesRenderedChanged();

  protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

  private:
    using Link = MpvItemLink<MpvVideoItem>;

    void attach();
    void detach();
    void onFrameRendered();

    QPointer<MpvRenderTarget> target_;
    MpvCorePtr core_;
    mpv_render_context* context_ = nullptr;
    // Rows aligned to 64 bytes, as the software renderer prefers.
    std::unique_ptr<uchar, void (*)(void*)> buffer_{nullptr, &std::free};
    QSize bufferSize_;
    size_t stride_ = 0;
    int framesRendered_ = 0;
    QMetaObject::Connection releasedConnection_;
    std::shared_ptr<Link> link_;
};

} // namespace vindrel::playback

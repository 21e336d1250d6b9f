#pragma once
// Draws one player's video with libmpv's software renderer into an image
// that becomes the item's texture. Works with every scene graph backend and
// the offscreen platform. Frames are rendered on a thread of the item's own
// (scaling and conversion of a 1080p frame take tens of milliseconds), so
// the scene graph only places the newest finished image.
#include "playback/mpv_core.h"
#include "playback/mpv_item_link.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <memory>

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

    struct Frames;
    using Link = MpvItemLink<MpvVideoItem>;

  signals:
    void sourceChanged();
    void framesRenderedChanged();

  protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

  private:
    void attach();
    void detach();
    void onFrameRendered();

    QPointer<MpvRenderTarget> target_;
    // Shared with the render thread while a context is attached.
    std::shared_ptr<Frames> frames_;
    int framesRendered_ = 0;
    QMetaObject::Connection releasedConnection_;
    std::shared_ptr<Link> link_;
};

} // namespace vindrel::playback

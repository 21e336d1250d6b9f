#pragma once
// Draws one player's video with libmpv's OpenGL renderer into the item's
// framebuffer, on Qt Quick's render thread. Needs the OpenGL scene graph.
#include "playback/mpv_core.h"
#include "playback/mpv_item_link.h"

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QtQml/qqmlregistration.h>

namespace vindrel::playback {

class MpvGlVideoItem : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int framesRendered READ framesRendered NOTIFY framesRenderedChanged)
  public:
    explicit MpvGlVideoItem(QQuickItem* parent = nullptr);
    ~MpvGlVideoItem() override;

    Renderer* createRenderer() const override;

    QObject* source() const { return target_; }
    void setSource(QObject* source);
    // Video frames drawn from the engine (renders without a new frame do not count).
    int framesRendered() const { return framesRendered_; }

    using Link = MpvItemLink<MpvGlVideoItem>;

    // For the renderer, read while the UI thread is blocked in synchronisation.
    MpvCorePtr core() const { return core_; }
    QPointer<MpvRenderTarget> target() const { return target_; }
    // How the renderer and the engine reach this item; cut when it goes.
    std::shared_ptr<Link> link() const { return link_; }
    void frameRendered();

  signals:
    void sourceChanged();
    void framesRenderedChanged();

  private:
    QPointer<MpvRenderTarget> target_;
    MpvCorePtr core_;
    int framesRendered_ = 0;
    QMetaObject::Connection releasedConnection_;
    QMetaObject::Connection destroyedConnection_;
    std::shared_ptr<Link> link_;
};

// Which video item the player page uses: OpenGL on the OpenGL scene graph,
// the software item elsewhere or when asked for.
class VideoOutputChoice : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VideoOutput)
    QML_SINGLETON
    Q_PROPERTY(bool useOpenGl READ useOpenGl CONSTANT)
  public:
    using QObject::QObject;
    bool useOpenGl() const;
    // Tests and systems without a working OpenGL driver draw in software.
    static void forceSoftware(bool on);
};

} // namespace vindrel::playback

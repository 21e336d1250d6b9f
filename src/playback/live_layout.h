#pragma once
// Where the video and the guide panel of a live channel go: side by side from
// 620 x 260 available, else the video above the panel.
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace vindrel::playback {

struct LiveLayoutGeometry {
    bool wide = false;
    QRectF video;
    QRectF panel;
};

inline constexpr qreal kWideLayoutMinWidth = 620;
inline constexpr qreal kWideLayoutMinHeight = 260;
inline constexpr qreal kGuidePanelWidthShare = 0.32;
inline constexpr qreal kGuidePanelMinWidth = 280;
inline constexpr qreal kGuidePanelMaxWidth = 420;
inline constexpr qreal kGuidePanelGap = 16;
inline constexpr qreal kNarrowVideoHeightShare = 0.55;

LiveLayoutGeometry liveLayout(QSizeF available);

// The geometry for QML: set the available size, read the two boxes.
class LiveLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY changed)
    Q_PROPERTY(qreal availableHeight READ availableHeight WRITE setAvailableHeight NOTIFY changed)
    Q_PROPERTY(bool wide READ wide NOTIFY changed)
    Q_PROPERTY(QRectF videoRect READ videoRect NOTIFY changed)
    Q_PROPERTY(QRectF panelRect READ panelRect NOTIFY changed)
  public:
    using QObject::QObject;
    qreal availableWidth() const { return size_.width(); }
    qreal availableHeight() const { return size_.height(); }
    void setAvailableWidth(qreal w);
    void setAvailableHeight(qreal h);
    bool wide() const { return geometry_.wide; }
    QRectF videoRect() const { return geometry_.video; }
    QRectF panelRect() const { return geometry_.panel; }
  signals:
    void changed();

  private:
    void update(QSizeF size);
    QSizeF size_;
    LiveLayoutGeometry geometry_;
};

} // namespace vindrel::playback

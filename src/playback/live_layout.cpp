/*
 * Computes the boxes of the video and the guide panel from the available size and keeps them
 * current for QML. Both setters go through update, which recomputes the geometry before it emits
 * changed and does nothing for an equal size.
 */
#include "playback/live_layout.h"

#include <algorithm>

namespace vindrel::playback {

LiveLayoutGeometry liveLayout(QSizeF available) {
    // A default QSizeF is -1 x -1, so a side not yet set counts as zero.
    const qreal w = std::max<qreal>(0, available.width());
    const qreal h = std::max<qreal>(0, available.height());
    LiveLayoutGeometry g;
    if (w >= kWideLayoutMinWidth && h >= kWideLayoutMinHeight) {
        g.wide = true;
        const qreal panelWidth =
            std::clamp(kGuidePanelWidthShare * w, kGuidePanelMinWidth, kGuidePanelMaxWidth);
        const qreal left = std::max<qreal>(0, w - panelWidth - kGuidePanelGap);
        // The largest 16:9 box in what the panel leaves, centred there.
        qreal vw = left;
        qreal vh = vw * 9 / 16;
        // At 1000 x 300 the panel takes 320 and leaves 664; the height of 373.5 is cut to 300 and
        // the width becomes about 533.
        if (vh > h) {
            vh = h;
            vw = vh * 16 / 9;
        }
        g.video = QRectF((left - vw) / 2, (h - vh) / 2, vw, vh);
        g.panel = QRectF(w - panelWidth, 0, panelWidth, h);
        return g;
    }
    // At 600 x 300 the height is 165 instead of 337.5, so this box need not be 16:9.
    const qreal vh = std::min(w * 9 / 16, kNarrowVideoHeightShare * h);
    g.video = QRectF(0, 0, w, vh);
    g.panel = QRectF(0, vh, w, h - vh);
    return g;
}

void LiveLayout::setAvailableWidth(qreal w) {
    update(QSizeF(w, size_.height()));
}

void LiveLayout::setAvailableHeight(qreal h) {
    update(QSizeF(size_.width(), h));
}

void LiveLayout::update(QSizeF size) {
    if (size == size_)
        return;
    size_ = size;
    geometry_ = liveLayout(size);
    emit changed();
}

} // namespace vindrel::playback

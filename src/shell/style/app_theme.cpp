/*
 * Builds one dark palette with its sizes, borders and motion values, and hands it back by value.
 * buildAppTheme fills a fresh struct on each call from literal ARGB colors, white at a given
 * opacity, and tones derived from the seed. The seed has to be assigned first, because the primary
 * tones and the input focus border read it back from the struct.
 */
#include "shell/style/app_theme.h"

#include <QPointF>

namespace vindrel::shell {

namespace {

// The top byte is the alpha, so 0xFF43A5FF is opaque. QColor's constructor from a QRgb would
// ignore that byte.
QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}

QColor whiteAt(qreal opacity) {
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

// A tone of the seed's hue: dark schemes use light tones for their accents.
QColor seedTone(const QColor& seed, qreal lightness) {
    // Keeps the seed's hue and replaces its lightness. Saturation is capped at 0.9: the seed
    // 0xFF43A5FF has HSL saturation 1.0, so its tones get 0.9.
    const QColor hsl = seed.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), std::min<float>(hsl.hslSaturationF(), 0.9f),
                            float(lightness));
}

} // namespace

QEasingCurve easeOutCubic() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) implicitly. Its last point has to be (1, 1) for the animation
    // to end on its target value.
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
    return curve;
}

AppTheme buildAppTheme() {
    AppTheme t;
    t.seed = argb(0xFF43A5FF);
    t.primary = seedTone(t.seed, 0.80);
    t.onPrimary = seedTone(t.seed, 0.18);
    t.background = argb(0xFF070D1C);
    t.surface = argb(0xFF0F1B31);
    t.onSurface = argb(0xFFE3E7EF);
    t.onSurfaceDim = whiteAt(0.70);
    t.warning = argb(0xFFFFB74D);

    t.card = argb(0xFF0F1B31);
    t.cardRadius = 16;
    t.cardOutline = whiteAt(0.09);

    t.appBar = argb(0xFF0C1628);

    t.inputFill = argb(0xFF111A2D);
    t.inputRadius = 14;
    t.inputFocusBorder = t.seed;
    t.inputFocusBorderWidth = 2;
    t.inputErrorBorder = argb(0xFFEF9A9A);
    t.inputErrorBorderWidth = 1;
    t.inputIcon = whiteAt(0.70);
    t.inputIconDisabled = whiteAt(0.38);

    t.filledButton = argb(0xFF70D5C7);
    t.filledButtonText = argb(0xFF070D1C);
    t.buttonMinimumSize = QSizeF(64, 48);
    t.buttonPressedOverlay = 0.10;
    t.buttonHoverOverlay = 0.08;
    t.outlinedButtonText = Qt::white;
    t.outlinedButtonSide = whiteAt(0.38);

    t.segmentSelected = argb(0xFF70D5C7);
    t.segmentSelectedText = argb(0xFF070D1C);
    t.segment = argb(0xFF17243A);
    t.segmentText = Qt::white;
    t.segmentSide = whiteAt(0.38);

    t.focusBorder = Qt::white;
    t.focusBorderWidth = 3;
    t.focusScale = 1.04;
    t.focusAnimationMs = 140;

    t.transitionStartScale = 0.97;
    t.transitionMs = 300;
    t.transitionCurve = easeOutCubic();

    t.loadingGradientStart = argb(0xFF0B1830);
    t.loadingGradientEnd = argb(0xFF04070F);
    return t;
}

} // namespace vindrel::shell

/*
 * Holds the concrete numbers of the dark theme. buildAppTheme fills every group of fields with
 * fixed colours, white at various opacities, or tones computed from the seed, and returns the
 * result by value. The seed has to be set first, because later fields are derived from it.
 */
#include "shell/kit/style/app_theme.h"

#include <QPointF>

namespace vindrel::shell {

namespace {

// fromRgba keeps the top byte as alpha, whereas the QColor constructor taking a QRgb ignores it.
// Values therefore need their leading FF to be opaque.
QColor argb(quint32 value) {
    return QColor::fromRgba(value);
}

// Translucent white lightens whatever lies beneath it, so one value suits several dark surfaces.
QColor whiteAt(qreal opacity) {
    QColor c(Qt::white);
    c.setAlphaF(float(opacity));
    return c;
}

// A tone of the seed's hue: dark schemes use light tones for their accents.
QColor seedTone(const QColor& seed, qreal lightness) {
    // Only hue and saturation come from the seed; its own lightness is replaced. The cap matters
    // here: 0xFF43A5FF has a saturation of 1.0, which becomes 0.9.
    const QColor hsl = seed.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), std::min<float>(hsl.hslSaturationF(), 0.9f),
                            float(lightness));
}

} // namespace

QEasingCurve easeOutCubic() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The segment starts at (0, 0) and must end at (1, 1) for the animation to reach its final
    // value.
    curve.addCubicBezierSegment(QPointF(0.215, 0.61), QPointF(0.355, 1.0), QPointF(1.0, 1.0));
    return curve;
}

AppTheme buildAppTheme() {
    AppTheme t;
    t.seed = argb(0xFF43A5FF);
    // Reads t.seed, so it must stay below the line that sets it.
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

    t.divider = whiteAt(0.12);
    t.hairline = whiteAt(0.09);
    t.scrim = QColor::fromRgbF(0, 0, 0, 0.54);
    t.subtleFill = whiteAt(0.05);
    t.iconFill = whiteAt(0.08);
    t.tileIconFill = whiteAt(0.16);
    t.tileSubtitle = whiteAt(0.78);
    // The teal of filledButton as fractions: 0x70 / 255 is about 0.44. It does not follow when
    // that colour changes.
    t.accentTint = QColor::fromRgbF(0.44f, 0.84f, 0.78f, 0.16f);
    t.accentTintStrong = QColor::fromRgbF(0.44f, 0.84f, 0.78f, 0.22f);
    t.errorTint = QColor::fromRgbF(0.94f, 0.33f, 0.31f, 0.14f);
    t.errorTintBorder = QColor::fromRgbF(0.94f, 0.6f, 0.6f, 0.4f);
    t.fieldErrorText = argb(0xFFEF9A9A);
    t.formErrorText = argb(0xFFFF8A80);
    t.menuSurface = argb(0xFF13213A);
    t.selectedCard = argb(0xFF16284A);
    t.homeGradientStart = argb(0xFF0E1C36);
    t.homeGradientMiddle = argb(0xFF070D1C);
    t.homeGradientEnd = argb(0xFF0A1222);
    t.tileGradientEnd = argb(0xFF0B1426);
    t.liveAccent = argb(0xFF18A6B8);
    t.movieAccent = argb(0xFFE66A3C);
    t.seriesAccent = argb(0xFF7C5CE7);
    t.favoritesAccent = argb(0xFFD6A21B);
    t.icon = Qt::white;
    t.faintLine = whiteAt(0.06);
    t.posterShade = QColor::fromRgbF(0, 0, 0, 0.62f);
    t.badgeShade = QColor::fromRgbF(0, 0, 0, 0.72f);
    t.dialogScrim = QColor::fromRgbF(0, 0, 0, 0.6f);
    return t;
}

} // namespace vindrel::shell

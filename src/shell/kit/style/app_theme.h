/*
 * Holds the values of the look in a plain struct and offers them to QML as read-only properties.
 * buildAppTheme fills an AppTheme, ThemeValues keeps its own copy from construction on, and the
 * getters read that copy. The properties are constant, so QML bindings get no change signal and
 * the values must not change later. A new value needs a field in the struct, an assignment in
 * buildAppTheme and a property line in ThemeValues. The curve and the button size are exceptions:
 * QML gets control points, and a separate width and height.
 */
#pragma once
// The application's one theme: dark, with a blue seed and teal actions. The
// controls style (module VindrelStyle) reads it through the Theme singleton.
#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace vindrel::shell {

// Default-constructed, it holds invalid colours and plain numbers of 0 or 1. A field that
// buildAppTheme does not set keeps such a value without any error.
struct AppTheme {
    // Colour scheme derived from the seed for a dark surface.
    QColor seed;
    // The seed's hue at lightness 0.80.
    QColor primary;
    // The same hue at lightness 0.18, far enough from primary to be readable on it.
    QColor onPrimary;
    QColor background;
    QColor surface;
    QColor onSurface;
    // White at 70% opacity rather than a fixed grey, so it takes on some of the colour beneath it.
    QColor onSurfaceDim;
    QColor warning;

    // Cards: flat, rounded, with a faint outline.
    QColor card;
    qreal cardRadius = 0;
    QColor cardOutline;

    QColor appBar;

    // Text input fields.
    QColor inputFill;
    qreal inputRadius = 0;
    // The seed itself, not the lighter primary.
    QColor inputFocusBorder;
    qreal inputFocusBorderWidth = 0;
    QColor inputErrorBorder;
    qreal inputErrorBorderWidth = 0;
    QColor inputIcon;
    QColor inputIconDisabled;

    // Buttons.
    QColor filledButton;
    QColor filledButtonText;
    // Has no property of its own; it reaches QML as buttonMinimumWidth and buttonMinimumHeight.
    QSizeF buttonMinimumSize;
    // An opacity from 0 to 1, not a colour. At 0.10 it is slightly stronger than the hover
    // overlay's 0.08.
    qreal buttonPressedOverlay = 0; // also when focused
    qreal buttonHoverOverlay = 0;
    QColor outlinedButtonText;
    QColor outlinedButtonSide;

    // Segmented choices.
    QColor segmentSelected;
    // The same dark tone as background, because the selected segment has a light teal fill.
    QColor segmentSelectedText;
    QColor segment;
    QColor segmentText;
    QColor segmentSide;

    // Focus highlight of cards, tiles and rows.
    QColor focusBorder;
    qreal focusBorderWidth = 0;
    // A factor on the normal size: 1.04 makes a card 200 wide appear 208 wide, and 1 means no
    // growth.
    qreal focusScale = 1;
    int focusAnimationMs = 0;

    // Page transition: fade in while scaling up to full size.
    qreal transitionStartScale = 1;
    int transitionMs = 0;
    // Not among the properties of ThemeValues; QML builds the same curve from easeOutCubicBezier.
    QEasingCurve transitionCurve;

    // Loading screen background, top left to bottom right.
    QColor loadingGradientStart;
    QColor loadingGradientEnd;

    // Lines, fills and tints of the screens.
    QColor divider;
    QColor hairline;
    // Black at 54% opacity, a little lighter than dialogScrim at 60%.
    QColor scrim;
    QColor subtleFill;
    QColor iconFill;
    QColor tileIconFill;
    QColor tileSubtitle;
    QColor accentTint;
    // The colour of accentTint at opacity 0.22 instead of 0.16, so a change of hue has to be made
    // in both.
    QColor accentTintStrong;
    QColor errorTint;
    // A paler red than errorTint and more opaque, 0.4 against 0.14, so that the edge stands out
    // from the fill.
    QColor errorTintBorder;
    QColor fieldErrorText;
    QColor formErrorText;
    QColor menuSurface;
    QColor selectedCard;
    QColor homeGradientStart;
    QColor homeGradientMiddle;
    QColor homeGradientEnd;
    QColor tileGradientEnd;
    // The catalog sections' own colours: home tiles, section chips and categories.
    QColor liveAccent;
    QColor movieAccent;
    QColor seriesAccent;
    QColor favoritesAccent;
    QColor icon;
    QColor faintLine;
    QColor posterShade;
    QColor badgeShade;
    QColor dialogScrim;
};

// Builds a fresh theme from fixed values on each call, so changing a returned copy affects no
// other holder.
AppTheme buildAppTheme();

// The ease-out cubic curve (0.215, 0.61, 0.355, 1.0) of transitions and entrances.
QEasingCurve easeOutCubic();

// The theme for QML, as constants.
class ThemeValues : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON

#define VINDREL_THEME_PROPERTY(type, name)                                                         \
    Q_PROPERTY(type name READ name CONSTANT)                                                       \
  public:                                                                                          \
    type name() const {                                                                            \
        return type(theme_.name);                                                                  \
    }                                                                                              \
                                                                                                   \
  private:
    VINDREL_THEME_PROPERTY(QColor, seed)
    VINDREL_THEME_PROPERTY(QColor, primary)
    VINDREL_THEME_PROPERTY(QColor, onPrimary)
    VINDREL_THEME_PROPERTY(QColor, background)
    VINDREL_THEME_PROPERTY(QColor, surface)
    VINDREL_THEME_PROPERTY(QColor, onSurface)
    VINDREL_THEME_PROPERTY(QColor, onSurfaceDim)
    VINDREL_THEME_PROPERTY(QColor, warning)
    VINDREL_THEME_PROPERTY(QColor, card)
    VINDREL_THEME_PROPERTY(qreal, cardRadius)
    VINDREL_THEME_PROPERTY(QColor, cardOutline)
    VINDREL_THEME_PROPERTY(QColor, appBar)
    VINDREL_THEME_PROPERTY(QColor, inputFill)
    VINDREL_THEME_PROPERTY(qreal, inputRadius)
    VINDREL_THEME_PROPERTY(QColor, inputFocusBorder)
    VINDREL_THEME_PROPERTY(qreal, inputFocusBorderWidth)
    VINDREL_THEME_PROPERTY(QColor, inputErrorBorder)
    VINDREL_THEME_PROPERTY(qreal, inputErrorBorderWidth)
    VINDREL_THEME_PROPERTY(QColor, inputIcon)
    VINDREL_THEME_PROPERTY(QColor, inputIconDisabled)
    VINDREL_THEME_PROPERTY(QColor, filledButton)
    VINDREL_THEME_PROPERTY(QColor, filledButtonText)
    VINDREL_THEME_PROPERTY(qreal, buttonPressedOverlay)
    VINDREL_THEME_PROPERTY(qreal, buttonHoverOverlay)
    VINDREL_THEME_PROPERTY(QColor, outlinedButtonText)
    VINDREL_THEME_PROPERTY(QColor, outlinedButtonSide)
    VINDREL_THEME_PROPERTY(QColor, segmentSelected)
    VINDREL_THEME_PROPERTY(QColor, segmentSelectedText)
    VINDREL_THEME_PROPERTY(QColor, segment)
    VINDREL_THEME_PROPERTY(QColor, segmentText)
    VINDREL_THEME_PROPERTY(QColor, segmentSide)
    VINDREL_THEME_PROPERTY(QColor, focusBorder)
    VINDREL_THEME_PROPERTY(qreal, focusBorderWidth)
    VINDREL_THEME_PROPERTY(qreal, focusScale)
    VINDREL_THEME_PROPERTY(int, focusAnimationMs)
    VINDREL_THEME_PROPERTY(qreal, transitionStartScale)
    VINDREL_THEME_PROPERTY(int, transitionMs)
    VINDREL_THEME_PROPERTY(QColor, loadingGradientStart)
    VINDREL_THEME_PROPERTY(QColor, loadingGradientEnd)
    VINDREL_THEME_PROPERTY(QColor, divider)
    VINDREL_THEME_PROPERTY(QColor, hairline)
    VINDREL_THEME_PROPERTY(QColor, scrim)
    VINDREL_THEME_PROPERTY(QColor, subtleFill)
    VINDREL_THEME_PROPERTY(QColor, iconFill)
    VINDREL_THEME_PROPERTY(QColor, tileIconFill)
    VINDREL_THEME_PROPERTY(QColor, tileSubtitle)
    VINDREL_THEME_PROPERTY(QColor, accentTint)
    VINDREL_THEME_PROPERTY(QColor, accentTintStrong)
    VINDREL_THEME_PROPERTY(QColor, errorTint)
    VINDREL_THEME_PROPERTY(QColor, errorTintBorder)
    VINDREL_THEME_PROPERTY(QColor, fieldErrorText)
    VINDREL_THEME_PROPERTY(QColor, formErrorText)
    VINDREL_THEME_PROPERTY(QColor, menuSurface)
    VINDREL_THEME_PROPERTY(QColor, selectedCard)
    VINDREL_THEME_PROPERTY(QColor, homeGradientStart)
    VINDREL_THEME_PROPERTY(QColor, homeGradientMiddle)
    VINDREL_THEME_PROPERTY(QColor, homeGradientEnd)
    VINDREL_THEME_PROPERTY(QColor, tileGradientEnd)
    VINDREL_THEME_PROPERTY(QColor, liveAccent)
    VINDREL_THEME_PROPERTY(QColor, movieAccent)
    VINDREL_THEME_PROPERTY(QColor, seriesAccent)
    VINDREL_THEME_PROPERTY(QColor, favoritesAccent)
    VINDREL_THEME_PROPERTY(QColor, icon)
    VINDREL_THEME_PROPERTY(QColor, faintLine)
    VINDREL_THEME_PROPERTY(QColor, posterShade)
    VINDREL_THEME_PROPERTY(QColor, badgeShade)
    VINDREL_THEME_PROPERTY(QColor, dialogScrim)
#undef VINDREL_THEME_PROPERTY

    Q_PROPERTY(qreal buttonMinimumWidth READ buttonMinimumWidth CONSTANT)
    Q_PROPERTY(qreal buttonMinimumHeight READ buttonMinimumHeight CONSTANT)
    // Control points of the ease-out cubic curve, for Easing.Bezier.
    Q_PROPERTY(QList<qreal> easeOutCubicBezier READ easeOutCubicBezier CONSTANT)

  public:
    // The only call of buildAppTheme in this class; the getters read the stored result instead of
    // building it again.
    explicit ThemeValues(QObject* parent = nullptr) : QObject(parent), theme_(buildAppTheme()) {}
    qreal buttonMinimumWidth() const {
        return theme_.buttonMinimumSize.width();
    }
    qreal buttonMinimumHeight() const {
        return theme_.buttonMinimumSize.height();
    }
    // Three points as x, y pairs: two control points and the end point (1, 1), with the start (0,
    // 0) implied. easeOutCubic() holds the same numbers separately, so change both together.
    QList<qreal> easeOutCubicBezier() const {
        return {0.215, 0.61, 0.355, 1.0, 1.0, 1.0};
    }

  private:
    AppTheme theme_;
};

} // namespace vindrel::shell

/*
 * Gives QML one PlayerTheme object with the page's fixed colours. Some are written out here,
 * mostly black or white at various opacities; others come from the application theme, which the
 * constructor builds once and app_ keeps. The properties are CONSTANT and have no change signal,
 * so a colour that changed at run time would not reach existing bindings.
 */
#pragma once
// The player page's colours: the application theme's accents plus what only
// a picture needs (a black stage, shades over the video, the guide's badges).
#include "shell/kit/style/app_theme.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace vindrel::playback {

class PlayerThemeValues : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PlayerTheme)
    QML_SINGLETON
    Q_PROPERTY(QColor stage READ stage CONSTANT)
    Q_PROPERTY(QColor onVideo READ onVideo CONSTANT)
    Q_PROPERTY(QColor onVideoDim READ onVideoDim CONSTANT)
    Q_PROPERTY(QColor controlsShade READ controlsShade CONSTANT)
    Q_PROPERTY(QColor controlsShadeTop READ controlsShadeTop CONSTANT)
    Q_PROPERTY(QColor badge READ badge CONSTANT)
    Q_PROPERTY(QColor subtitleShadow READ subtitleShadow CONSTANT)
    Q_PROPERTY(QColor focus READ focus CONSTANT)
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor nowRow READ nowRow CONSTANT)
    Q_PROPERTY(QColor row READ row CONSTANT)
    Q_PROPERTY(QColor replayBadge READ replayBadge CONSTANT)
    Q_PROPERTY(QColor unavailable READ unavailable CONSTANT)
    Q_PROPERTY(QColor panel READ panel CONSTANT)
  public:
    // QML creates the singleton through this constructor, so it must stay callable without
    // arguments.
    explicit PlayerThemeValues(QObject* parent = nullptr)
        : QObject(parent), app_(shell::buildAppTheme()) {}

    QColor stage() const { return Qt::black; }
    QColor onVideo() const { return Qt::white; }
    // An alpha of 179 out of 255 is about 70 % opaque.
    QColor onVideoDim() const { return QColor(255, 255, 255, 179); }
    QColor controlsShade() const { return QColor(0, 0, 0, 210); }
    // The same black as controlsShade at zero opacity, so a gradient between the two changes only
    // in opacity.
    QColor controlsShadeTop() const { return QColor(0, 0, 0, 0); }
    QColor badge() const { return QColor(0, 0, 0, 190); }
    QColor subtitleShadow() const { return QColor(0, 0, 0, 230); }
    QColor focus() const { return app_.primary; }
    QColor primary() const { return app_.primary; }
    QColor nowRow() const {
        // A copy is made fainter, to 18 % opacity; app_.primary stays whole for focus and primary.
        QColor c = app_.primary;
        c.setAlphaF(0.18f);
        return c;
    }
    QColor row() const { return QColor(255, 255, 255, 10); }
    QColor replayBadge() const { return QColor(0x81, 0xD4, 0xFA); }
    QColor unavailable() const { return QColor(255, 255, 255, 153); }
    QColor panel() const { return app_.surface; }

  private:
    shell::AppTheme app_;
};

} // namespace vindrel::playback

#pragma once
// Whether focus highlights show: after a key press (keyboard mode) until the
// next touch (touch mode); a mouse press changes nothing. Hovering is the
// controls' own affair.
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vindrel::platform {

class FocusHighlight : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool keyboardMode READ keyboardMode NOTIFY keyboardModeChanged)
  public:
    // The app-wide instance; it watches the application's input from its first use.
    static FocusHighlight& instance();
    // QML's instance: the app-wide one, for every engine, owned here.
    static FocusHighlight* create(QQmlEngine*, QJSEngine*);

    bool keyboardMode() const { return keyboardMode_; }
    void setKeyboardMode(bool on);

  signals:
    void keyboardModeChanged();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    FocusHighlight();
    bool keyboardMode_ = true;
};

} // namespace vindrel::platform

#pragma once
// Whether focus highlights show: after a key press (keyboard mode) until the
// next touch (touch mode); a mouse press changes nothing. Hovering is the
// controls' own affair.
#include <QObject>

namespace vindrel::platform {

class FocusHighlight : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool keyboardMode READ keyboardMode NOTIFY keyboardModeChanged)
  public:
    // The app-wide instance; it watches the application's input from its first use.
    static FocusHighlight& instance();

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

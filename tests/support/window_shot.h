#pragma once
// Pictures of test windows under build/screenshots/, for reviewing screens by eye.
// A picture is taken once the window shows what the test means, never after a
// fixed pause: the window is exposed, the caller's condition holds, no image in
// it is still loading, a frame drawn after all that has reached the screen, and
// two frames drawn one after the other are alike (entrances, fades and focus
// frames have come to rest).
#include <QImage>
#include <QString>
#include <functional>

class QQuickWindow;

namespace vindrel::test {

// Saves the settled picture of window as build/screenshots/<name> and returns
// it; a null image when the window was not exposed, `settled` did not hold
// within timeoutMs or the file could not be written. A picture that never comes
// to rest (a spinner, a playing film) is saved as it last was, with a log line.
QImage saveSettledShot(QQuickWindow& window, const QString& name,
                       const std::function<bool()>& settled = {}, int timeoutMs = 20000);

inline bool saveWindowShot(QQuickWindow& window, const QString& name,
                           const std::function<bool()>& settled = {}) {
    return !saveSettledShot(window, name, settled).isNull();
}

} // namespace vindrel::test

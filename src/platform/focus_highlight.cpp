#include "platform/focus_highlight.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>

namespace vindrel::platform {

FocusHighlight::FocusHighlight() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

FocusHighlight& FocusHighlight::instance() {
    static FocusHighlight* highlight = new FocusHighlight;
    return *highlight;
}

FocusHighlight* FocusHighlight::create(QQmlEngine*, QJSEngine*) {
    FocusHighlight* highlight = &instance();
    QQmlEngine::setObjectOwnership(highlight, QQmlEngine::CppOwnership);
    return highlight;
}

void FocusHighlight::setKeyboardMode(bool on) {
    if (keyboardMode_ == on)
        return;
    keyboardMode_ = on;
    emit keyboardModeChanged();
}

bool FocusHighlight::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        setKeyboardMode(true);
        break;
    // Only a touch hides the highlight: after a click the focused control keeps its
    // frame, since the keyboard is still at hand.
    case QEvent::TouchBegin:
        setKeyboardMode(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vindrel::platform

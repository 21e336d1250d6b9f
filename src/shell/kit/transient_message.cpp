/*
 * Shows one text until a single-shot timer clears it.
 */
#include "shell/kit/transient_message.h"

namespace vindrel::shell {

TransientMessage::TransientMessage(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        text_.clear();
        emit textChanged();
    });
}

void TransientMessage::show(const QString& text, int ms) {
    // Restarts a running timer, so repeating a text extends its time without a signal.
    timer_.start(ms);
    if (text_ == text)
        return;
    text_ = text;
    emit textChanged();
}

} // namespace vindrel::shell

/*
 * Holds the scanner state and decodes pictures on the thread pool. offerPicture claims decoding_,
 * a future watcher brings the result back to this object's thread, and the handler there frees the
 * flag and emits the codes.
 */
#include "transfer/qr_scanner.h"

#include "transfer/qr_decoder.h"

#include <QPointer>
#include <QtConcurrent>

namespace vindrel::transfer {

void QrScanner::setState(State state) {
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged();
}

void PictureQrScanner::start() {
    setState(State::running);
}

void PictureQrScanner::stop() {
    setState(State::idle);
}

void PictureQrScanner::offerPicture(const QImage& image) {
    // The state is tested first, so a scanner that is not running leaves the flag alone; exchange
    // returns the old value, true while a decode runs.
    if (state() != State::running || decoding_.exchange(true))
        return;
    QPointer<PictureQrScanner> self(this);
    auto future = QtConcurrent::run([image] { return decodeQrCodes(image); });
    auto* watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher] {
        const QStringList codes = watcher->result();
        watcher->deleteLater();
        decoding_ = false;
        // The scanner may have been stopped during the decode; the codes are then dropped.
        if (state() == State::running && !codes.isEmpty())
            emit codesDetected(codes);
    });
    watcher->setFuture(future);
}

} // namespace vindrel::transfer

/*
 * Turns camera frames into pictures for the base class to decode. The first start() that finds a
 * camera builds the session, camera and sink, and later starts reuse them. Each frame goes from
 * the current sink to offerPicture(), and camera errors become a scanner state. The sink comes
 * from the page's video output or, without one, from this class, so connectSink() runs again
 * whenever the output changes.
 */
#include "transfer/camera_qr_scanner.h"

#include "transfer/transfer_logging.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QRegularExpression>
#include <QVideoFrame>
#include <QVideoSink>

namespace vindrel::transfer {

namespace {

// The back camera where the device tells, else the default one.
QCameraDevice chosenCamera() {
    const QList<QCameraDevice> cameras = QMediaDevices::videoInputs();
    for (const QCameraDevice& device : cameras)
        if (device.position() == QCameraDevice::BackFace)
            return device;
    return QMediaDevices::defaultVideoInput();
}

} // namespace

CameraQrScanner::CameraQrScanner(QObject* parent) : PictureQrScanner(parent) {}

CameraQrScanner::~CameraQrScanner() {
    if (camera_)
        camera_->stop();
}

// Before the first start() the output is only remembered, and start() hands it to the new session.
// Later a new output brings another sink, so the frame connection has to move with it.
void CameraQrScanner::setVideoOutput(QObject* output) {
    output_ = output;
    if (session_) {
        session_->setVideoOutput(output);
        connectSink(session_->videoSink());
    }
}

void CameraQrScanner::connectSink(QVideoSink* sink) {
    // Dropping the old connection first leaves one source of frames; otherwise a sink connected
    // twice would offer each picture twice. A null sink leaves the scanner without frames.
    QObject::disconnect(frames_);
    if (!sink)
        return;
    frames_ = connect(sink, &QVideoSink::videoFrameChanged, this,
                      [this](const QVideoFrame& frame) { offerPicture(frame.toImage()); });
}

QrScanner::State cameraFailureState(const QString& description) {
    // Qt 6.4 has no permission API: the camera back ends report a refusal only
    // in their error text (the system's "permission denied", "not authorized").
    static const QRegularExpression refused(
        QStringLiteral("permission|denied|not authori[sz]ed|access is not allowed"),
        QRegularExpression::CaseInsensitiveOption);
    // For example "Camera access not authorised" gives permissionDenied, while "Device busy"
    // matches nothing and gives unavailable.
    return refused.match(description).hasMatch() ? QrScanner::State::permissionDenied
                                                 : QrScanner::State::unavailable;
}

void CameraQrScanner::start() {
    const QCameraDevice device = chosenCamera();
    if (device.isNull()) {
        setState(State::unavailable);
        return;
    }
    if (!camera_) {
        // The media pipeline is only built where a camera exists.
        session_ = std::make_unique<QMediaCaptureSession>();
        if (output_)
            session_->setVideoOutput(output_);
        camera_ = std::make_unique<QCamera>(device);
        connect(camera_.get(), &QCamera::errorOccurred, this,
                [this](QCamera::Error error, const QString& description) {
                    if (error == QCamera::NoError)
                        return;
                    qCWarning(lcTransfer) << "camera scanner: the camera stopped with an error";
                    setState(cameraFailureState(description));
                });
        session_->setCamera(camera_.get());
        // Without a view's sink the frames would have nowhere to arrive; an own sink lets decoding
        // run with no picture on screen.
        if (!session_->videoSink()) {
            ownSink_ = std::make_unique<QVideoSink>();
            session_->setVideoSink(ownSink_.get());
        }
        connectSink(session_->videoSink());
    }
    PictureQrScanner::start();
    camera_->start();
}

void CameraQrScanner::stop() {
    if (camera_)
        camera_->stop();
    PictureQrScanner::stop();
}

} // namespace vindrel::transfer

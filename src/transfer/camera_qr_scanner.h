#pragma once
// The camera scanner: frames of the default camera (Qt Multimedia), shown in
// the page's camera view and decoded as pictures.
#include "transfer/qr_scanner.h"

#include <QPointer>
#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

namespace vindrel::transfer {

// The scanner's state for a camera failure: a refused camera (the platform's
// description names the refusal) asks for the permission, any other failure
// says the camera could not start.
QrScanner::State cameraFailureState(const QString& description);

class CameraQrScanner : public PictureQrScanner {
    Q_OBJECT
  public:
    explicit CameraQrScanner(QObject* parent = nullptr);
    ~CameraQrScanner() override;

    void start() override;
    void stop() override;
    void setVideoOutput(QObject* output) override;

  private:
    void connectSink(QVideoSink* sink);

    QPointer<QObject> output_;
    QMetaObject::Connection frames_;
    // Declared so that the session goes before the camera and the sink it uses.
    std::unique_ptr<QVideoSink> ownSink_;
    std::unique_ptr<QCamera> camera_;
    std::unique_ptr<QMediaCaptureSession> session_;
};

} // namespace vindrel::transfer

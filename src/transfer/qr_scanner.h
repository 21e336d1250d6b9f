#pragma once
// The send screen's code scanner, behind an interface: the camera on devices
// that have one, pictures in tests. Detections arrive on the UI thread.
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <atomic>

namespace vindrel::transfer {

class QrScanner : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the send screen")
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
  public:
    enum class State { idle, running, permissionDenied, unavailable };
    Q_ENUM(State)

    using QObject::QObject;

    State state() const { return state_; }
    virtual void start() = 0;
    virtual void stop() = 0;
    // The camera view to show frames in; scanners without a camera ignore it.
    virtual void setVideoOutput(QObject* output) { Q_UNUSED(output); }

  signals:
    void stateChanged();
    // The texts of the codes seen in one picture.
    void codesDetected(const QStringList& codes);

  protected:
    void setState(State state);

  private:
    State state_ = State::idle;
};

// Decodes pictures off the UI thread, one at a time: pictures that come
// while one is being decoded are dropped.
class PictureQrScanner : public QrScanner {
    Q_OBJECT
  public:
    using QrScanner::QrScanner;
    void start() override;
    void stop() override;
    void offerPicture(const QImage& image);

  private:
    std::atomic<bool> decoding_ = false;
};

} // namespace vindrel::transfer

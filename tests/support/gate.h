#pragma once
// A signal that test coroutines wait on, to hold a fake service's answer until the
// test lets it through.
#include <QCoreApplication>
#include <QObject>

namespace vindrel::test {

class Gate : public QObject {
    Q_OBJECT
  public:
    // Waiters resume from the event loop.
    void release() {
        emit opened();
        QCoreApplication::processEvents();
    }
  signals:
    void opened();
};

} // namespace vindrel::test

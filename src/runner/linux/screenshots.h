#pragma once
// Screenshots of the main window on request, for headless runs:
// VINDREL_SCREENSHOTS="1000:loading.png,9000:final.png" takes each picture that
// many milliseconds after the window first shows; VINDREL_QUIT_AFTER_SCREENSHOTS=1
// ends the program after the last one.
#include <QList>
#include <QPair>
#include <QString>

class QWindow;

namespace vindrel::runner {

class ScreenshotPlan {
  public:
    static ScreenshotPlan fromEnvironment();
    void start(QWindow* window);

    QList<QPair<int, QString>> shots;
    bool quitAfter = false;
};

} // namespace vindrel::runner

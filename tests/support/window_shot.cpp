#include "support/window_shot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace vindrel::test {

namespace {

// How long a picture may keep changing before it is saved as it is.
constexpr int kRestMs = 2000;

// Image.Loading, the status of an image whose picture has not come in yet.
constexpr int kImageLoading = 2;

bool imageLoading(QQuickItem* item) {
    if (!item->isVisible())
        return false;
    if (item->inherits("QQuickImageBase") && item->property("status").toInt() == kImageLoading)
        return true;
    for (QQuickItem* child : item->childItems())
        if (imageLoading(child))
            return true;
    return false;
}

// Asks for a frame and waits until it has been swapped to the screen.
bool drawFrame(QQuickWindow& window, int timeoutMs) {
    int swapped = 0;
    // The render thread sends frameSwapped, so each count is a queued call,
    // and a frame swapped after the wait still posts one. The calls go to a
    // receiver of this function's own, declared after the count: destroying it
    // drops those still queued, which would otherwise write to this stack
    // frame long after it was gone (disconnecting does not cancel them).
    QObject receiver;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &receiver, [&swapped] { ++swapped; },
        Qt::QueuedConnection);
    window.update();
    return QTest::qWaitFor([&swapped] { return swapped > 0; }, timeoutMs);
}

} // namespace

QImage saveSettledShot(QQuickWindow& window, const QString& name,
                       const std::function<bool()>& settled, int timeoutMs) {
    if (!QTest::qWaitForWindowExposed(&window, timeoutMs)) {
        qWarning() << "screenshot" << name << ": the window is not exposed";
        return {};
    }
    if (!QTest::qWaitFor(
            [&] { return (!settled || settled()) && !imageLoading(window.contentItem()); },
            timeoutMs)) {
        qWarning() << "screenshot" << name << ": the window did not settle";
        return {};
    }
    if (!drawFrame(window, timeoutMs)) {
        qWarning() << "screenshot" << name << ": no frame reached the screen";
        return {};
    }
    // At rest once two frames drawn one after the other show the same picture.
    QImage picture = window.grabWindow();
    bool atRest = false;
    QElapsedTimer resting;
    resting.start();
    while (!atRest && resting.elapsed() < kRestMs) {
        drawFrame(window, kRestMs);
        QImage next = window.grabWindow();
        atRest = next == picture;
        picture = std::move(next);
    }
    if (!atRest)
        qInfo() << "screenshot" << name << "saved while the window still moves";
    const QString folder = QDir(QCoreApplication::applicationDirPath())
                               .absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(folder);
    if (!picture.save(QDir(folder).absoluteFilePath(name))) {
        qWarning() << "screenshot" << name << ": the file could not be written";
        return {};
    }
    return picture;
}

} // namespace vindrel::test

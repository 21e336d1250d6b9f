/*
 * Builds a plan from two environment variables and plays it on a given window. Each entry gets its
 * own one-shot timer, all counted from the call to start, so the entries may stand in any order.
 * Each outcome is printed, success to stdout and failure to stderr.
 */
#include "runner/linux/screenshots.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <memory>

namespace vindrel::runner {

ScreenshotPlan ScreenshotPlan::fromEnvironment() {
    ScreenshotPlan plan;
    const QString spec = qEnvironmentVariable("VINDREL_SCREENSHOTS");
    for (const QString& item : spec.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype colon = item.indexOf(u':');
        bool ok = false;
        const int delay = colon > 0 ? item.left(colon).toInt(&ok) : 0;
        // Split at the first colon: "1000:a:b.png" gives 1000 ms and the path "a:b.png", while
        // "5:", ":x.png" and "-1:x.png" are skipped silently.
        if (ok && delay >= 0 && colon + 1 < item.size())
            plan.shots.append({delay, item.mid(colon + 1)});
    }
    plan.quitAfter = qEnvironmentVariableIntValue("VINDREL_QUIT_AFTER_SCREENSHOTS") == 1;
    return plan;
}

void ScreenshotPlan::start(QWindow* window) {
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    int last = 0;
    for (const auto& [delay, path] : shots) {
        last = std::max(last, delay);
        // With the window as context, a timer still waiting when it is destroyed never fires.
        QTimer::singleShot(delay, window, [window, clock, path = path] {
            const QPixmap picture = window->screen()->grabWindow(window->winId());
            if (picture.save(path))
                std::fprintf(
                    stdout,
                    "vindrel_player: screenshot %s (%dx%d), %lld ms after the window showed\n",
                    qPrintable(path), picture.width(), picture.height(), qint64(clock->elapsed()));
            else
                std::fprintf(stderr, "vindrel_player: cannot write the screenshot %s\n",
                             qPrintable(path));
            std::fflush(stdout);
        });
    }
    // last is the longest delay, whatever the order of the entries; with no valid entry the
    // program keeps running.
    if (quitAfter && !shots.isEmpty())
        QTimer::singleShot(last + 200, qApp, &QGuiApplication::quit);
}

} // namespace vindrel::runner

#pragma once
// Saves a picture of a test window under build/screenshots/, for reviewing
// screens by eye. The caller waits until the screen has settled.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QQuickWindow>

namespace vindrel::test {

inline bool saveWindowShot(QQuickWindow& window, const QString& name) {
    const QString folder = QDir(QCoreApplication::applicationDirPath())
                               .absoluteFilePath(QStringLiteral("../screenshots"));
    QDir().mkpath(folder);
    return window.grabWindow().save(QDir(folder).absoluteFilePath(name));
}

} // namespace vindrel::test

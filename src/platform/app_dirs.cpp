/*
 * Gives the application's data folder, created when asked for, and keeps one process-wide
 * databases folder, empty until set.
 */
#include "platform/app_dirs.h"

#include <QDir>
#include <QMutex>
#include <QStandardPaths>

namespace vindrel::platform {

namespace {
QMutex mutex;
// Reach it only with the mutex held.
QString& folder() {
    static QString value;
    return value;
}
} // namespace

QString applicationSupportDir() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return dir;
}

QString databasesFolder() {
    QMutexLocker lock(&mutex);
    return folder();
}

void setDatabasesFolder(const QString& path) {
    QMutexLocker lock(&mutex);
    folder() = path;
}

} // namespace vindrel::platform

#pragma once
// Process-wide folders set once at start-up.
#include <QString>

namespace vindrel::platform {

// The per-user folder of the application (created when missing).
QString applicationSupportDir();

// The folder of every catalog database file; set once at start-up.
QString databasesFolder();
void setDatabasesFolder(const QString& path);

} // namespace vindrel::platform

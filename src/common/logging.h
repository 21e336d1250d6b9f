#pragma once
// One logging category per source folder, and the one way a URL reaches a log line.
#include <QLoggingCategory>
#include <QString>
#include <QUrl>

Q_DECLARE_LOGGING_CATEGORY(lcCommon)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcCatalog)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcPlayback)
Q_DECLARE_LOGGING_CATEGORY(lcScreens)
Q_DECLARE_LOGGING_CATEGORY(lcTransfer)
Q_DECLARE_LOGGING_CATEGORY(lcRunner)
Q_DECLARE_LOGGING_CATEGORY(lcCast)

namespace vindrel {

// "scheme://host:port" (the port only when the URL names one): URLs carry
// credentials in their user part, path and query, so nothing else is logged.
// "(invalid URL)" when the text does not parse.
QString redactedUrl(const QUrl& url);
QString redactedUrl(const QString& url);

} // namespace vindrel

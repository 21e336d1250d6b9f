#include "common/logging.h"

Q_LOGGING_CATEGORY(lcCommon, "vindrel.common")
Q_LOGGING_CATEGORY(lcPlatform, "vindrel.platform")
Q_LOGGING_CATEGORY(lcCatalog, "vindrel.catalog")
Q_LOGGING_CATEGORY(lcShell, "vindrel.shell")
Q_LOGGING_CATEGORY(lcPlayback, "vindrel.playback")
Q_LOGGING_CATEGORY(lcScreens, "vindrel.screens")
Q_LOGGING_CATEGORY(lcTransfer, "vindrel.transfer")
Q_LOGGING_CATEGORY(lcRunner, "vindrel.runner")
Q_LOGGING_CATEGORY(lcCast, "vindrel.cast")

namespace vindrel {

QString redactedUrl(const QUrl& url) {
    if (!url.isValid() || url.scheme().isEmpty())
        return QStringLiteral("(invalid URL)");
    QString host = url.host(QUrl::FullyEncoded);
    if (host.contains(u':'))
        host = u'[' + host + u']';
    QString text = url.scheme() + QStringLiteral("://") + host;
    if (url.port() >= 0)
        text += u':' + QString::number(url.port());
    return text;
}

QString redactedUrl(const QString& url) {
    return redactedUrl(QUrl(url, QUrl::TolerantMode));
}

} // namespace vindrel

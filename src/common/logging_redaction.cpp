#include "common/logging_redaction.h"

#include <QRegularExpression>
#include <atomic>
#include <cstdio>
#include <functional>

namespace vindrel {

namespace {

// A URL runs from its scheme to the first blank, quote or angle bracket:
// where Qt's texts end one.
const QRegularExpression& urlPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"'<>`]*"));
    return pattern;
}

// The query keys that carry secrets, and the same names as they appear in
// texts without a URL around them.
const QRegularExpression& secretPairPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(
            "\\b(username|user|password|pass|passwd|pwd|auth|authorization|apikey|"
            "api_key|[A-Za-z0-9_-]*(?:token|secret|password)[A-Za-z0-9_-]*)=[^&\\s\"'<>]*"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression& secretHeaderPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("\\b(authorization|proxy-authorization|cookie|set-cookie|x-api-key)\\s*:\\s*"
                       "[^\\r\\n]*"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString replaceAll(const QString& text, const QRegularExpression& pattern,
                   const std::function<QString(const QRegularExpressionMatch&)>& replacement) {
    QString out;
    qsizetype last = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += replacement(match);
        last = match.capturedEnd();
    }
    if (last == 0)
        return text;
    out += QStringView(text).mid(last);
    return out;
}

QtMessageHandler previousHandler = nullptr;

void redactingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QString clean = redactMessageText(message);
    if (previousHandler) {
        previousHandler(type, context, clean);
        return;
    }
    // Qt answers its own default handler when none was installed; this is
    // only for a Qt that does not.
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, clean)));
}

} // namespace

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

QString redactMessageText(const QString& text) {
    if (!text.contains(u':') && !text.contains(u'='))
        return text;
    QString out = replaceAll(text, urlPattern(), [](const QRegularExpressionMatch& match) {
        QString url = match.captured();
        // A local file names one of our sources or folders, never a login.
        if (url.startsWith(QLatin1String("file:///"), Qt::CaseInsensitive))
            return url;
        return redactedUrl(url);
    });
    out = replaceAll(out, secretPairPattern(), [](const QRegularExpressionMatch& match) {
        return match.captured(1) + QStringLiteral("=***");
    });
    return replaceAll(out, secretHeaderPattern(), [](const QRegularExpressionMatch& match) {
        return match.captured(1) + QStringLiteral(": ***");
    });
}

void installRedactingMessageHandler() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        return;
    // Qt answers its own default handler when none was installed before.
    previousHandler = qInstallMessageHandler(redactingHandler);
}

} // namespace vindrel

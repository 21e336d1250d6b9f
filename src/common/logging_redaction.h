#pragma once
// What every message of the process goes through before it is printed: ours,
// Qt's and QML's own. Qt's texts carry whole URLs ("Error transferring
// http://host/user/password/logo.png?..."), so a message is cleaned as text.
// Qt Core only: the Linux program compiles this file too.
#include <QString>
#include <QUrl>

namespace vindrel {

// "scheme://host:port" (the port only when the URL names one): URLs carry
// credentials in their user part, path and query, so nothing else is logged.
// "(invalid URL)" when the text does not parse.
QString redactedUrl(const QUrl& url);
QString redactedUrl(const QString& url);

// The text with every "scheme://..." in it cut to its scheme, host and port
// (local file locations kept: they name our own sources), every credential
// pair ("password=...") outside a URL and every credential header value
// ("Authorization: ...") masked as "***".
QString redactMessageText(const QString& text);

// Installs, once per process, the message handler that redacts each message
// and hands it on to the handler it replaced. Install it after anything that
// installs a handler of its own (the test runner does at start), so that the
// others see only redacted texts.
void installRedactingMessageHandler();

} // namespace vindrel

/*
 * Performs single HTTP exchanges with the service and sorts their failures by cause. send waits
 * for the reply under a deadline and returns any answer that has an HTTP status, leaving its
 * meaning to the caller; without a status it throws a ServiceNetworkError. close gives up the
 * network manager, whose absence marks the client as closed for later calls to send.
 * decodeBodyText turns the received bytes into text by the charset that the content type names.
 */
#include "shell/maker/service_http.h"

#include "common/errors.h"

#include <QCoroNetworkReply>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QSslError>
#include <QStringDecoder>
#include <QTimer>

namespace vindrel::shell {

namespace {

// valueToKey returns null for a value outside the enum, which is then shown as its number.
template <class Enum> QString enumName(Enum value) {
    const char* key = QMetaEnum::fromType<Enum>().valueToKey(int(value));
    return key ? QString::fromLatin1(key) : QString::number(int(value));
}

// What went wrong, from the reply's error and the certificate errors it met.
ServiceNetworkError networkError(QNetworkReply::NetworkError error,
                                 const QList<QSslError>& sslErrors) {
    using Cause = ServiceNetworkError::Cause;
    // Only enum names go into the text, for example the reply's error followed by each certificate
    // error.
    QString detail = enumName(error);
    for (const QSslError& ssl : sslErrors)
        detail += u' ' + enumName(ssl.error());
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return {Cause::untrusted,
                QStringLiteral("the service's answer is not trusted (TLS: %1)").arg(detail)};
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return {Cause::unreachable,
                QStringLiteral("the service cannot be reached (%1)").arg(detail)};
    // This is how a request ended by close() arrives here. The deadline aborts in the same way,
    // but send checks for that before it calls this function.
    case QNetworkReply::OperationCanceledError:
        return {Cause::closed, QStringLiteral("the request was cancelled (%1)").arg(detail)};
    default:
        return {Cause::other, QStringLiteral("the request failed (%1)").arg(detail)};
    }
}

} // namespace

QString serviceBaseUrl(const QString& configured) {
    QString url = configured;
    // Drops one slash, so that joining a path that starts with "/" does not double it.
    if (url.endsWith(u'/'))
        url.chop(1);
    // The comparison is case-sensitive, so the scheme must be written in lower case.
    if (!url.startsWith(QLatin1String("https://")))
        throw StateError(QStringLiteral("VINDREL_API_URL must use HTTPS in release builds."));
    return url;
}

ServiceHttp::ServiceHttp(ServiceClientOptions options)
    : options_(std::move(options)), manager_(std::make_unique<QNetworkAccessManager>()) {
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ServiceHttp::~ServiceHttp() = default;

void ServiceHttp::close() {
    if (!manager_)
        return;
    // Requests from now on fail; those in flight end as failures now instead
    // of waiting for an answer nobody reads.
    QNetworkAccessManager* manager = manager_.release();
    for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>())
        reply->abort();
    // Deferred, since the replies are children of the manager and their requests may still be
    // reading them.
    manager->deleteLater();
}

QCoro::Task<HttpAnswer> ServiceHttp::send(QByteArray verb, QUrl url,
                                          QList<std::pair<QByteArray, QByteArray>> headers,
                                          std::optional<QByteArray> body, int timeoutMs) {
    if (!manager_)
        throw ServiceNetworkError(ServiceNetworkError::Cause::closed,
                                  QStringLiteral("the client is closed"));
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (!options_.extraCaCertificates.isEmpty()) {
        // Starts from the default configuration, so the extra certificates add to the usual
        // authorities instead of replacing them.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(options_.extraCaCertificates);
        request.setSslConfiguration(ssl);
    }
    // The reply is released through deleteLater, because this coroutine may resume from inside one
    // of the reply's own signals, where a direct delete would destroy the sender.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        body ? manager_->sendCustomRequest(request, verb, *body)
             : manager_->sendCustomRequest(request, verb),
        [](QNetworkReply* r) { r->deleteLater(); });
    // Reported before the reply ends, which then only says the handshake failed.
    QList<QSslError> sslErrors;
    // Only records the errors. Nothing calls ignoreSslErrors, so the handshake still fails.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, reply.get(),
                     [&sslErrors](const QList<QSslError>& errors) { sslErrors += errors; });
    // Tells an abort by the deadline from one by close(), as both leave the same error on the
    // reply.
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    // Covers the whole exchange, body included, and is not extended when data arrives.
    deadline.start(timeoutMs);
    co_await qCoro(reply.get()).waitForFinished();
    deadline.stop();

    // Checked before the status: headers may have come in time while the body did not, and such a
    // partial answer must not pass as complete.
    if (timedOut)
        throw ServiceNetworkError(
            ServiceNetworkError::Cause::timedOut,
            QStringLiteral("the service gave no answer in %1 ms").arg(timeoutMs));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP status makes an answer, error statuses included; anything else
    // (refused connection, TLS failure, abort) is a network failure. Qt's own
    // text is not used: it may quote the address.
    if (!status.isValid())
        throw networkError(reply->error(), sslErrors);
    HttpAnswer answer;
    answer.status = status.toInt();
    answer.body = reply->readAll();
    answer.contentType = reply->rawHeader("Content-Type");
    co_return answer;
}

QString decodeBodyText(const QByteArray& body, const QByteArray& contentType) {
    std::optional<QByteArray> charset;
    // The first part is the media type, so mid(1) leaves the parameters, or nothing when the
    // header is empty. If charset is repeated, the last one counts.
    for (QByteArray parameter : contentType.split(';').mid(1)) {
        parameter = parameter.trimmed();
        if (parameter.toLower().startsWith("charset=")) {
            // Skips the eight characters of "charset=". With charset="ISO-8859-1" the value still
            // has its quotes, which the next step removes.
            QByteArray value = parameter.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            charset = value;
        }
    }
    if (charset) {
        QStringDecoder decoder(charset->constData());
        // An unknown charset name is no error; the body is then read as UTF-8, as it is without a
        // charset.
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

} // namespace vindrel::shell

#include "shell/maker/service_http.h"

#include "common/errors.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

namespace vindrel::shell {

QString serviceBaseUrl(const QString& configured) {
    QString url = configured;
    if (url.endsWith(u'/'))
        url.chop(1);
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
    manager->deleteLater();
}

QCoro::Task<HttpAnswer> ServiceHttp::send(QByteArray verb, QUrl url,
                                          QList<std::pair<QByteArray, QByteArray>> headers,
                                          std::optional<QByteArray> body, int timeoutMs) {
    if (!manager_)
        throw ServiceNetworkError(QStringLiteral("the client is closed"));
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (!options_.extraCaCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(options_.extraCaCertificates);
        request.setSslConfiguration(ssl);
    }
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        body ? manager_->sendCustomRequest(request, verb, *body)
             : manager_->sendCustomRequest(request, verb),
        [](QNetworkReply* r) { r->deleteLater(); });
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    deadline.start(timeoutMs);
    co_await qCoro(reply.get()).waitForFinished();
    deadline.stop();

    if (timedOut)
        throw ServiceNetworkError(QStringLiteral("no answer in time"));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP status makes an answer, error statuses included; anything else
    // (refused connection, TLS failure, abort) is a network failure.
    if (!status.isValid())
        throw ServiceNetworkError(reply->errorString());
    HttpAnswer answer;
    answer.status = status.toInt();
    answer.body = reply->readAll();
    answer.contentType = reply->rawHeader("Content-Type");
    co_return answer;
}

QString decodeBodyText(const QByteArray& body, const QByteArray& contentType) {
    std::optional<QByteArray> charset;
    for (QByteArray parameter : contentType.split(';').mid(1)) {
        parameter = parameter.trimmed();
        if (parameter.toLower().startsWith("charset=")) {
            QByteArray value = parameter.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            charset = value;
        }
    }
    if (charset) {
        QStringDecoder decoder(charset->constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

} // namespace vindrel::shell

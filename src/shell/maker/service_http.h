#pragma once
// The HTTP exchange of the maker-service clients: one request with a total
// time limit, and the answer's body as text.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vindrel::shell {

// Where and how a maker-service client connects.
struct ServiceClientOptions {
    QString baseUrl; // "https://host[:port]" without a trailing "/"
    // Extra certificate authorities to trust (tests' own certificate).
    QList<QSslCertificate> extraCaCertificates;
};

// The configured maker-service address without one trailing "/". Fails with a
// StateError when it is not an https address.
QString serviceBaseUrl(const QString& configured = QStringLiteral(VINDREL_API_URL));

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// Nothing usable came back: no connection, TLS failure, time limit reached.
// Its text names the cause in our own words and the network layer's names for
// it, never an address, so it may go to the log as it is.
class ServiceNetworkError : public std::runtime_error {
  public:
    enum class Cause { timedOut, unreachable, untrusted, closed, other };
    ServiceNetworkError(Cause cause, const QString& what)
        : std::runtime_error(what.toStdString()), cause_(cause) {}
    Cause cause() const { return cause_; }

  private:
    Cause cause_;
};

// One HTTP client of its own per maker-service client.
class ServiceHttp {
  public:
    explicit ServiceHttp(ServiceClientOptions options);
    ~ServiceHttp();

    const QString& baseUrl() const { return options_.baseUrl; }

    // Sends verb to url and waits for the whole answer at most timeoutMs.
    // Redirects are not followed. Fails with ServiceNetworkError.
    QCoro::Task<HttpAnswer> send(QByteArray verb, QUrl url,
                                 QList<std::pair<QByteArray, QByteArray>> headers,
                                 std::optional<QByteArray> body, int timeoutMs);

    // Aborts what is in flight; later requests fail with ServiceNetworkError.
    void close();

  private:
    ServiceClientOptions options_;
    std::unique_ptr<QNetworkAccessManager> manager_;
};

// The body as text in the charset its Content-Type names; without a charset,
// or with one this system does not know, as UTF-8.
QString decodeBodyText(const QByteArray& body, const QByteArray& contentType);

} // namespace vindrel::shell

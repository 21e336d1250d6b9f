#pragma once
// The maker service's client: JSON requests, every failure a BackendError
// with a ready-to-show text.
#include "common/errors.h"
#include "shell/maker/service_http.h"

#include <QHash>
#include <rapidjson/document.h>

namespace vindrel::shell {

class BackendError : public ReadyToShowError {
  public:
    BackendError(QString code, const QString& message, int status)
        : ReadyToShowError(message), code_(std::move(code)), status_(status) {}
    // "NETWORK_ERROR", "HTTP_ERROR" or the service's own code.
    const QString& code() const { return code_; }
    // The HTTP status; 0 when no answer came.
    int status() const { return status_; }

  private:
    QString code_;
    int status_;
};

using JsonDocument = std::shared_ptr<rapidjson::Document>;

class BackendClient {
  public:
    // Time limit for the whole answer.
    static constexpr int kRequestTimeoutMs = 15000;

    explicit BackendClient(ServiceClientOptions options);

    // method: "GET", "POST" or "DELETE"; path starts with "/". The decoded JSON
    // of a 2xx answer (the empty object for an empty or non-JSON body); fails
    // with BackendError, or with FormatError when an error answer's "code" or
    // "message" is not a text.
    QCoro::Task<JsonDocument> request(QString method, QString path,
                                      std::optional<QByteArray> jsonBody = {},
                                      std::optional<QString> bearerToken = {},
                                      QHash<QString, QString> extraHeaders = {});

    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    void close() { http_.close(); }
    const QString& baseUrl() const { return http_.baseUrl(); }

  private:
    ServiceHttp http_;
    int timeoutMs_ = kRequestTimeoutMs;
};

// Decodes a JSON text; the empty object when it is empty or not JSON.
JsonDocument parseJsonOrEmptyObject(const QString& text);

} // namespace vindrel::shell

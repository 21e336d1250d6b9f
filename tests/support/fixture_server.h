#pragma once
// A scripted HTTP(S) server on 127.0.0.1 for tests and benchmarks.
//
// Usage:
//
//   vindrel::test::FixtureServer server;                 // plain HTTP, listening at once
//   server.on("/list.m3u", FixtureReply::text("#EXTM3U\n"));
//   FixtureReply slow = FixtureReply::text(body);
//   slow.headDelay = 200ms;                              // response head held back
//   slow.chunkSize = 1024; slow.chunkDelay = 10ms;       // body dribbles out
//   server.on("/slow", slow);
//   server.on("/api", [](const RecordedRequest& r) {     // dynamic route (server thread!)
//       return FixtureReply::json(r.queryValue("action").toUtf8());
//   });
//   server.addRedirectChain("/hop", 5, "/list.m3u");     // /hop -> /hop/1 ... -> /list.m3u
//   QUrl u = server.url("/list.m3u?x=1");
//   ...
//   server.requests();                                   // what arrived, in order
//
//   FixtureServer tls(FixtureServer::Tls::on);           // https with a fresh self-signed cert
//   QSslConfiguration c = tls.trustingSslConfiguration(); // default config + the test cert
//
// Body scripts (fields of FixtureReply):
//   - chunkSize/chunkDelay: the body goes out in pieces with a pause before every piece but
//     the first;
//   - stallAfter = n: n body bytes are sent, then nothing more until releaseStalls() or the
//     server stops (the declared Content-Length is the full body, so the client keeps waiting);
//   - closeAfter = n: n body bytes are sent, then the connection is dropped;
//   - gzip: the body is gzip-compressed before sending; with gzipContentEncoding the reply also
//     says "Content-Encoding: gzip", otherwise the compressed bytes arrive as they are;
//   - chunked: Transfer-Encoding chunked instead of a Content-Length.
// The server never compresses on its own, whatever Accept-Encoding the client sends.
//
// Counting requests: Qt's own redirect following sometimes sends a hop twice, so tests that
// count requests follow redirects by hand (as the provider client does). One
// QNetworkAccessManager reuses a TLS connection whatever the next request's SSL configuration
// says; use a fresh manager to see an untrusted handshake after a trusted one.
//
// Every wait (head delay, chunk delay, stall) ends as soon as the server stops, so the
// destructor returns quickly even while a client is stuck on a stalled route. Handlers run on
// the server's own threads; keep them to plain values.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vindrel::test {

struct RecordedRequest {
    QByteArray method;
    QString path;                         // percent-decoded path
    QByteArray target;                    // request target as sent (path and query)
    QByteArray rawQuery;                  // query as sent, without "?"
    QList<QPair<QString, QString>> query; // decoded, in the order sent
    QMap<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
    int remotePort = 0; // tells connections apart

    // The first value of a query parameter, or none.
    std::optional<QString> queryValue(const QString& name) const;
    QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
};

struct FixtureReply {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;

    std::chrono::milliseconds headDelay{0};
    qsizetype chunkSize = 0; // 0: the body in one piece
    std::chrono::milliseconds chunkDelay{0};
    std::optional<qsizetype> stallAfter;
    std::optional<qsizetype> closeAfter;
    bool gzip = false;
    bool gzipContentEncoding = true;
    bool chunked = false;

    static FixtureReply text(const QByteArray& body, int status = 200);
    static FixtureReply json(const QByteArray& body, int status = 200);
    static FixtureReply redirect(const QByteArray& location, int status = 302);
    FixtureReply& header(const QByteArray& name, const QByteArray& value) {
        headers.append({name, value});
        return *this;
    }
};

using FixtureHandler = std::function<FixtureReply(const RecordedRequest&)>;

class FixtureServer {
  public:
    enum class Tls { off, on };
    enum class RedirectStyle { relative, absolute };

    explicit FixtureServer(Tls tls = Tls::off);
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    // Routes match the percent-decoded path exactly; prefix routes match what starts with the
    // prefix (longest prefix wins); then the fallback; otherwise 404.
    void on(const QString& path, const FixtureReply& reply);
    void on(const QString& path, FixtureHandler handler);
    void onPrefix(const QString& prefix, FixtureHandler handler);
    void setFallback(FixtureHandler handler);

    // `hops` redirects: path -> path/1 -> ... -> path/(hops-1) -> target (a path or a URL).
    void addRedirectChain(const QString& path, int hops, const QString& target,
                          RedirectStyle style = RedirectStyle::relative, int status = 302);

    quint16 port() const { return port_; }
    bool isTls() const { return tls_ == Tls::on; }
    // "http://127.0.0.1:<port>" or "https://..."
    QString baseUrl() const;
    QUrl url(const QString& pathAndQuery) const;

    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QString& path) const;
    int requestCount(const QString& path) const { return int(requestsTo(path).size()); }
    void clearRequests();

    // Lets every stalled body go on (the rest of the body is sent).
    void releaseStalls();
    // Stops listening, ends every wait and joins the server threads. Repeatable.
    void stop();

    // TLS only: the self-signed certificate (CN and SAN 127.0.0.1, localhost).
    QSslCertificate certificate() const;
    QByteArray certificatePem() const;
    QString certificatePath() const;
    // The default configuration with the test certificate added to the trusted authorities.
    QSslConfiguration trustingSslConfiguration() const;

    static QByteArray gzipCompress(const QByteArray& data);

  private:
    struct State;
    std::shared_ptr<State> state_;
    Tls tls_;
    quint16 port_ = 0;
};

} // namespace vindrel::test

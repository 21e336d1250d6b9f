/*
 * Runs an httplib server whose replies come from handlers that tests register. Each request is
 * turned into a RecordedRequest, logged, matched to a handler and answered, either in one go or
 * through a content provider that plays the body script piece by piece. Routes, log and wait flags
 * live in one State behind one mutex, because the test thread changes them while server threads
 * read them. Shutting down first ends the waits and then stops the server, in that order.
 */
#include "support/fixture_server.h"

#include "lan/http_server_owner.h"

#include <QFile>
#include <QTemporaryDir>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace vindrel::test {

// Scans in the order sent, so for "a=1&a=2" the name "a" gives "1". A parameter without "=" gives
// an empty string, not nullopt.
std::optional<QString> RecordedRequest::queryValue(const QString& name) const {
    for (const auto& [k, v] : query)
        if (k == name)
            return v;
    return std::nullopt;
}

FixtureReply FixtureReply::text(const QByteArray& body, int status) {
    FixtureReply r;
    r.status = status;
    r.body = body;
    return r;
}

FixtureReply FixtureReply::json(const QByteArray& body, int status) {
    FixtureReply r = text(body, status);
    r.contentType = "application/json";
    return r;
}

FixtureReply FixtureReply::redirect(const QByteArray& location, int status) {
    FixtureReply r = text(QByteArray(), status);
    r.header("Location", location);
    return r;
}

QByteArray FixtureServer::gzipCompress(const QByteArray& data) {
    z_stream zs{};
    // Window bits of 15 plus 16 make zlib write a gzip header and trailer instead of its own zlib
    // wrapper.
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    QByteArray out;
    // deflateBound gives the worst-case size, so the single deflate call with Z_FINISH has room
    // for the whole stream and must end with Z_STREAM_END.
    out.resize(qsizetype(deflateBound(&zs, uLong(data.size()))) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    // The length is read before deflateEnd, and the stream is released before the result is
    // checked, so the throw below leaks nothing.
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return out;
}

namespace {

// One self-signed certificate per process: key generation is the slow part.
struct TestCertificate {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    QByteArray certPem;
    QByteArray keyPem;
};

// The certificate stands as both issuer and subject, being self-signed. The value "hash" is
// computed from its public key, so the key must be set before this is called.
void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw std::runtime_error("X509V3_EXT_conf_nid failed");
    // X509_add_ext stores a copy, so ext still belongs to this function and is freed here.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// The pointer leads into the BIO's own buffer; the bytes are copied out so that the caller can
// free the BIO afterwards.
QByteArray bioText(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return QByteArray(data, qsizetype(n));
}

const TestCertificate& testCertificate() {
    // A function-local static is built once even when several threads ask at the same time; if the
    // lambda throws, the next call tries again.
    static const TestCertificate made = [] {
        TestCertificate t;
        t.key = EVP_EC_gen("P-256");
        if (!t.key)
            throw std::runtime_error("EC key generation failed");
        t.cert = X509_new();
        // The version field counts from zero: 2 means X.509 v3, the version that carries
        // extensions.
        X509_set_version(t.cert, 2);
        unsigned char serial[8];
        RAND_bytes(serial, sizeof serial);
        // Seven random bytes form a 56-bit number and the added 1 keeps the serial above zero: all
        // zero bytes give 1, all 0xFF bytes give 2^56.
        ASN1_INTEGER_set_uint64(X509_get_serialNumber(t.cert),
                                (uint64_t(serial[0]) << 48 | uint64_t(serial[1]) << 40 |
                                 uint64_t(serial[2]) << 32 | uint64_t(serial[3]) << 24 |
                                 uint64_t(serial[4]) << 16 | uint64_t(serial[5]) << 8 |
                                 uint64_t(serial[6])) +
                                    1);
        // Validity starts an hour in the past, so a small clock difference does not make the
        // certificate "not yet valid".
        X509_gmtime_adj(X509_getm_notBefore(t.cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(t.cert), 7L * 24 * 3600);
        X509_set_pubkey(t.cert, t.key);
        X509_NAME* name = X509_get_subject_name(t.cert);
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("Vindrel tests"), -1, -1,
                                   0);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(t.cert, name);
        // Being a CA that may sign certificates lets this one act as its own authority once a
        // client adds it to the trusted ones.
        addExtension(t.cert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(t.cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
        addExtension(t.cert, NID_ext_key_usage, "serverAuth");
        addExtension(t.cert, NID_subject_key_identifier, "hash");
        addExtension(t.cert, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
        // The signature covers everything set above, so signing comes last; a field changed after
        // it would make the signature invalid.
        if (!X509_sign(t.cert, t.key, EVP_sha256()))
            throw std::runtime_error("X509_sign failed");

        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, t.cert);
        t.certPem = bioText(bio);
        BIO_free(bio);
        bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PrivateKey(bio, t.key, nullptr, nullptr, 0, nullptr, nullptr);
        t.keyPem = bioText(bio);
        BIO_free(bio);
        return t;
    }();
    return made;
}

// Pluses are replaced before the percent-decoding, so an encoded plus survives: "a+b%2Bc" becomes
// "a b+c". In paths a plus is kept as it is.
QString percentDecode(QByteArray raw, bool plusAsSpace) {
    if (plusAsSpace)
        raw.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

} // namespace

struct FixtureServer::State {
    std::unique_ptr<QTemporaryDir> certDir;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    // Counts the calls of releaseStalls(); a stalled body waits for it to change.
    quint64 stallGeneration = 0;

    QMap<QString, FixtureHandler> exact;
    QMap<QString, FixtureHandler> prefixes;
    FixtureHandler fallback;
    QList<RecordedRequest> requests;

    // Waits for the given time; false when the server stopped meanwhile.
    bool pause(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex);
        // The predicate sends the thread back to sleep when releaseStalls() wakes it, since both
        // kinds of wait share one condition variable.
        wake.wait_for(lock, d, [this] { return stopping; });
        return !stopping;
    }

    // Waits until releaseStalls() or stop; false when stopped.
    bool stall() {
        std::unique_lock lock(mutex);
        // Remembering the count on entry ties a release to the bodies already waiting: one that
        // stalls at 0 goes on when the count becomes 1, while one that stalls after that waits for
        // 2.
        const quint64 gen = stallGeneration;
        wake.wait(lock, [&] { return stopping || stallGeneration != gen; });
        return !stopping;
    }

    // Returns a copy taken under the lock. The handler then runs unlocked, so it may take its time
    // or call back into the server without a deadlock.
    FixtureHandler handlerFor(const QString& path) const {
        std::lock_guard lock(mutex);
        if (auto it = exact.find(path); it != exact.end())
            return it.value();
        FixtureHandler best;
        // Starting at -1 lets an empty prefix, of length 0, match. With "/live" and "/live/hd"
        // registered, "/live/hd/1.ts" takes the second (8 over 5). Prefixes are plain text, so
        // "/live" also matches "/lively".
        qsizetype bestLength = -1;
        for (auto it = prefixes.begin(); it != prefixes.end(); ++it) {
            if (path.startsWith(it.key()) && it.key().size() > bestLength) {
                best = it.value();
                bestLength = it.key().size();
            }
        }
        if (best)
            return best;
        return fallback;
    }

    void serve(const httplib::Request& req, httplib::Response& res);

    // Last, so that its threads are gone before the members they use.
    std::optional<lan::HttpServerOwner> server;
};

// Works from the raw target rather than httplib's parsed parameters, which keeps the order, the
// repeats and the exact bytes of the query.
static RecordedRequest recordOf(const httplib::Request& req) {
    RecordedRequest r;
    r.method = QByteArray::fromStdString(req.method);
    r.target = QByteArray::fromStdString(req.target);
    const qsizetype q = r.target.indexOf('?');
    const QByteArray rawPath = q < 0 ? r.target : r.target.left(q);
    r.path = percentDecode(rawPath, false);
    if (q >= 0) {
        r.rawQuery = r.target.mid(q + 1);
        for (const QByteArray& pair : r.rawQuery.split('&')) {
            if (pair.isEmpty())
                continue;
            // Only the first "=" separates name and value: "a=b=c" gives the value "b=c".
            const qsizetype eq = pair.indexOf('=');
            if (eq < 0)
                r.query.append({percentDecode(pair, true), QString()});
            else
                r.query.append(
                    {percentDecode(pair.left(eq), true), percentDecode(pair.mid(eq + 1), true)});
        }
    }
    // The map holds one value per name, so a header sent several times leaves a single entry.
    for (const auto& [name, value] : req.headers)
        r.headers.insert(QByteArray::fromStdString(name).toLower(),
                         QByteArray::fromStdString(value));
    r.body = QByteArray::fromStdString(req.body);
    r.remotePort = req.remote_port;
    return r;
}

void FixtureServer::State::serve(const httplib::Request& req, httplib::Response& res) {
    RecordedRequest record = recordOf(req);
    {
        // Logged before the handler is looked up, so requests that end in a 404, a delay or a
        // stall are seen by the test too. The lock ends with this block, before any handler runs.
        std::lock_guard lock(mutex);
        requests.append(record);
    }
    // httplib would gzip text replies on its own for clients that accept it; the scripts
    // decide about compression, so hide the client's wish from it once it is recorded. The
    // request object is not const in httplib itself.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");

    FixtureHandler handler = handlerFor(record.path);
    FixtureReply reply = handler ? handler(record) : FixtureReply::text("not found", 404);

    if (reply.headDelay.count() > 0 && !pause(reply.headDelay)) {
        res.status = 503;
        return;
    }

    res.status = reply.status;
    for (const auto& [name, value] : reply.headers)
        res.set_header(name.toStdString(), value.toStdString());

    // Shared because the content provider runs after this function has returned and still needs
    // the bytes.
    auto body = std::make_shared<std::string>();
    if (reply.gzip) {
        *body = FixtureServer::gzipCompress(reply.body).toStdString();
        if (reply.gzipContentEncoding)
            res.set_header("Content-Encoding", "gzip");
    } else {
        *body = reply.body.toStdString();
    }
    const std::string contentType = reply.contentType.toStdString();

    // stallAfter and closeAfter count as soon as they are set, even to 0, which means before the
    // first body byte. A head delay or gzip alone keeps the plain path.
    const bool scripted =
        reply.chunkSize > 0 || reply.stallAfter || reply.closeAfter || reply.chunked;
    if (!scripted) {
        if (!body->empty() || !contentType.empty())
            res.set_content(*body, contentType.c_str());
        return;
    }

    const size_t total = body->size();
    // Without a chunkSize the whole body is one piece, which a stall or close point can still cut.
    const size_t piece = reply.chunkSize > 0 ? size_t(reply.chunkSize) : std::max<size_t>(total, 1);
    const std::optional<size_t> stallAt =
        reply.stallAfter ? std::optional<size_t>(size_t(*reply.stallAfter)) : std::nullopt;
    const std::optional<size_t> closeAt =
        reply.closeAfter ? std::optional<size_t>(size_t(*reply.closeAfter)) : std::nullopt;
    const auto delay = reply.chunkDelay;
    State* self = this;
    // Makes the body stall only once: every offset after the release is still past stallAt. It is
    // shared because the callable is copied into httplib.
    auto stalled = std::make_shared<bool>(false);

    // Writes the next piece from `offset`; false drops the connection.
    auto writeFrom = [self, body, total, piece, stallAt, closeAt, delay,
                      stalled](size_t offset, httplib::DataSink& sink) -> bool {
        // Tested before the stall, so when both points are equal the connection drops without
        // waiting.
        if (closeAt && offset >= *closeAt)
            return false;
        if (stallAt && offset >= *stallAt && !*stalled) {
            *stalled = true;
            if (!self->stall())
                return false;
        }
        if (offset > 0 && delay.count() > 0 && !self->pause(delay))
            return false;
        // A piece is cut short at the next stall or close point, so exactly that many bytes go out
        // first. With 10 bytes, chunkSize 4 and stallAfter 6, the writes are 4, then 2, then the
        // stall, then 4.
        size_t n = std::min(piece, total - offset);
        if (stallAt && offset < *stallAt)
            n = std::min(n, *stallAt - offset);
        if (closeAt && offset < *closeAt)
            n = std::min(n, *closeAt - offset);
        return sink.write(body->data() + offset, n);
    };

    if (reply.chunked) {
        res.set_chunked_content_provider(
            contentType, [writeFrom, total](size_t offset, httplib::DataSink& sink) {
                // The end is tested before the script, so a stall or close point at or past the
                // body's length has no effect here.
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                return writeFrom(offset, sink);
            });
    } else {
        // The full length is declared up front, so a client can tell that a dropped body is
        // incomplete.
        res.set_content_provider(total, contentType,
                                 [writeFrom](size_t offset, size_t, httplib::DataSink& sink) {
                                     return writeFrom(offset, sink);
                                 });
    }
}

FixtureServer::FixtureServer(Tls tls) : state_(std::make_shared<State>()), tls_(tls) {
    if (tls == Tls::on) {
        const TestCertificate& cert = testCertificate();
        // The server below is given the key and certificate in memory; the file cert.pem serves
        // callers of certificatePath().
        state_->certDir = std::make_unique<QTemporaryDir>();
        QFile certFile(state_->certDir->filePath(QStringLiteral("cert.pem")));
        QFile keyFile(state_->certDir->filePath(QStringLiteral("key.pem")));
        if (!certFile.open(QIODevice::WriteOnly) || !keyFile.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the test certificate");
        certFile.write(cert.certPem);
        keyFile.write(cert.keyPem);
        state_->server.emplace(
            lan::HttpServerOwner::plain(std::make_unique<httplib::SSLServer>(cert.cert, cert.key)));
    } else {
        state_->server.emplace(lan::HttpServerOwner::plain(std::make_unique<httplib::Server>()));
    }
    httplib::Server& svr = state_->server->http();
    if (!svr.is_valid())
        throw std::runtime_error("fixture server is not valid");
    // Short keep-alive so that idle connections do not hold stop() up for long.
    svr.set_keep_alive_timeout(1);
    svr.set_read_timeout(5);
    svr.set_write_timeout(5);

    // A raw pointer on purpose: State owns the server that keeps this lambda, so a shared_ptr here
    // would form a cycle that is never freed.
    State* state = state_.get();
    auto serve = [state](const httplib::Request& req, httplib::Response& res) {
        state->serve(req, res);
    };
    // Each pattern matches every path, so httplib does no routing of its own and handlerFor()
    // decides.
    svr.Get(".*", serve);
    svr.Post(".*", serve);
    svr.Put(".*", serve);
    svr.Patch(".*", serve);
    svr.Delete(".*", serve);
    svr.Options(".*", serve);

    // Routes are in place before listening starts, so the first request already finds them. The
    // port is known only from here on, and baseUrl() depends on it.
    const int port = state_->server->listen("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("fixture server cannot bind");
    port_ = quint16(port);
}

FixtureServer::~FixtureServer() {
    stop();
}

void FixtureServer::stop() {
    {
        std::lock_guard lock(state_->mutex);
        // Set under the lock so that a thread about to wait cannot miss the wake-up. It is never
        // cleared: after a stop, later waits end at once.
        state_->stopping = true;
    }
    state_->wake.notify_all();
    // Comes after the wake-up, since a server thread held in a stall could not finish otherwise.
    // The owner's stop() returns a callable, which the second parentheses run.
    state_->server->stop()();
}

void FixtureServer::on(const QString& path, const FixtureReply& reply) {
    // The lambda holds its own copy, so a reply changed by the test afterwards must be registered
    // again to take effect.
    on(path, [reply](const RecordedRequest&) { return reply; });
}

void FixtureServer::on(const QString& path, FixtureHandler handler) {
    std::lock_guard lock(state_->mutex);
    // Registering a path again replaces its handler, so a test can change a route while running; a
    // request already matched keeps the earlier one.
    state_->exact.insert(path, std::move(handler));
}

void FixtureServer::onPrefix(const QString& prefix, FixtureHandler handler) {
    std::lock_guard lock(state_->mutex);
    state_->prefixes.insert(prefix, std::move(handler));
}

void FixtureServer::setFallback(FixtureHandler handler) {
    std::lock_guard lock(state_->mutex);
    state_->fallback = std::move(handler);
}

void FixtureServer::addRedirectChain(const QString& path, int hops, const QString& target,
                                     RedirectStyle style, int status) {
    // With path "/hop", 3 hops and target "/list", the routes are /hop to /hop/1, /hop/1 to /hop/2
    // and /hop/2 to /list. With 0 hops nothing is registered.
    auto hopPath = [&](int i) { return i == 0 ? path : path + u'/' + QString::number(i); };
    for (int i = 0; i < hops; ++i) {
        QString next = i + 1 < hops ? hopPath(i + 1) : target;
        // Only paths get the base URL in front; a target that is already a full URL stays as
        // given.
        if (style == RedirectStyle::absolute && next.startsWith(u'/'))
            next = baseUrl() + next;
        on(hopPath(i), FixtureReply::redirect(next.toUtf8(), status));
    }
}

QString FixtureServer::baseUrl() const {
    return (isTls() ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
           QString::number(port_);
}

QUrl FixtureServer::url(const QString& pathAndQuery) const {
    return QUrl(baseUrl() + pathAndQuery);
}

QList<RecordedRequest> FixtureServer::requests() const {
    std::lock_guard lock(state_->mutex);
    // A copy, so the caller can go through it while new requests are being added.
    return state_->requests;
}

// Compares the decoded path without its query, so a request for "/list.m3u?x=1" counts under
// "/list.m3u".
QList<RecordedRequest> FixtureServer::requestsTo(const QString& path) const {
    QList<RecordedRequest> out;
    for (const RecordedRequest& r : requests())
        if (r.path == path)
            out.append(r);
    return out;
}

void FixtureServer::clearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

// Has no effect on a body that has not reached its stall point yet, so the test must know that the
// stall has begun before calling this.
void FixtureServer::releaseStalls() {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->stallGeneration;
    }
    state_->wake.notify_all();
}

QSslCertificate FixtureServer::certificate() const {
    if (!isTls())
        return QSslCertificate();
    return QSslCertificate(testCertificate().certPem, QSsl::Pem);
}

QByteArray FixtureServer::certificatePem() const {
    return isTls() ? testCertificate().certPem : QByteArray();
}

// The file lies in a temporary directory that is removed with the State, so the path must not be
// used after the server is gone.
QString FixtureServer::certificatePath() const {
    return state_->certDir ? state_->certDir->filePath(QStringLiteral("cert.pem")) : QString();
}

QSslConfiguration FixtureServer::trustingSslConfiguration() const {
    // Extends a copy; the process-wide default configuration stays unchanged, and a plain server
    // returns it as it is.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    if (isTls())
        config.addCaCertificate(certificate());
    return config;
}

} // namespace vindrel::test

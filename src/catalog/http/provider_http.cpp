#include "catalog/http/provider_http.h"

#include "catalog/core/import_timings.h"
#include "catalog/http/gzip_stream.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/url.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QElapsedTimer>

#include <coroutine>
#include <memory>
#include <mutex>
#include <set>

namespace vindrel::catalog {

namespace {

constexpr qint64 kRawChunkBytes = 256 * 1024;
constexpr qint64 kInflatedChunkBytes = 1024 * 1024;
// Gzip inflates at most about a thousandfold: a slice this size gives a few MB at most.
constexpr qsizetype kInflateSliceBytes = 4 * 1024;
constexpr qint64 kReadBufferBytes = 4 * 1024 * 1024;

// A plain object per thread that receives the queued resumptions. It lives as long as its
// thread, so a coroutine resumed from its event may destroy anything else (replies, the
// manager); it goes with its thread, since pool threads end when idle and new ones start.
QObject* waker() {
    thread_local std::unique_ptr<QObject> object;
    if (!object)
        object = std::make_unique<QObject>();
    return object.get();
}

// Errors that only repeat the HTTP status; the status itself is what the caller judges.
bool isStatusError(QNetworkReply::NetworkError e) {
    const int code = int(e);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
           e == QNetworkReply::ProtocolInvalidOperationError;
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString text(const char* s) {
    return QString::fromLatin1(s);
}

} // namespace

namespace {
std::mutex paceMutex;
BodyPace paceDefault;
std::chrono::milliseconds connectTimeout = kProviderConnectTimeout;
} // namespace

std::chrono::milliseconds providerConnectTimeout() {
    std::lock_guard lock(paceMutex);
    return connectTimeout;
}

void setProviderConnectTimeout(std::chrono::milliseconds limit) {
    std::lock_guard lock(paceMutex);
    connectTimeout = limit;
}

BodyPace defaultBodyPace() {
    std::lock_guard lock(paceMutex);
    return paceDefault;
}

void setDefaultBodyPace(const BodyPace& pace) {
    std::lock_guard lock(paceMutex);
    paceDefault = pace;
}

namespace detail {

struct HttpCore {
    QNetworkAccessManager nam;
    bool closed = false;
    std::optional<QSslConfiguration> ssl;
    BodyPace pace = defaultBodyPace();
    std::set<ReplyPump*> pumps;
};

// Owns one QNetworkReply and turns its signals into wake-ups of the one coroutine that waits
// on it. Wake-ups are queued (never resumed inside a Qt signal), so the resumed code may
// delete the reply or the whole client.
class ReplyPump : public QObject {
  public:
    ReplyPump(std::shared_ptr<HttpCore> core, QNetworkReply* reply)
        : core_(std::move(core)), reply_(reply) {
        core_->pumps.insert(this);
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] {
            timedOut_ = true;
            notify();
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyPump::notify);
        connect(reply, &QNetworkReply::readyRead, this, &ReplyPump::notify);
        connect(reply, &QNetworkReply::finished, this, &ReplyPump::notify);
        connect(reply, &QNetworkReply::errorOccurred, this, &ReplyPump::notify);
        connect(reply, &QObject::destroyed, this, &ReplyPump::notify);
        setUp_.setSingleShot(true);
        connect(&setUp_, &QTimer::timeout, this, [this] {
            setUpTimedOut_ = true;
            notify();
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            sent_ = true;
            setUp_.stop();
        });
    }

    ~ReplyPump() override {
        core_->pumps.erase(this);
        if (QNetworkReply* r = reply_.data()) {
            QObject::disconnect(r, nullptr, this, nullptr);
            abortUnlessFailed(*r);
            // Deleting a reply ends its transfer too.
            delete r;
        }
    }

    QNetworkReply* reply() const { return reply_.data(); }
    bool finished() const { return !reply_ || reply_->isFinished(); }
    bool hasHead() const {
        return reply_ && reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    }
    bool timedOut() const { return timedOut_; }
    bool closedByClient() const { return closedByClient_; }

    void arm(std::chrono::milliseconds limit) {
        timedOut_ = false;
        timer_.start(std::max<qint64>(0, limit.count()));
    }
    void disarm() { timer_.stop(); }
    // The request must be on its way within the limit.
    void armSetUp(std::chrono::milliseconds limit) {
        setUpTimedOut_ = false;
        if (!sent_)
            setUp_.start(std::max<qint64>(0, limit.count()));
    }
    bool setUpTimedOut() const { return setUpTimedOut_ && !sent_; }
    bool armed() const { return timer_.isActive(); }

    void abort() {
        if (reply_)
            abortUnlessFailed(*reply_);
    }
    void closeByClient() {
        closedByClient_ = true;
        abort();
    }

    // A reply may carry its failure (an error status, say) before it has finished: it
    // takes one failure only, so aborting it then would be a second one. Such a reply
    // finishes on its own, and deleting it stops it earlier.
    static void abortUnlessFailed(QNetworkReply& reply) {
        if (!reply.isFinished() && reply.error() == QNetworkReply::NoError)
            reply.abort();
    }

    struct Wait {
        ReplyPump* pump;
        bool await_ready() const noexcept { return pump->news_; }
        void await_suspend(std::coroutine_handle<> h) noexcept { pump->waiter_ = h; }
        void await_resume() const noexcept { pump->news_ = false; }
    };
    // Suspends until something happened on the reply (or the timer ran out).
    Wait wait() { return Wait{this}; }

  private:
    void notify() {
        news_ = true;
        if (waiter_) {
            std::coroutine_handle<> h = std::exchange(waiter_, {});
            QMetaObject::invokeMethod(
                waker(), [h] { h.resume(); }, Qt::QueuedConnection);
        }
    }

    std::shared_ptr<HttpCore> core_;
    QPointer<QNetworkReply> reply_;
    QTimer timer_;
    QTimer setUp_;
    bool sent_ = false;
    bool setUpTimedOut_ = false;
    std::coroutine_handle<> waiter_;
    bool news_ = false;
    bool timedOut_ = false;
    bool closedByClient_ = false;
};

} // namespace detail

using detail::ReplyPump;

// ---- gzip ----

// Gzip bodies go through the folder's one streaming inflater, fed in small slices so that
// a read never inflates more than a bounded amount at once.
struct ProviderHttpResponse::Inflater {
    QByteArray pending; // raw bytes not fed yet, from `fed` on
    qsizetype fed = 0;
    QByteArray out;
    GzipAutoInflater gzip{[this](QByteArrayView bytes) { out.append(bytes.data(), bytes.size()); }};

    void feed(const QByteArray& data) {
        pending = pending.mid(fed) + data;
        fed = 0;
    }
    bool hasInput() const { return fed < pending.size(); }

    QByteArray produce(qint64 maxOut) {
        const StageTimer timer(ImportStage::inflate);
        while (hasInput() && out.size() < maxOut) {
            const qsizetype n = std::min<qsizetype>(pending.size() - fed, kInflateSliceBytes);
            gzip.feed(QByteArrayView(pending).sliced(fed, n));
            fed += n;
        }
        return std::exchange(out, QByteArray());
    }
    // The data so far ends inside a gzip member.
    bool insideMember() const { return gzip.insideMember(); }
};

ProviderHttpResponse::ProviderHttpResponse(std::unique_ptr<ReplyPump> pump, int status,
                                           QMap<QString, QString> headers, QUrl url, BodyPace pace,
                                           bool decodedByNetwork,
                                           std::optional<QDeadlineTimer> overallDeadline)
    : pump_(std::move(pump)), status_(status), headers_(std::move(headers)), url_(std::move(url)),
      pace_(pace), overallDeadline_(overallDeadline), sniffPending_(!decodedByNetwork) {
    // With Content-Encoding the network stack inflates, so the counts would not compare.
    if (!decodedByNetwork) {
        bool ok = false;
        const qint64 length =
            headers_.value(QStringLiteral("content-length")).trimmed().toLongLong(&ok);
        if (ok && length >= 0)
            announcedLength_ = length;
    }
}

ProviderHttpResponse::~ProviderHttpResponse() = default;

void ProviderHttpResponse::abort() {
    if (pump_)
        pump_->abort();
}

void ProviderHttpResponse::checkPace() {
    if (silentMs_ >= pace_.inactivity.count()) {
        pump_->abort();
        throw TimeoutError(text("the body stopped arriving"));
    }
    if (pace_.floorBytes > 0 && starvedMs_ >= pace_.floorWindow.count()) {
        if (windowBytes_ < pace_.floorBytes) {
            pump_->abort();
            throw TimeoutError(text("the body arrives too slowly"));
        }
        starvedMs_ = 0;
        windowBytes_ = 0;
    }
}

QCoro::Task<std::optional<QByteArray>> ProviderHttpResponse::nextRawChunk() {
    ReplyPump& pump = *pump_;
    for (;;) {
        QNetworkReply* reply = pump.reply();
        if (!reply)
            throw ProviderConnectionError(text("the connection was closed"));
        if (overallDeadline_ && overallDeadline_->hasExpired() && !reply->isFinished()) {
            pump.abort();
            throw TimeoutError(text("the answer took too long"));
        }
        if (const qint64 available = reply->bytesAvailable(); available > 0) {
            pump.disarm();
            QByteArray bytes = reply->read(std::min(available, kRawChunkBytes));
            rawReceived_ += bytes.size();
            windowBytes_ += bytes.size();
            silentMs_ = 0;
            co_return bytes;
        }
        if (reply->isFinished()) {
            pump.disarm();
            if (pump.closedByClient())
                throw ProviderConnectionError(text("the client was closed"));
            const QNetworkReply::NetworkError error = reply->error();
            if (error == QNetworkReply::NoError && announcedLength_ &&
                rawReceived_ < *announcedLength_)
                throw ProviderConnectionError(text("the connection closed before the body ended"));
            if (error == QNetworkReply::NoError || isStatusError(error))
                co_return std::nullopt;
            throw ProviderConnectionError(reply->errorString());
        }
        checkPace();
        if (!pump.armed()) {
            // Wake for whichever comes first: the silence limit, the end of the floor
            // window, the overall deadline.
            qint64 limit = pace_.inactivity.count() - silentMs_;
            if (pace_.floorBytes > 0)
                limit = std::min(limit, pace_.floorWindow.count() - starvedMs_);
            if (overallDeadline_)
                limit = std::min(limit, std::max<qint64>(0, overallDeadline_->remainingTime()));
            pump.arm(std::chrono::milliseconds(std::max<qint64>(1, limit)));
        }
        QElapsedTimer waited;
        waited.start();
        co_await pump.wait();
        const qint64 ms = waited.elapsed();
        silentMs_ += ms;
        starvedMs_ += ms;
    }
}

QCoro::Task<std::optional<QByteArray>> ProviderHttpResponse::nextChunk() {
    for (;;) {
        if (ended_)
            co_return std::nullopt;
        if (inflater_ && inflater_->hasInput()) {
            QByteArray out = inflater_->produce(kInflatedChunkBytes);
            if (!out.isEmpty())
                co_return out;
            continue;
        }
        std::optional<QByteArray> raw = co_await nextRawChunk();
        if (!raw) {
            if (sniffPending_) {
                sniffPending_ = false;
                QByteArray head = std::exchange(sniffBuffer_, QByteArray());
                if (!head.isEmpty()) {
                    if (head.startsWith("\x1f\x8b")) {
                        // Too short to be gzip data that ends properly.
                        throw ProviderConnectionError(text("the body ended inside its gzip data"));
                    }
                    ended_ = true;
                    co_return head;
                }
            }
            // A gzip stream without its end and trailer was cut short, like a plain body
            // shorter than its Content-Length.
            if (inflater_ && inflater_->insideMember())
                throw ProviderConnectionError(text("the body ended inside its gzip data"));
            ended_ = true;
            co_return std::nullopt;
        }
        if (sniffPending_) {
            sniffBuffer_ += *raw;
            if (sniffBuffer_.size() < 3)
                continue;
            sniffPending_ = false;
            QByteArray head = std::exchange(sniffBuffer_, QByteArray());
            if (head.startsWith("\x1f\x8b\x08")) {
                inflater_ = std::make_unique<Inflater>();
                inflater_->feed(head);
                continue;
            }
            co_return head;
        }
        if (inflater_) {
            inflater_->feed(*raw);
            continue;
        }
        co_return raw;
    }
}

QCoro::Task<QByteArray> ProviderHttpResponse::readAll(qint64 maxBytes) {
    QByteArray all;
    bool ok = false;
    const qint64 declared = header(text("content-length")).toLongLong(&ok);
    if (ok && declared > maxBytes) {
        abort();
        throw FormatError(text("the body is larger than the limit"));
    }
    if (ok && declared > 0 && !inflater_ && sniffPending_)
        all.reserve(qsizetype(declared));
    for (;;) {
        std::optional<QByteArray> chunk = co_await nextChunk();
        if (!chunk)
            break;
        if (all.size() + chunk->size() > maxBytes) {
            abort();
            throw FormatError(text("the body is larger than the limit"));
        }
        if (all.isEmpty() && all.capacity() < chunk->size())
            all = std::move(*chunk);
        else
            all += *chunk;
    }
    co_return all;
}

// ---- client ----

ProviderHttpClient::ProviderHttpClient() : core_(std::make_shared<detail::HttpCore>()) {
    // Redirects are followed in send(), not by the network stack's NoLessSafeRedirectPolicy:
    // with that policy Qt 6.4 at times sends a hop's request twice over a kept-alive
    // connection (the redirect chain test of tst_provider_http counts more requests than
    // hops), and a provider account must see each request once.
    core_->nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ProviderHttpClient::~ProviderHttpClient() {
    close();
}

void ProviderHttpClient::close() {
    core_->closed = true;
    const std::set<ReplyPump*> pumps = core_->pumps;
    for (ReplyPump* pump : pumps)
        pump->closeByClient();
}

bool ProviderHttpClient::isClosed() const {
    return core_->closed;
}

void ProviderHttpClient::setSslConfiguration(const QSslConfiguration& config) {
    core_->ssl = config;
}

void ProviderHttpClient::setBodyInactivityTimeout(std::chrono::milliseconds limit) {
    core_->pace.inactivity = limit;
}

void ProviderHttpClient::setBodyRateFloor(qint64 bytes, std::chrono::milliseconds window) {
    core_->pace.floorBytes = bytes;
    core_->pace.floorWindow = window;
}

static QNetworkRequest buildRequest(const detail::HttpCore& core, const QUrl& url,
                                    const HttpHeaderList& headers) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Guides compress far beyond the stack's bomb ratio; the callers bound what they keep.
    request.setDecompressedSafetyCheckThreshold(-1);
    // No setTransferTimeout: the body inactivity limit is kept by ReplyPump instead. Qt's
    // transfer time-out also runs while the reader is busy and the read buffer is full, so
    // it aborts a body that keeps coming (busyReaderIsNoTimeOut in tst_provider_http fails
    // with it); silence only counts while the reader waits for bytes.
    if (core.ssl)
        request.setSslConfiguration(*core.ssl);
    return request;
}

static QMap<QString, QString> lowerCaseHeaders(const QNetworkReply& reply) {
    QMap<QString, QString> out;
    for (const auto& [name, value] : reply.rawHeaderPairs()) {
        const QString key = QString::fromLatin1(name).toLower();
        const QString v = QString::fromUtf8(value);
        auto it = out.find(key);
        if (it == out.end())
            out.insert(key, v);
        else
            it.value() += QStringLiteral(", ") + v;
    }
    return out;
}

// The network stack inflates gzip and deflate bodies itself unless the caller asked for an
// encoding of its own.
static bool decodedByNetwork(const QMap<QString, QString>& responseHeaders,
                             const HttpHeaderList& requestHeaders) {
    for (const auto& [name, value] : requestHeaders)
        if (name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0)
            return false;
    const QString encoding = responseHeaders.value(QStringLiteral("content-encoding")).toLower();
    return encoding.contains(QStringLiteral("gzip")) ||
           encoding.contains(QStringLiteral("deflate"));
}

static bool isHttpScheme(const QString& scheme) {
    return scheme == u"http" || scheme == u"https";
}

QCoro::Task<std::unique_ptr<ProviderHttpResponse>>
ProviderHttpClient::send(ProviderRequest request) {
    std::shared_ptr<detail::HttpCore> core = core_;
    if (core->closed)
        throw ProviderConnectionError(text("the client was closed"));
    std::optional<QDeadlineTimer> overall;
    if (request.overallTimeout.count() > 0)
        overall = QDeadlineTimer(request.overallTimeout.count());
    QDeadlineTimer deadline(request.headTimeout.count());
    if (overall && overall->remainingTime() < deadline.remainingTime())
        deadline = *overall;
    // Bodies are inflated here, never by the network stack: it cannot tell a gzip stream cut
    // short from a whole one, and it inflates a whole bomb before anyone counts the bytes.
    bool asksEncoding = false;
    for (const auto& [name, value] : request.headers)
        asksEncoding = asksEncoding || name.compare("Accept-Encoding", Qt::CaseInsensitive) == 0;
    if (!asksEncoding)
        request.headers.append({QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("gzip")});
    QUrl url = request.url;
    int redirects = 0;
    for (;;) {
        if (!isHttpScheme(url.scheme().toLower()))
            throw ProviderConnectionError(text("unsupported URL scheme"));
        QNetworkReply* reply = core->nam.get(buildRequest(*core, url, request.headers));
        reply->setReadBufferSize(kReadBufferBytes);
        auto pump = std::make_unique<ReplyPump>(core, reply);
        pump->arm(std::chrono::milliseconds(deadline.remainingTime()));
        pump->armSetUp(providerConnectTimeout());
        while (!pump->hasHead() && !pump->finished() && !pump->timedOut() && !pump->setUpTimedOut())
            co_await pump->wait();
        if (!pump->hasHead() && !pump->finished() && pump->setUpTimedOut())
            throw ProviderConnectionError(text("the connection was not set up in time"));
        if (pump->timedOut() && !pump->hasHead())
            throw TimeoutError(text("no response head in time"));
        if (pump->closedByClient() || core->closed)
            throw ProviderConnectionError(text("the client was closed"));
        if (!pump->hasHead())
            throw ProviderConnectionError(pump->reply() ? pump->reply()->errorString()
                                                        : text("the connection was closed"));
        pump->disarm();
        QNetworkReply& r = *pump->reply();
        const int status = r.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = r.rawHeader("Location");
        if (isRedirectStatus(status) && !location.isEmpty()) {
            if (++redirects > kMaxProviderRedirects)
                throw ProviderConnectionError(text("too many redirects"));
            const QUrl next = url.resolved(QUrl::fromEncoded(location));
            if (!next.isValid() || !isHttpScheme(next.scheme().toLower()))
                throw ProviderConnectionError(text("redirect to an unsupported address"));
            // The request may carry credentials in its URL: never downgrade to plain text.
            if (url.scheme().toLower() == u"https" && next.scheme().toLower() == u"http")
                throw ProviderConnectionError(text("refused redirect from https to http"));
            pump.reset();
            url = next;
            continue;
        }
        QMap<QString, QString> headers = lowerCaseHeaders(r);
        const bool decoded = decodedByNetwork(headers, request.headers);
        co_return std::unique_ptr<ProviderHttpResponse>(new ProviderHttpResponse(
            std::move(pump), status, std::move(headers), url, core->pace, decoded, overall));
    }
}

QCoro::Task<ProviderBody> ProviderHttpClient::fetch(ProviderRequest request, qint64 maxBytes) {
    std::unique_ptr<ProviderHttpResponse> response = co_await send(std::move(request));
    ProviderBody out;
    out.status = response->status();
    out.headers = response->headers();
    out.body = co_await response->readAll(maxBytes);
    co_return out;
}

std::unique_ptr<ProviderHttpClient> createProviderHttpClient() {
    return std::make_unique<ProviderHttpClient>();
}

// ---- downloads ----

DownloadErrorTexts m3uErrorTexts() {
    return {
        translate(QStringLiteral("La dirección de la lista M3U no es válida.")),
        translate(QStringLiteral("La lista M3U no ha respondido a tiempo. Inténtalo de nuevo.")),
        translate(QStringLiteral("La lista M3U no está disponible ahora mismo.")),
        translate(QStringLiteral(
            "No se pudo conectar con la lista M3U. Revisa la dirección y tu conexión."))};
}

DownloadErrorTexts guideErrorTexts() {
    return {translate(QStringLiteral("La dirección de la guía no es válida.")),
            translate(QStringLiteral("La guía no ha respondido a tiempo.")),
            translate(QStringLiteral("La guía no está disponible ahora mismo.")),
            translate(QStringLiteral("No se pudo conectar con la guía."))};
}

DownloadStream::DownloadStream(std::unique_ptr<ProviderHttpResponse> response,
                               DownloadErrorTexts texts)
    : response_(std::move(response)), texts_(std::move(texts)) {}

const QMap<QString, QString>& DownloadStream::headers() const {
    static const QMap<QString, QString> none;
    return response_ ? response_->headers() : none;
}

QCoro::Task<std::optional<QByteArray>> DownloadStream::nextChunk() {
    if (!response_)
        co_return std::nullopt;
    QString failure;
    try {
        co_return co_await response_->nextChunk();
    } catch (const TimeoutError&) {
        failure = texts_.timedOut;
    } catch (...) {
        failure = texts_.cannotConnect;
    }
    throw UserFacingError(failure);
}

static std::optional<QUrl> downloadUrl(const QString& text) {
    const std::optional<QUrl> url = parseUrl(trimText(text));
    if (!url || !isHttpScheme(url->scheme().toLower()) || url->host().isEmpty())
        return std::nullopt;
    return url;
}

bool isDownloadAddress(const QString& text) {
    return downloadUrl(text).has_value();
}

QCoro::Task<DownloadStream> downloadStream(ProviderHttpClient& client, QString url,
                                           DownloadErrorTexts texts,
                                           std::chrono::milliseconds timeLimit) {
    const std::optional<QUrl> target = downloadUrl(url);
    if (!target)
        throw UserFacingError(texts.invalidAddress);
    ProviderRequest request;
    request.url = *target;
    request.headTimeout = timeLimit;
    std::unique_ptr<ProviderHttpResponse> response;
    QString failure;
    try {
        response = co_await client.send(request);
    } catch (const TimeoutError&) {
        failure = texts.timedOut;
    } catch (...) {
        failure = texts.cannotConnect;
    }
    if (!response)
        throw UserFacingError(failure);
    if (response->status() < 200 || response->status() > 299) {
        // Nothing of that body is wanted; dropping the transfer frees the connection's
        // resources at once.
        response->abort();
        throw UserFacingError(texts.unavailable);
    }
    co_return DownloadStream(std::move(response), std::move(texts));
}

// ---- friendly texts ----

QString friendlyProviderError(const std::exception& error) {
    if (dynamic_cast<const TimeoutError*>(&error))
        return translate(
            QStringLiteral("Tu proveedor no ha respondido a tiempo. Inténtalo de nuevo."));
    if (auto* request = dynamic_cast<const RequestException*>(&error)) {
        if (request->status() == 401 || request->status() == 403)
            return translate(QStringLiteral(
                "Tu proveedor ha rechazado el acceso. Revisa el usuario y la contraseña."));
        return translate(
            QStringLiteral("Tu proveedor no está disponible ahora mismo. Inténtalo más tarde."));
    }
    if (dynamic_cast<const FormatError*>(&error) || dynamic_cast<const DataTypeError*>(&error))
        return translate(QStringLiteral("Tu proveedor ha enviado datos que no se pueden leer."));
    return translate(
        QStringLiteral("No se pudo conectar con tu proveedor. Revisa la dirección y tu conexión."));
}

QString friendlyProviderError(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return friendlyProviderError(e);
    } catch (...) {
        // Not a std::exception: described as a failure without a kind of its own.
        return friendlyProviderError(std::exception());
    }
    return translate(
        QStringLiteral("No se pudo conectar con tu proveedor. Revisa la dirección y tu conexión."));
}

} // namespace vindrel::catalog

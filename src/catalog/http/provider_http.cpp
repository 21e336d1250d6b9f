/*
 * Runs GET requests as coroutines on top of CurlTransfer and hands their bodies out in pieces,
 * inflated and held to limits of time and size. send() opens one ReplyPump per hop, follows
 * redirects and gives the last pump to a ProviderHttpResponse, whose nextRawChunk() takes bytes
 * from the transfer and whose nextChunk() turns them into body text. downloadStream() and
 * DownloadStream wrap this and replace failures with texts fit to show. The client and its
 * requests share one HttpCore, so close() reaches those under way. A body is whole only when its
 * chunks end with an empty optional and not with an exception.
 */
#include "catalog/http/provider_http.h"

#include "catalog/core/catalog_limits.h"
#include "catalog/core/import_timings.h"
#include "catalog/http/gzip_stream.h"
#include "common/text.h"
#include "common/translation.h"
#include "common/url.h"

#include "catalog/http/reply_pump.h"

#include <QElapsedTimer>
#include <QSslCertificate>

#include <memory>
#include <mutex>

namespace vindrel::catalog {

namespace {

// A raw read takes what is there, up to this size. An inflated chunk may pass its own size below
// by what the last slice brings.
constexpr qint64 kRawChunkBytes = 256 * 1024;
constexpr qint64 kInflatedChunkBytes = 1024 * 1024;
// Gzip inflates at most about a thousandfold: a slice this size gives a few MB at most.
constexpr qsizetype kInflateSliceBytes = 4 * 1024;
// What a slice inflates to, as text of guides and playlists does (it grows past it when a
// slice holds more).
constexpr qsizetype kInflatedSlackBytes = 64 * 1024;

// Other 3xx answers, 304 among them, are handed to the caller like any final answer.
bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QString text(const char* s) {
    return QString::fromLatin1(s);
}

// Guards the three process-wide values below. The getters return copies, so the lock is not held
// while a request waits.
std::mutex paceMutex;
BodyPace paceDefault;
std::chrono::milliseconds connectTimeout = kProviderConnectTimeout;
std::chrono::milliseconds wholeDownloadLimit = kDownloadTimeLimit;

} // namespace

std::chrono::milliseconds downloadTimeLimit() {
    std::lock_guard lock(paceMutex);
    return wholeDownloadLimit;
}

// Counts from the next downloadStream() on; a download under way keeps the deadline it started
// with.
void setDownloadTimeLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(paceMutex);
    wholeDownloadLimit = limit;
}

std::chrono::milliseconds providerConnectTimeout() {
    std::lock_guard lock(paceMutex);
    return connectTimeout;
}

// send() reads this for each hop, so a change can reach a request between two redirects.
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

using detail::CurlTransfer;
using detail::ReplyPump;

// ---- gzip ----

// Gzip and deflate bodies go through the folder's one streaming inflater, fed in small
// slices so that a read never inflates more than a bounded amount at once.
// The inflater writes straight into the chunk handed on next.
struct ProviderHttpResponse::Inflater final : InflateTarget {
    // The inflater only stores the reference to *this here; space() and filled() first run from
    // feed(), when the members are complete.
    explicit Inflater(GzipAutoInflater::Declared declared = GzipAutoInflater::Declared::none)
        : gzip(*this, declared) {}
    QByteArray pending; // raw bytes not fed yet, from `fed` on
    qsizetype fed = 0;
    QByteArray out; // inflated bytes up to `used`
    qsizetype used = 0;
    GzipAutoInflater gzip;

    // Offers what lies past `used`. A full buffer doubles and keeps its text, 64 KiB becoming 128
    // KiB, and an empty one gets 4 KiB, so the room is never empty, as InflateTarget demands.
    std::span<char> space() override {
        if (used == out.size())
            out.resize(std::max<qsizetype>(out.size() * 2, kInflateSliceBytes));
        return {out.data() + used, std::size_t(out.size() - used)};
    }
    void filled(qsizetype bytes) override { used += bytes; }
    // What went in and came out so far, against the bound on how far a body inflates.
    qint64 compressedBytes = 0;
    qint64 inflatedBytes = 0;
    // Taken once per body, so that the same limits judge it from start to end.
    const CatalogLimits limits = catalogLimits();

    // Throws only past the floor and the ratio together. With a ratio of 100 and 50 bytes fed,
    // 5099 / 100 gives 50 and passes, while 5100 / 100 gives 51 and throws. The slice has to be in
    // compressedBytes already, or its text is weighed against too little input.
    void checkInflation(qsizetype before) {
        inflatedBytes += used - before;
        if (inflatedBytes > limits.inflatedBytesFloor &&
            inflatedBytes / limits.inflationRatio > compressedBytes)
            throw UserFacingError(catalogTooLargeText());
    }

    // Drops the part already fed before adding, so pending does not grow with the body; the bytes
    // kept now start at 0.
    void feed(const QByteArray& data) {
        pending = pending.mid(fed) + data;
        fed = 0;
    }
    bool hasInput() const { return fed < pending.size(); }

    // Stops after the first slice that reaches maxOut, so a chunk may be longer than asked. It may
    // also be empty, when the input held only a header or part of a block. With 2 KiB left to
    // feed, the buffer starts at 32 KiB plus the 64 KiB of slack.
    QByteArray produce(qint64 maxOut) {
        const StageTimer timer(ImportStage::inflate);
        // Room for the chunk (or for what the input left inflates to, as text does) and
        // what its last slice may bring past it; space() grows it when that is not enough.
        out.resize(qsizetype(std::min<qint64>(maxOut, qint64(pending.size() - fed) * 16)) +
                   kInflatedSlackBytes);
        used = 0;
        while (hasInput() && used < maxOut) {
            const qsizetype n = std::min<qsizetype>(pending.size() - fed, kInflateSliceBytes);
            const qsizetype before = used;
            gzip.feed(QByteArrayView(pending).sliced(fed, n));
            fed += n;
            compressedBytes += n;
            checkInflation(before);
        }
        // Cuts off the room that was never written, then gives the buffer itself away; used goes
        // back to 0 to match the empty out left behind.
        out.truncate(used);
        used = 0;
        return std::exchange(out, QByteArray());
    }
    // The data so far ends inside a gzip member or a deflate stream.
    bool insideMember() const { return gzip.insideMember(); }
};

ProviderHttpResponse::ProviderHttpResponse(std::unique_ptr<ReplyPump> pump, int status,
                                           QMap<QString, QString> headers, QUrl url, BodyPace pace,
                                           std::optional<QDeadlineTimer> overallDeadline)
    : pump_(std::move(pump)), status_(status), headers_(std::move(headers)), url_(std::move(url)),
      pace_(pace), overallDeadline_(overallDeadline) {
    // The transport checks the length too; this holds whatever it does.
    bool ok = false;
    // This length counts bytes as sent, before inflation. A repeated header, joined as "10, 10",
    // does not parse and leaves no announced length.
    const qint64 length =
        headers_.value(QStringLiteral("content-length")).trimmed().toLongLong(&ok);
    if (ok && length >= 0)
        announcedLength_ = length;
    // A deflate body has no magic bytes to tell it by: the coding the server names (the last
    // one applied) decides.
    const QString coding = headers_.value(QStringLiteral("content-encoding"))
                               .section(QLatin1Char(','), -1)
                               .trimmed()
                               .toLower();
    // For "gzip, deflate" the last section is " deflate", which matches once trimmed. Sniffing is
    // switched off because this inflater tells zlib, raw and gzip data apart itself; with any
    // other coding the first bytes decide.
    if (coding == u"deflate") {
        sniffPending_ = false;
        inflater_ = std::make_unique<Inflater>(GzipAutoInflater::Declared::deflate);
    }
}

ProviderHttpResponse::~ProviderHttpResponse() = default;

void ProviderHttpResponse::abort() {
    if (pump_)
        pump_->abort();
}

// Applies two limits to the time spent waiting: silentMs_ starts again with every read that brings
// bytes, while starvedMs_ runs on through such reads, so a trickle that keeps ending the silence
// still meets the floor.
void ProviderHttpResponse::checkPace() {
    if (silentMs_ >= pace_.inactivity.count()) {
        pump_->abort();
        throw TimeoutError(text("the body stopped arriving"));
    }
    // With a floor of 1000 bytes per 10 s, waits of 4, 3 and 3 s fill the window, and 900 bytes
    // read in that time are too few. A floor of 0 turns this check off.
    if (pace_.floorBytes > 0 && starvedMs_ >= pace_.floorWindow.count()) {
        if (windowBytes_ < pace_.floorBytes) {
            pump_->abort();
            throw TimeoutError(text("the body arrives too slowly"));
        }
        // The window was good enough: the next one starts from nothing, so an early burst does not
        // excuse a later stall.
        starvedMs_ = 0;
        windowBytes_ = 0;
    }
}

// Gives the bytes as they came, before inflation, and an empty optional at a proper end. Each
// round looks at the deadline, the buffer, the end of the transfer and the pace, in that order,
// and then waits for a notice or the timer.
QCoro::Task<std::optional<QByteArray>> ProviderHttpResponse::nextRawChunk() {
    ReplyPump& pump = *pump_;
    CurlTransfer& transfer = pump.transfer();
    for (;;) {
        // A transfer already over may still be read out after the deadline: the limit is on the
        // network, not on how fast the reader takes the bytes.
        if (overallDeadline_ && overallDeadline_->hasExpired() && !transfer.finished()) {
            pump.abort();
            throw TimeoutError(text("the answer took too long"));
        }
        // Read before the buffer: once the transfer is over, every byte it brought is there.
        const bool over = transfer.finished();
        if (const qint64 available = transfer.bytesAvailable(); available > 0) {
            pump.disarm();
            QByteArray bytes = transfer.read(std::min(available, kRawChunkBytes));
            rawReceived_ += bytes.size();
            windowBytes_ += bytes.size();
            silentMs_ = 0;
            co_return bytes;
        }
        // Reached only with an empty buffer, so what arrived before a failure is handed out first
        // and the failure thrown after it.
        if (over) {
            pump.disarm();
            if (pump.closedByClient())
                throw ProviderConnectionError(text("the client was closed"));
            // A broken framing (a chunk size that is not one, a chunk longer or shorter than
            // it said, a body cut inside a chunk) is a failed transfer, never the body's end.
            if (transfer.failure() != CurlTransfer::Failure::none)
                throw ProviderConnectionError(transfer.failureText());
            // With 500 bytes announced and 480 received this throws, however much text those 480
            // inflated to.
            if (announcedLength_ && rawReceived_ < *announcedLength_)
                throw ProviderConnectionError(text("the connection closed before the body ended"));
            co_return std::nullopt;
        }
        checkPace();
        // A timer already running is kept over wakes that bring no bytes. With 30 s of silence
        // allowed and 12 s gone, 18 s remain; a floor window with 6 s left wins and the timer is
        // set to 6 s.
        if (!pump.armed()) {
            // Wake for whichever comes first: the silence limit, the end of the floor
            // window, the overall deadline.
            qint64 limit = pace_.inactivity.count() - silentMs_;
            if (pace_.floorBytes > 0)
                limit = std::min(limit, pace_.floorWindow.count() - starvedMs_);
            if (overallDeadline_)
                limit = std::min(limit, std::max<qint64>(0, overallDeadline_->remainingTime()));
            // The limit is 0 when the overall deadline has just passed; 1 ms still brings the loop
            // round to the check that throws.
            pump.arm(std::chrono::milliseconds(std::max<qint64>(1, limit)));
        }
        // Only the wait is timed, so a reader that is slow between two chunks does not make the
        // provider look silent.
        QElapsedTimer waited;
        waited.start();
        co_await pump.wait();
        const qint64 ms = waited.elapsed();
        silentMs_ += ms;
        starvedMs_ += ms;
    }
}

// Input the inflater still holds is used up before more is read from the transfer, which keeps
// memory bounded: one raw read can yield many chunks.
QCoro::Task<std::optional<QByteArray>> ProviderHttpResponse::nextChunk() {
    for (;;) {
        if (ended_)
            co_return std::nullopt;
        if (inflater_ && inflater_->hasInput()) {
            QByteArray out = inflater_->produce(kInflatedChunkBytes);
            if (!out.isEmpty())
                co_return out;
            // No text came out, so produce() has used up its input and the next round reads raw
            // bytes.
            continue;
        }
        std::optional<QByteArray> raw = co_await nextRawChunk();
        if (!raw) {
            if (sniffPending_) {
                sniffPending_ = false;
                // The body ended with fewer than three bytes. They are returned as its only chunk,
                // and ended_ makes the next call report the end.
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
            // The third byte counts too: a body that starts with 0x1f 0x8b but goes on with
            // something other than 0x08 is passed on as plain.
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

// Collects the whole body, or throws once it would pass maxBytes; a body of exactly maxBytes is
// accepted.
QCoro::Task<QByteArray> ProviderHttpResponse::readAll(qint64 maxBytes) {
    QByteArray all;
    bool ok = false;
    const qint64 declared = header(text("content-length")).toLongLong(&ok);
    // Refuses before reading anything. For a compressed body this is the size as sent, so the text
    // is still counted chunk by chunk below.
    if (ok && declared > maxBytes) {
        abort();
        throw FormatError(text("the body is larger than the limit"));
    }
    // A declared deflate body gets no reservation, as its length does not tell how long the text
    // will be.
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
        // Takes over the first chunk's buffer instead of copying it, unless the reservation
        // already has the room for it.
        if (all.isEmpty() && all.capacity() < chunk->size())
            all = std::move(*chunk);
        else
            all += *chunk;
    }
    co_return all;
}

// ---- client ----

ProviderHttpClient::ProviderHttpClient() : core_(std::make_shared<detail::HttpCore>()) {}

ProviderHttpClient::~ProviderHttpClient() {
    close();
}

// The flag goes up first, so that a send() resumed by this finds the client closed. The loop walks
// a copy, so pumps may leave the shared set meanwhile.
void ProviderHttpClient::close() {
    core_->closed = true;
    const std::set<ReplyPump*> pumps = core_->pumps;
    for (ReplyPump* pump : pumps)
        pump->closeByClient();
}

bool ProviderHttpClient::isClosed() const {
    return core_->closed;
}

// Used by transfers started from now on. A configuration without certificates leaves the text
// empty, and the transfer then sets none of its own.
void ProviderHttpClient::setSslConfiguration(const QSslConfiguration& config) {
    QByteArray pem;
    for (const QSslCertificate& certificate : config.caCertificates())
        pem += certificate.toPem();
    core_->caCertificates = pem;
}

// send() copies the pace into the response it returns, so a body already being read keeps the old
// limit.
void ProviderHttpClient::setBodyInactivityTimeout(std::chrono::milliseconds limit) {
    core_->pace.inactivity = limit;
}

void ProviderHttpClient::setBodyRateFloor(qint64 bytes, std::chrono::milliseconds window) {
    core_->pace.floorBytes = bytes;
    core_->pace.floorWindow = window;
}

// Names in lower case; repeated headers joined with ", ".
static QMap<QString, QString> lowerCaseHeaders(const QList<QPair<QByteArray, QByteArray>>& raw) {
    QMap<QString, QString> out;
    for (const auto& [name, value] : raw) {
        const QString key = QString::fromLatin1(name).toLower();
        const QString v = QString::fromUtf8(value);
        // Values keep the order they came in: "a" and then "b" under one name become "a, b".
        auto it = out.find(key);
        if (it == out.end())
            out.insert(key, v);
        else
            it.value() += QStringLiteral(", ") + v;
    }
    return out;
}

static bool isHttpScheme(const QString& scheme) {
    return scheme == u"http" || scheme == u"https";
}

// Returns once the final head is there, whatever its status; the body is left to the response. A
// missing head, a failed connection or a refused redirect throws.
QCoro::Task<std::unique_ptr<ProviderHttpResponse>>
ProviderHttpClient::send(ProviderRequest request) {
    // A reference of its own keeps the shared state alive over the waits below, even if the client
    // is destroyed meanwhile.
    std::shared_ptr<detail::HttpCore> core = core_;
    if (core->closed)
        throw ProviderConnectionError(text("the client was closed"));
    std::optional<QDeadlineTimer> overall;
    if (request.overallTimeout.count() > 0)
        overall = QDeadlineTimer(request.overallTimeout.count());
    // One deadline for all hops together, so redirects do not extend it. With 30 s for the head
    // and 20 s overall, the head gets 20 s.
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
        // Built anew for each hop, since the pump takes it over.
        detail::TransferOptions options;
        options.url = url;
        options.headers = request.headers;
        options.connectTimeout = providerConnectTimeout();
        options.caCertificates = core->caCertificates;
        auto pump = std::make_unique<ReplyPump>(core, std::move(options));
        pump->arm(std::chrono::milliseconds(deadline.remainingTime()));
        // A wake does not say what happened, so every way out is tested again after it.
        while (!pump->hasHead() && !pump->finished() && !pump->timedOut())
            co_await pump->wait();
        if (pump->closedByClient() || core->closed)
            throw ProviderConnectionError(text("the client was closed"));
        CurlTransfer& transfer = pump->transfer();
        // Over first: the head, when there is one, arrived before the end.
        const bool over = transfer.finished();
        if (!pump->hasHead() && over) {
            if (transfer.failure() == CurlTransfer::Failure::connectTimeout)
                throw ProviderConnectionError(text("the connection was not set up in time"));
            throw ProviderConnectionError(transfer.failureText());
        }
        if (!pump->hasHead())
            throw TimeoutError(text("no response head in time"));
        pump->disarm();
        const int status = transfer.status();
        QMap<QString, QString> headers = lowerCaseHeaders(transfer.headers());
        const QByteArray location = headers.value(text("location")).toUtf8();
        // A redirect status without a Location has nowhere to go and is returned as the answer.
        if (isRedirectStatus(status) && !location.isEmpty()) {
            // Exactly kMaxProviderRedirects hops are followed; the next one throws, which also
            // ends a loop of redirects.
            if (++redirects > kMaxProviderRedirects)
                throw ProviderConnectionError(text("too many redirects"));
            // A relative Location is resolved against the address of this hop, not against the one
            // first asked for.
            const QUrl next = url.resolved(QUrl::fromEncoded(location));
            if (!next.isValid() || !isHttpScheme(next.scheme().toLower()))
                throw ProviderConnectionError(text("redirect to an unsupported address"));
            // The request may carry credentials in its URL: never downgrade to plain text.
            if (url.scheme().toLower() == u"https" && next.scheme().toLower() == u"http")
                throw ProviderConnectionError(text("refused redirect from https to http"));
            // Ends this hop's transfer before the next one starts, so that a request never holds
            // two connections.
            pump.reset();
            url = next;
            continue;
        }
        // The head's deadline ends here; only the overall one goes on into the body. The address
        // passed on is that of the last hop.
        co_return std::unique_ptr<ProviderHttpResponse>(new ProviderHttpResponse(
            std::move(pump), status, std::move(headers), url, core->pace, overall));
    }
}
// Does not judge the status: the body of an error answer is read too, under the same maxBytes, and
// the caller has to look at out.status.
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
    // The texts are matched to their fields by position and are all of one type, so a swapped pair
    // would compile and show the wrong message.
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
    // Static, so that the reference returned stays valid when there is no response, as after a
    // move.
    static const QMap<QString, QString> none;
    return response_ ? response_->headers() : none;
}

QCoro::Task<std::optional<QByteArray>> DownloadStream::nextChunk() {
    if (!response_)
        co_return std::nullopt;
    QString failure;
    // The order of the handlers matters: the last one takes everything, so an error with a text of
    // its own and a timeout have to be caught before it.
    try {
        co_return co_await response_->nextChunk();
    } catch (const ReadyToShowError&) {
        throw; // a body refused for what it holds
    } catch (const TimeoutError&) {
        failure = texts_.timedOut;
    } catch (...) {
        failure = texts_.cannotConnect;
    }
    throw UserFacingError(failure);
}

// The one test of what counts as a download address, shared by isDownloadAddress() and
// downloadStream(), so an address accepted by the first is not refused by the second. Surrounding
// blanks are trimmed; an address without a host is rejected.
static std::optional<QUrl> downloadUrl(const QString& text) {
    std::optional<QUrl> url = parseUrl(trimText(text));
    if (!url || !isHttpScheme(url->scheme().toLower()) || url->host().isEmpty())
        return std::nullopt;
    return url;
}

bool isDownloadAddress(const QString& text) {
    return downloadUrl(text).has_value();
}

// The client is held by reference and has to outlive the task; the address and texts are copies.
// It returns once a 2xx head is in, before any of the body is read.
QCoro::Task<DownloadStream> downloadStream(ProviderHttpClient& client, QString url,
                                           DownloadErrorTexts texts,
                                           std::chrono::milliseconds timeLimit) {
    const std::optional<QUrl> target = downloadUrl(url);
    if (!target)
        throw UserFacingError(texts.invalidAddress);
    ProviderRequest request;
    request.url = *target;
    // timeLimit covers only the wait for the head, redirects included, while the overall limit
    // runs on through the body.
    request.headTimeout = timeLimit;
    request.overallTimeout = downloadTimeLimit();
    std::unique_ptr<ProviderHttpResponse> response;
    QString failure;
    try {
        response = co_await client.send(request);
    } catch (const TimeoutError&) {
        failure = texts.timedOut;
    } catch (...) {
        failure = texts.cannotConnect;
    }
    // Without a response one of the handlers has run, so failure holds the text to show.
    if (!response)
        throw UserFacingError(failure);
    // 206 is accepted like 200; a 304, or a redirect that named no target, counts as unavailable.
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
        // Only these two statuses point at the user name and password; every other one is reported
        // as the provider being unavailable.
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

// Rethrowing gives the other overload the exception with its real type, which its casts need. A
// null pointer throws nothing and falls through to the connection text at the end.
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

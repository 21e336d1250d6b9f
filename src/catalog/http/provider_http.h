#pragma once
// HTTP access to a provider's servers (Xtream Codes API, M3U playlists, XMLTV guides).
//
// Threads. A ProviderHttpClient belongs to the thread that created it and is used only there:
//   - on the UI thread, await its coroutines (QCoro::Task) from other coroutines;
//   - in a background job of vindrel::WorkerPool (a pool thread has no running event loop),
//     create the client inside the job, run the coroutine with vindrel::waitForTask(...)
//     (common/await_task.h; it spins a nested event loop of that thread and rethrows failures),
//     and let the client go out of scope before the job returns:
//
//         WorkerPool::shared().run([config] {
//             catalog::ProviderHttpClient http;              // made in the pool thread
//             return waitForTask(readPlaylist(http, config)); // every await happens here
//         });                                                // client closed on return
//
//     Never hand a client, a response or a stream to another thread.
//
// Requests: GET only, redirects followed by this code (at most kMaxProviderRedirects; a
// redirect from https to http is refused, since Xtream requests carry the account password in
// the URL), standard certificate validation, no cookies stored or sent, no proxy. The head time
// limit covers the whole redirect chain. Bodies are streamed: a response hands its body out chunk
// by chunk (nextChunk) and never holds more than a small read buffer; a body that stays silent for
// the inactivity limit fails with a time-out. Interim 1xx answers are skipped; a body whose framing
// is broken (chunk sizes that are not, chunks longer or shorter than they say, a body cut short)
// fails as a broken transfer, never as the body's end. A gzip body is inflated exactly once, here,
// when its bytes start with the gzip signature (requests ask for gzip themselves, so the
// network stack never inflates), and the inflated bytes are what the size cap counts.
//
// Failures of the low level: TimeoutError (head or body inactivity), ProviderConnectionError
// (name resolution, refused connection, TLS, a connection not set up within
// providerConnectTimeout, closed client, broken transfer or framing, a body shorter
// than its Content-Length or ending inside its gzip stream, refused or too many redirects),
// FormatError (body over the size cap, damaged gzip data), UserFacingError with
// catalogTooLargeText (a gzip body inflating past CatalogLimits::inflationRatio).
#include "common/errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vindrel::catalog {

using namespace std::chrono_literals;

// Wait for the response head of a playlist or guide download.
inline constexpr std::chrono::milliseconds kDownloadHeadTimeout = 30s;
// Silence on a body after which the transfer fails with a time-out.
inline constexpr std::chrono::milliseconds kBodyInactivityTimeout = 120s;
// Once the head has arrived, a body must bring at least this much in every stretch of
// kBodyRateWindow spent waiting for it; a server that drips a byte now and then would
// otherwise hold a sync forever, each byte resetting the silence limit.
inline constexpr qint64 kBodyRateFloorBytes = 16 * 1024;
inline constexpr std::chrono::milliseconds kBodyRateWindow = 60s;
// A playlist or guide download from its request to the body's last byte: a server that
// keeps a body coming just above the rate floor would otherwise hold a sync for days. A
// guide of a gigabyte over a slow line still arrives well within it.
inline constexpr std::chrono::milliseconds kDownloadTimeLimit = 30min;
inline constexpr int kMaxProviderRedirects = 5;
// Setting up a connection (name, TCP, TLS) until the request is on its way: a server that
// never completes it (an https address on a plain port) is one we cannot connect to, not a
// slow one.
inline constexpr std::chrono::milliseconds kProviderConnectTimeout = 15s;
// Largest body read whole into memory (API answers).
inline constexpr qint64 kMaxProviderBodyBytes = 512LL * 1024 * 1024;

// The connection could not be made or broke (not a time-out, not an HTTP status).
class ProviderConnectionError : public std::runtime_error {
  public:
    explicit ProviderConnectionError(const QString& what)
        : std::runtime_error(what.toStdString()) {}
};

using HttpHeaderList = QList<QPair<QByteArray, QByteArray>>;

// How slow a body may be before it fails with a time-out.
struct BodyPace {
    std::chrono::milliseconds inactivity = kBodyInactivityTimeout;
    qint64 floorBytes = kBodyRateFloorBytes; // 0: no floor
    std::chrono::milliseconds floorWindow = kBodyRateWindow;
};

// The pace every client starts with. Tests shorten it for the clients that workers make.
BodyPace defaultBodyPace();
void setDefaultBodyPace(const BodyPace& pace);

// The connection set-up limit of every request from now on. Tests shorten it.
std::chrono::milliseconds providerConnectTimeout();
void setProviderConnectTimeout(std::chrono::milliseconds limit);

// The whole-download limit of playlist and guide downloads from now on (kDownloadTimeLimit
// unless changed). Tests shorten it.
std::chrono::milliseconds downloadTimeLimit();
void setDownloadTimeLimit(std::chrono::milliseconds limit);

struct ProviderRequest {
    QUrl url;
    HttpHeaderList headers;
    std::chrono::milliseconds headTimeout = kDownloadHeadTimeout;
    // A limit on head and body together (0: none); running out is a TimeoutError.
    std::chrono::milliseconds overallTimeout{0};
};

namespace detail {
class ReplyPump;
struct HttpCore;
} // namespace detail

// A response whose head has arrived; the body is read chunk by chunk.
class ProviderHttpResponse {
  public:
    ~ProviderHttpResponse();
    ProviderHttpResponse(const ProviderHttpResponse&) = delete;
    ProviderHttpResponse& operator=(const ProviderHttpResponse&) = delete;

    int status() const { return status_; }
    // Names in lower case; repeated headers joined with ", ".
    const QMap<QString, QString>& headers() const { return headers_; }
    QString header(const QString& lowerName) const { return headers_.value(lowerName); }
    // The URL that answered (after redirects).
    const QUrl& url() const { return url_; }

    // The next piece of the (inflated) body; none once the body has ended.
    QCoro::Task<std::optional<QByteArray>> nextChunk();
    // The whole rest of the body; FormatError when it grows beyond maxBytes.
    QCoro::Task<QByteArray> readAll(qint64 maxBytes = kMaxProviderBodyBytes);
    // Drops the transfer; later reads end with ProviderConnectionError.
    void abort();

  private:
    friend class ProviderHttpClient;
    struct Inflater;
    ProviderHttpResponse(std::unique_ptr<detail::ReplyPump> pump, int status,
                         QMap<QString, QString> headers, QUrl url, BodyPace pace,
                         std::optional<QDeadlineTimer> overallDeadline);
    QCoro::Task<std::optional<QByteArray>> nextRawChunk();
    void checkPace();

    std::unique_ptr<detail::ReplyPump> pump_;
    int status_ = 0;
    QMap<QString, QString> headers_;
    QUrl url_;
    BodyPace pace_;
    // Time spent waiting for bytes: since the last ones, and in the current floor window
    // (time the reader spends elsewhere is not the server's fault).
    qint64 silentMs_ = 0;
    qint64 starvedMs_ = 0;
    qint64 windowBytes_ = 0;
    std::optional<QDeadlineTimer> overallDeadline_;
    bool sniffPending_ = true; // the first bytes still decide about gzip
    QByteArray sniffBuffer_;
    std::unique_ptr<Inflater> inflater_;
    bool ended_ = false;
    // A connection dropped before the announced length is a failure, not the end.
    std::optional<qint64> announcedLength_;
    qint64 rawReceived_ = 0;
};

// The body of an answer read whole.
struct ProviderBody {
    int status = 0;
    QMap<QString, QString> headers;
    QByteArray body;
};

class ProviderHttpClient {
  public:
    ProviderHttpClient();
    ~ProviderHttpClient(); // closes
    ProviderHttpClient(const ProviderHttpClient&) = delete;
    ProviderHttpClient& operator=(const ProviderHttpClient&) = delete;

    // Aborts every request in flight; later requests fail with ProviderConnectionError.
    // Repeatable.
    void close();
    bool isClosed() const;

    // Tests trust the fixture server's certificate this way; the default is the system's.
    void setSslConfiguration(const QSslConfiguration& config);
    // Tests shorten the body inactivity limit (default kBodyInactivityTimeout).
    void setBodyInactivityTimeout(std::chrono::milliseconds limit);
    // The least a body must bring in each window spent waiting (0 bytes: no floor).
    void setBodyRateFloor(qint64 bytes, std::chrono::milliseconds window);

    // Sends a GET and returns once the final response head has arrived (any status).
    QCoro::Task<std::unique_ptr<ProviderHttpResponse>> send(ProviderRequest request);

    // GET with the whole body read (at most maxBytes, else FormatError). Used for API answers.
    QCoro::Task<ProviderBody> fetch(ProviderRequest request,
                                    qint64 maxBytes = kMaxProviderBodyBytes);

  private:
    std::shared_ptr<detail::HttpCore> core_;
};

std::unique_ptr<ProviderHttpClient> createProviderHttpClient();

// ---- Playlist and guide downloads ----

// User texts of one kind of download, translated when built.
struct DownloadErrorTexts {
    QString invalidAddress;
    QString timedOut;
    QString unavailable;
    QString cannotConnect;
};

DownloadErrorTexts m3uErrorTexts();
DownloadErrorTexts guideErrorTexts();

// A successful (2xx) download whose body failures are user texts.
class DownloadStream {
  public:
    DownloadStream() = default;
    DownloadStream(std::unique_ptr<ProviderHttpResponse> response, DownloadErrorTexts texts);

    int status() const { return response_ ? response_->status() : 0; }
    const QMap<QString, QString>& headers() const;
    // The next piece of the body, none at its end. Fails with UserFacingError: the timedOut
    // text after kBodyInactivityTimeout of silence, the cannotConnect text otherwise.
    QCoro::Task<std::optional<QByteArray>> nextChunk();

  private:
    std::unique_ptr<ProviderHttpResponse> response_;
    DownloadErrorTexts texts_;
};

// Whether downloadStream takes the text as an address: an http or https URL
// with a host, blanks around it allowed.
bool isDownloadAddress(const QString& text);

// GET of a playlist or guide URL. Fails only with UserFacingError carrying one of the texts:
// invalidAddress (not an http(s) URL; nothing sent), timedOut (no head within timeLimit),
// cannotConnect (any other sending failure), unavailable (status outside 200-299). The
// download, body included, ends with the timedOut text once downloadTimeLimit() has passed.
QCoro::Task<DownloadStream>
downloadStream(ProviderHttpClient& client, QString url, DownloadErrorTexts texts,
               std::chrono::milliseconds timeLimit = kDownloadHeadTimeout);

// ---- Friendly texts for provider failures ----

// The user text (translated) for any failure of a provider request.
QString friendlyProviderError(const std::exception& error);
QString friendlyProviderError(std::exception_ptr error);

// Runs a provider operation: the system's own ready-to-show failures pass unchanged, every
// other failure becomes a UserFacingError with the friendlyProviderError text.
template <class T> QCoro::Task<T> guardProviderRequest(QCoro::Task<T> operation) {
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(operation);
            co_return;
        } else {
            co_return co_await std::move(operation);
        }
    } catch (const ReadyToShowError&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    throw UserFacingError(friendlyProviderError(failure));
}

// The same for an operation given as a callable that returns a task (its synchronous
// failures are guarded too).
template <class F>
auto guardProviderRequest(F operation) -> decltype(guardProviderRequest(operation())) {
    using Task = decltype(operation());
    std::optional<Task> task;
    try {
        task.emplace(operation());
    } catch (const ReadyToShowError&) {
        throw;
    } catch (...) {
        throw UserFacingError(friendlyProviderError(std::current_exception()));
    }
    return guardProviderRequest(std::move(*task));
}

} // namespace vindrel::catalog

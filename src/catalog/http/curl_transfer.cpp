#include "catalog/http/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>

namespace vindrel::catalog::detail {

namespace {

CURL* easyOf(void* handle) {
    return static_cast<CURL*>(handle);
}

CURLM* multiOf(void* handle) {
    return static_cast<CURLM*>(handle);
}

// On a thread of its own that ends at once: the TLS library keeps per-thread state for the
// thread that sets it up, freed when that thread ends; a worker pool thread still alive at
// exit would leave it behind.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { std::thread([] { curl_global_init(CURL_GLOBAL_DEFAULT); }).join(); });
}

// The status code of a status line ("HTTP/1.1 200 OK", "HTTP/2 103"), 0 if none.
int statusOfLine(const QByteArray& line) {
    const qsizetype space = line.indexOf(' ');
    if (space < 0)
        return 0;
    bool ok = false;
    const int status = line.mid(space + 1, 3).toInt(&ok);
    return ok ? status : 0;
}

} // namespace

CurlTransfer::CurlTransfer(TransferOptions options, std::function<void()> notify)
    : notify_(std::move(notify)), bufferBytes_(std::max<qsizetype>(options.bufferBytes, 1)) {
    initialiseOnce();
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (!easy_ || !multi_) {
        finished_ = true;
        failure_ = Failure::broken;
        code_ = CURLE_OUT_OF_MEMORY;
        return;
    }
    configure(options);
    curl_multi_add_handle(multiOf(multi_), easyOf(easy_));
    thread_ = std::thread([this] { run(); });
}

CurlTransfer::~CurlTransfer() {
    cancel();
    if (thread_.joinable())
        thread_.join();
    // Only set when the thread never started.
    if (multi_) {
        if (easy_)
            curl_multi_remove_handle(multiOf(multi_), easyOf(easy_));
        curl_multi_cleanup(multiOf(multi_));
    }
    if (easy_)
        curl_easy_cleanup(easyOf(easy_));
    curl_slist_free_all(static_cast<curl_slist*>(headerList_));
}

void CurlTransfer::configure(const TransferOptions& options) {
    CURL* easy = easyOf(easy_);
    const QByteArray url = options.url.toEncoded();
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Redirects are judged and followed by the client, one transfer per hop.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    // No proxy from the environment: requests go where the address says, as before.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    // A transfer dropped while a name is being looked up does not wait for the lookup.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caCertificates.isEmpty()) {
        curl_blob blob{};
        blob.data = const_cast<char*>(options.caCertificates.constData());
        blob.len = size_t(options.caCertificates.size());
        blob.flags = CURL_BLOB_COPY;
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    // Bodies reach us as sent; gzip is inflated once by the client (no Accept-Encoding
    // handling here, which would inflate bombs before anything counts them).
    curl_easy_setopt(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(easy, CURLOPT_HTTP_TRANSFER_DECODING, 1L);
    // Fewer, larger hand-overs to the reader for big bodies.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 64L * 1024);
    curl_slist* list = nullptr;
    bool agent = false;
    for (const auto& [name, value] : options.headers) {
        agent = agent || name.compare("User-Agent", Qt::CaseInsensitive) == 0;
        const QByteArray line = name + ": " + value;
        list = curl_slist_append(list, line.constData());
    }
    // The agent the network stack sent before; some providers refuse requests without one.
    if (!agent)
        curl_easy_setopt(easy, CURLOPT_USERAGENT, "Mozilla/5.0");
    headerList_ = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CurlTransfer::onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
}

void CurlTransfer::post() {
    if (!noticePosted_.exchange(true) && notify_)
        notify_();
}

size_t CurlTransfer::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    bool done = false;
    {
        std::lock_guard lock(t->mutex_);
        if (t->cancelled_)
            return 0;
        // Trailers of a chunked body come this way too, after the head.
        if (t->headDone_)
            return bytes;
        if (line.startsWith("HTTP/")) {
            // Each answer starts anew: an interim 1xx answer is followed by another head.
            t->pendingStatus_ = statusOfLine(line);
            t->headers_.clear();
        } else if (line.isEmpty()) {
            if (t->pendingStatus_ >= 200 || t->pendingStatus_ == 0) {
                t->status_ = t->pendingStatus_;
                t->headDone_ = true;
                done = true;
            }
        } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
            t->headers_.append({line.first(colon).trimmed(), line.sliced(colon + 1).trimmed()});
        }
    }
    if (done)
        t->post();
    return bytes;
}

size_t CurlTransfer::onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<CurlTransfer*>(self);
    const size_t bytes = size * count;
    {
        std::unique_lock lock(t->mutex_);
        // Back-pressure: wait until the reader has taken what is held.
        t->room_.wait(lock, [t] { return t->cancelled_ || t->buffer_.size() < t->bufferBytes_; });
        if (t->cancelled_)
            return 0;
        t->buffer_.append(data, qsizetype(bytes));
    }
    t->post();
    return bytes;
}

void CurlTransfer::run() {
    CURLM* multi = multiOf(multi_);
    CURLcode result = CURLE_OK;
    bool done = false;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_RECV_ERROR;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        if (done || running == 0)
            break;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_)
                break;
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    {
        // The connection closes here, as soon as the transfer is over, whoever holds the
        // transfer still.
        std::lock_guard lock(mutex_);
        curl_multi_remove_handle(multi, easyOf(easy_));
        curl_multi_cleanup(multi);
        curl_easy_cleanup(easyOf(easy_));
        multi_ = nullptr;
        easy_ = nullptr;
        finished_ = true;
        code_ = int(result);
        if (cancelled_)
            failure_ = Failure::cancelled;
        else if (done && result == CURLE_OPERATION_TIMEDOUT)
            // No other time limit is given to libcurl.
            failure_ = Failure::connectTimeout;
        else if (!done || result != CURLE_OK)
            failure_ = Failure::broken;
        if (failure_ == Failure::none && !headDone_) {
            // Ended without a final head (a 1xx and nothing after it, say).
            failure_ = Failure::broken;
            code_ = int(CURLE_WEIRD_SERVER_REPLY);
        }
    }
    post();
}

void CurlTransfer::cancel() {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    buffer_.clear();
    if (multi_)
        curl_multi_wakeup(multiOf(multi_));
    room_.notify_all();
}

bool CurlTransfer::hasHead() const {
    std::lock_guard lock(mutex_);
    return headDone_ && !cancelled_;
}

int CurlTransfer::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

QList<QPair<QByteArray, QByteArray>> CurlTransfer::headers() const {
    std::lock_guard lock(mutex_);
    return headers_;
}

qsizetype CurlTransfer::bytesAvailable() const {
    std::lock_guard lock(mutex_);
    return buffer_.size();
}

QByteArray CurlTransfer::read(qsizetype maxBytes) {
    std::lock_guard lock(mutex_);
    QByteArray out;
    if (maxBytes >= buffer_.size()) {
        out = std::exchange(buffer_, QByteArray());
    } else {
        out = buffer_.first(maxBytes);
        buffer_.remove(0, maxBytes);
    }
    room_.notify_all();
    return out;
}

bool CurlTransfer::finished() const {
    std::lock_guard lock(mutex_);
    return finished_ || cancelled_;
}

CurlTransfer::Failure CurlTransfer::failure() const {
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return Failure::cancelled;
    return failure_;
}

QString CurlTransfer::failureText() const {
    std::lock_guard lock(mutex_);
    if (cancelled_)
        return QStringLiteral("the transfer was dropped");
    return QString::fromLatin1(curl_easy_strerror(CURLcode(code_)));
}

} // namespace vindrel::catalog::detail

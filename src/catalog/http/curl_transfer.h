#pragma once
// One GET on a thread of its own, through libcurl: the transport under ProviderHttpClient.
//
// libcurl checks the framing of every body (chunk sizes, the line ends around each chunk, a
// body shorter than its Content-Length) and fails a broken one at once, and it reads past
// interim 1xx answers to the final head; the reply parser of the network stack we used
// before took a broken chunk size for the last chunk and ended the body as if it were whole.
//
// The owner (the thread that made the transfer) reads the state below at any time; the
// transfer thread calls `notify` whenever the state moved on (the head arrived, bytes came,
// the transfer ended), at most once until the owner calls takeNotice(). Bodies pass through a
// small buffer: once it is full the transfer waits for the owner to read, so a body is never
// held whole. Nothing of the URL is printed: libcurl's own output is off.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vindrel::catalog::detail {

struct TransferOptions {
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds connectTimeout{15000};
    // Certificates to trust, PEM; empty: the system's.
    QByteArray caCertificates;
    // Bytes held for the reader before the transfer waits.
    qsizetype bufferBytes = 1024 * 1024;
};

class CurlTransfer {
  public:
    enum class Failure {
        none,
        connectTimeout, // the connection (name, TCP, TLS) was not set up in time
        cancelled,      // cancel() was called
        broken,         // anything else: refused, TLS, framing, cut short...
    };

    CurlTransfer(TransferOptions options, std::function<void()> notify);
    // Cancels and waits for the transfer thread, which ends promptly.
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // Ends the transfer and drops what the buffer holds. Repeatable.
    void cancel();
    // Called by the owner before it reads the state after a notice.
    void takeNotice() { noticePosted_.store(false); }

    // The final head (interim 1xx answers are skipped).
    bool hasHead() const;
    int status() const;
    QList<QPair<QByteArray, QByteArray>> headers() const;

    qsizetype bytesAvailable() const;
    QByteArray read(qsizetype maxBytes);
    // Over: ended, failed or cancelled (bytes may still wait in the buffer unless cancelled).
    bool finished() const;
    Failure failure() const;
    // A short description of the failure, without any part of the URL.
    QString failureText() const;

  private:
    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    void run();
    void post();
    void configure(const TransferOptions& options);

    std::function<void()> notify_;
    std::atomic<bool> noticePosted_{false};
    qsizetype bufferBytes_;
    void* easy_ = nullptr;  // CURL*, used by the transfer thread only once it runs
    void* multi_ = nullptr; // CURLM*, woken by cancel() under the mutex
    void* headerList_ = nullptr;

    mutable std::mutex mutex_;
    std::condition_variable room_;
    bool cancelled_ = false;
    bool headDone_ = false;
    int status_ = 0;
    int pendingStatus_ = 0; // of the head being read
    QList<QPair<QByteArray, QByteArray>> headers_;
    QByteArray buffer_;
    bool finished_ = false;
    Failure failure_ = Failure::none;
    int code_ = 0; // CURLcode
    std::thread thread_;
};

} // namespace vindrel::catalog::detail

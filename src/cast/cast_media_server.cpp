/*
 * Serves one file over HTTP, finished or still growing, to requests whose first path segment is
 * the token. GET, HEAD and OPTIONS go through Core::serve, which checks the token and the method
 * and then chooses a growing chunked body, a fixed-length body, a 206 slice or an error. The
 * atomic flags finished and stopped link the owner to the server's threads: markFinished lets
 * growing bodies end, and stop breaks the waits and the send loops. The handlers share ownership
 * of the core, so it outlasts the server object's own hold on it.
 */
#include "cast/cast_media_server.h"

#include "cast/byte_range.h"

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <httplib.h>
#include <mutex>
#include <utility>

namespace vindrel::cast {

namespace {

// Also bounds how much is read and written between two looks at stopped.
constexpr size_t kChunkBytes = 64 * 1024;

constexpr char kMediaType[] = "video/mp4";

void setCastHeaders(httplib::Response& res) {
    res.set_header("content-type", kMediaType);
    res.set_header("access-control-allow-origin", "*");
    res.set_header("cache-control", "no-store");
    res.set_header("accept-ranges", "bytes");
    res.set_header("transferMode.dlna.org", "Streaming");
}

// A content provider sets the content type itself, beside ours: one header.
void withoutTypeHeader(httplib::Response& res) {
    res.headers.erase("Content-Type");
}

} // namespace

struct CastMediaServer::Core {
    std::string token;
    std::filesystem::path mediaPath;
    MediaServerTimings timings;
    std::atomic<bool> finished{false};
    std::atomic<bool> stopped{false};
    // Waits for the file end early when the server stops.
    std::mutex waitMutex;
    std::condition_variable waitEnded;

    // Asked anew on each call because the file may have grown; a file that cannot be measured,
    // such as one not created yet, counts as 0 bytes.
    int64_t fileLength() const {
        std::error_code error;
        const auto size = std::filesystem::file_size(mediaPath, error);
        return error ? 0 : int64_t(size);
    }

    // Waits interval, or less when the server stops; false once stopped.
    bool pause(std::chrono::milliseconds interval) {
        std::unique_lock lock(waitMutex);
        // The predicate ends the wait at once when stopped is already set, and sends a spurious
        // wakeup back to waiting.
        waitEnded.wait_for(lock, interval, [this] { return stopped.load(); });
        return !stopped;
    }

    // Sends bytes [from, from + count) of the file; false when it cannot.
    bool sendBytes(httplib::DataSink& sink, int64_t from, int64_t count) const {
        // Each call opens its own stream, so answers running in parallel share no read position.
        std::ifstream in(mediaPath, std::ios::binary);
        if (!in || !in.seekg(from))
            return false;
        std::vector<char> buffer(kChunkBytes);
        while (count > 0) {
            if (stopped)
                return false;
            // A count of 150000 goes out as 65536, 65536 and 18928 bytes.
            const auto n = std::streamsize(std::min<int64_t>(count, int64_t(buffer.size())));
            // A short read fails too: the caller promised count bytes, and fewer must not pass as
            // success.
            if (!in.read(buffer.data(), n))
                return false;
            if (!sink.write(buffer.data(), size_t(n)))
                return false;
            count -= n;
        }
        return true;
    }

    // Returns once the file is longer than start, is finished, the server stops or lengthWait runs
    // out. The result can still be at or below start, so the caller has to compare again.
    int64_t waitForLength(int64_t start) {
        const auto deadline = std::chrono::steady_clock::now() + timings.lengthWait;
        int64_t length = fileLength();
        while (!stopped && !finished && length <= start &&
               std::chrono::steady_clock::now() < deadline) {
            pause(timings.lengthPoll);
            length = fileLength();
        }
        return length;
    }

    void serveGrowing(httplib::Response& res) {
        // The library keeps a copy of the provider and calls it after this method has returned, so
        // the count of bytes sent lives on the heap.
        auto sent = std::make_shared<int64_t>(0);
        withoutTypeHeader(res);
        res.set_chunked_content_provider(kMediaType, [this, sent](size_t, httplib::DataSink& sink) {
            while (!stopped) {
                // Must be read before the length. Say 100 bytes are sent and the length reads 100,
                // then the writer adds 20 and marks the file finished: wasFinished is still false,
                // so another round sends those 20. Read in the other order, the body would end
                // without them.
                const bool wasFinished = finished;
                const int64_t length = fileLength();
                if (length > *sent) {
                    if (!sendBytes(sink, *sent, length - *sent))
                        return false;
                    *sent = length;
                    // Hands control back to the library, which calls the provider again until
                    // done() or a failure.
                    return true;
                }
                if (wasFinished) {
                    // Writes the closing chunk, by which the receiver tells a complete body from
                    // one that was cut.
                    sink.done();
                    return true;
                }
                // A receiver that left while the conversion stalls
                // frees its thread here, not only at the next
                // write.
                if (!sink.is_writable())
                    return false;
                pause(timings.growingPoll);
            }
            // A stop ends the body without the closing chunk, so it does not look complete.
            return false;
        });
    }

    void serveBytes(httplib::Response& res, int64_t start, int64_t count) {
        // An empty finished file ends here, with an explicit zero length and no provider.
        if (count <= 0) {
            res.set_header("Content-Length", "0");
            return;
        }
        withoutTypeHeader(res);
        res.set_content_provider(
            size_t(count), kMediaType,
            [this, start](size_t offset, size_t length, httplib::DataSink& sink) {
                // offset counts within the body, start within the file: with start 1000 and offset
                // 65536, reading begins at byte 66536.
                return sendBytes(sink, start + int64_t(offset), int64_t(length));
            });
    }

    // False when the request is not for this session's file (and answered).
    bool forThisFile(const httplib::Request& request, httplib::Response& res) const {
        const std::string& path = request.path;
        const auto end = path.find('/', 1);
        // "/abc/film" and "/abc" both give "abc"; "/" gives an empty segment.
        const std::string first =
            path.size() > 1 ? path.substr(1, end == std::string::npos ? std::string::npos : end - 1)
                            : std::string();
        // An empty token has to be refused by itself, or it would match the empty segment of "/".
        if (stopped || token.empty() || first != token) {
            res.status = 404;
            return false;
        }
        setCastHeaders(res);
        return true;
    }

    void serve(const httplib::Request& request, httplib::Response& res) {
        // The server answers ranges itself, never the library on its own terms.
        const_cast<httplib::Request&>(request).ranges.clear();
        if (!forThisFile(request, res))
            return;
        if (request.method == "OPTIONS") {
            res.status = 204;
            return;
        }
        if (request.method != "GET" && request.method != "HEAD") {
            res.status = 405;
            return;
        }
        int64_t length = fileLength();
        const bool done = finished;
        std::optional<std::string> rangeHeader;
        if (request.has_header("range"))
            rangeHeader = request.get_header_value("range");
        const std::optional<ByteRange> range = parseByteRange(rangeHeader, done, length);
        if (request.method == "HEAD") {
            res.status = 200;
            if (done)
                res.set_header("Content-Length", std::to_string(length));
            else {
                // The final length is not known yet, so the head announces a chunked body instead
                // of a Content-Length; the provider ends at once.
                withoutTypeHeader(res);
                res.set_chunked_content_provider(kMediaType, [](size_t, httplib::DataSink& sink) {
                    sink.done();
                    return true;
                });
            }
            return;
        }
        // While the file grows, a range from byte 0 is answered like no range at all: 200 and the
        // whole growing body. Ranges that start later go on to the code below.
        if (!done && (!range || range->start == 0)) {
            res.status = 200;
            serveGrowing(res);
            return;
        }
        // Only a file seen as finished gets here without a range, so the body can have a fixed
        // length.
        if (!range) {
            res.status = 200;
            serveBytes(res, 0, length);
            return;
        }
        const int64_t s = range->start;
        // The receiver may ask for bytes not written yet; this holds the request's thread for up
        // to about lengthWait before giving up.
        if (s >= length && !finished)
            length = waitForLength(s);
        const bool complete = finished;
        if (s >= length) {
            res.status = 416;
            res.set_header("content-range",
                           "bytes */" + (complete ? std::to_string(length) : std::string("*")));
            return;
        }
        // e is inclusive and never passes the last byte present. With a length of 1000, a range
        // from 900 with no end, or with end 5000, gives 900-999, which is 100 bytes.
        const int64_t e = std::min(range->end.value_or(length - 1), length - 1);
        res.status = 206;
        res.set_header("content-range", "bytes " + std::to_string(s) + "-" + std::to_string(e) +
                                            "/" +
                                            (complete ? std::to_string(length) : std::string("*")));
        serveBytes(res, s, e - s + 1);
    }
};

CastMediaServer::CastMediaServer(std::string token, std::filesystem::path mediaFile,
                                 MediaServerTimings timings, MediaServerLimits limits)
    : core_(std::make_shared<Core>()), server_(lan::HttpServerOwner::guarded(limits)) {
    // These fields have no lock: they are set before listen can start a thread and stay unchanged
    // afterwards.
    core_->token = std::move(token);
    core_->mediaPath = std::move(mediaFile);
    core_->timings = timings;
    httplib::Server& http = server_.http();
    // No request of a receiver has a body: none is taken in.
    http.set_payload_max_length(0);
    // The routes own the core: it lives until the server's threads are gone.
    std::shared_ptr<Core> core = core_;
    const auto handler = [core](const httplib::Request& req, httplib::Response& res) {
        core->serve(req, res);
    };
    http.Get(".*", handler);
    http.Options(".*", handler);
    // Other methods are answered from the head alone; their body stays unread.
    const auto refuse = [core](const httplib::Request& req, httplib::Response& res,
                               const httplib::ContentReader&) {
        if (core->forThisFile(req, res))
            res.status = 405;
    };
    http.Post(".*", refuse);
    http.Put(".*", refuse);
    http.Patch(".*", refuse);
    http.Delete(".*", refuse);
    // The library refuses some range headers with 416 before any handler
    // runs; such a request is answered as if it had no range.
    http.set_error_handler(httplib::Server::HandlerWithResponse(
        [core](const httplib::Request& req, httplib::Response& res) {
            // setCastHeaders sets accept-ranges, so a 416 that carries it came from serve and
            // stays as it is; one without it came from the library.
            if (res.status != 416 || res.has_header("accept-ranges"))
                return httplib::Server::HandlerResponse::Unhandled;
            // Back to the library's value for "not set"; serve then chooses the status.
            res.status = -1;
            httplib::Request plain = req;
            // serve reads the range from the header, so it has to go from the copy, not just the
            // parsed ranges.
            plain.headers.erase("Range");
            plain.ranges.clear();
            core->serve(plain, res);
            // serve cleared only the copy's ranges; the library still consults the original
            // request when it writes the answer.
            const_cast<httplib::Request&>(req).ranges.clear();
            return httplib::Server::HandlerResponse::Handled;
        }));
}

CastMediaServer::~CastMediaServer() {
    // The second call runs the function that stop returned, so destruction waits for the server's
    // threads unless stop was called earlier.
    if (core_)
        stop()();
}

int CastMediaServer::listen(const std::string& host) {
    return server_.listen(host);
}

void CastMediaServer::markFinished() {
    if (core_)
        core_->finished = true;
}

std::function<void()> CastMediaServer::stop() {
    // Emptying core_ turns a second stop and a later markFinished into no-ops and makes counts
    // report zeros; running handlers keep the core through their own pointers.
    auto core = std::exchange(core_, nullptr);
    if (!core)
        return [] {};
    {
        // Set under the mutex so that the change cannot fall between pause's check of the flag and
        // its sleep; the notification would then be missed and the full interval waited out.
        std::lock_guard lock(core->waitMutex);
        core->stopped = true;
    }
    core->waitEnded.notify_all();
    return server_.stop(true);
}

lan::ConnectionCounts CastMediaServer::counts() const {
    return core_ ? server_.counts() : lan::ConnectionCounts{};
}

} // namespace vindrel::cast

// The local media server over real HTTP on 127.0.0.1: the token path, the
// methods, byte ranges of a complete file and the body of a file that grows.
#include "cast/cast_media_server.h"
#include "support/lan_flood.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtConcurrent>
#include <QtTest>
#include <httplib.h>

using namespace vindrel;
using namespace vindrel::cast;
using namespace std::chrono_literals;

namespace {

// Byte i is (i * 7 + seed) % 251, so pattern(3) is 0, 7, 14. 7 and 251 share no factor, so the
// sequence repeats only after 251 bytes, and a slice served from an offset that is off by less
// than that compares unequal. The seed is added to the value and is not an offset: pattern(300,
// 500) starts with 500 % 251 = 249, while byte 500 of the unseeded pattern is 3500 % 251 = 237.
QByteArray pattern(int size, int seed = 0) {
    QByteArray bytes(size, Qt::Uninitialized);
    // The loop writes each index from 0 to size - 1, which is what makes the uninitialized
    // allocation above usable.
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) % 251);
    return bytes;
}

// One media file in its own temporary directory with a server listening on it. The order of the
// members matters: file is built from dir, and destruction runs in reverse, so the server is gone
// before the directory is removed. The file counts as still growing until a test calls
// markFinished() on the server.
struct Served {
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("media.mp4"));
    std::unique_ptr<CastMediaServer> server;
    // Stays -1 until the constructor stores what listen() returned; a usable port is greater than
    // 0.
    int port = -1;

    // lengthWait bounds how long a request waits for a byte the file does not have yet. The
    // default of 300 ms keeps tests that let it run out short; a test that needs a request to stay
    // waiting passes a longer one.
    explicit Served(const QByteArray& bytes, std::chrono::milliseconds lengthWait = 300ms,
                    MediaServerLimits limits = {}) {
        // The content is written before the server is created, so the first request already finds
        // these bytes on disk.
        append(bytes);
        MediaServerTimings timings;
        timings.lengthWait = lengthWait;
        timings.lengthPoll = 10ms;
        timings.growingPoll = 10ms;
        // The token given here is the first path segment of the requests that the tests expect to
        // succeed.
        server = std::make_unique<CastMediaServer>(QStringLiteral("tok3n"), file, timings, limits);
        port = server->listen("127.0.0.1");
    }
    // Extends the file the way a running conversion would. The QFile is closed when the function
    // returns, which flushes its buffer, so the new bytes are on disk before the caller goes on to
    // markFinished(). The test macros return from this function alone: a failure is recorded, but
    // the calling test continues.
    void append(const QByteArray& bytes) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::Append));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    // Builds a new client per call, so requests made through separate calls share no connection.
    // The 10 s read timeout turns a silent server into a failed result instead of a hanging test.
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(10, 0);
        return c;
    }
    // An empty range sends no Range header at all. The result converts to false when no complete
    // response came, and it must hold a response before it is dereferenced.
    httplib::Result get(const std::string& path, const std::string& range = {}) const {
        httplib::Headers headers;
        if (!range.empty())
            headers.emplace("Range", range);
        return client().Get(path.c_str(), headers);
    }
};

// Needs a result that holds a response. The worker lambdas test theirs first and report a status
// of -1 with an empty body otherwise.
QByteArray body(const httplib::Result& r) {
    return QByteArray::fromStdString(r->body);
}

// Reads the high-water mark of this process's resident memory from Linux's /proc. The six
// characters of "VmHWM:" are cut off and the first word of the rest is the number, so "VmHWM:
// 5120 kB" gives 5120. Returns -1 if the file cannot be opened or has no such line.
qint64 peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// A raw connection that sent its request and reads nothing unless asked.
std::unique_ptr<QTcpSocket> rawRequest(int port, const QByteArray& request) {
    auto socket = std::make_unique<QTcpSocket>();
    // Qt takes at most 1 KiB at a time from the system for this socket. What the test does not
    // read then backs up through the system's buffers to the server, which makes this peer a slow
    // reader.
    socket->setReadBufferSize(1024);
    socket->connectToHost(QHostAddress::LocalHost, quint16(port));
    // write() only queues the request; it leaves when the event loop runs or one of the socket's
    // waitFor functions is called. If the connection fails, the socket is returned without a
    // request, and the caller notices by the answer that does not come.
    if (socket->waitForConnected(5000))
        socket->write(request);
    return socket;
}

} // namespace

// The tests build a fresh Served each, with server and clients in one process. Where a test has to
// act during a request (append, finish, stop, or watch a deadline), the blocking HTTP client runs
// on a QtConcurrent worker, while the test thread keeps its event loop turning in the QTRY macros.
// Raw sockets stand in where the client library would hide something: repeated headers, unfinished
// heads, peers that do not read. A function ending in _data supplies the rows for the test of the
// same name.
class TestCastMediaServer : public QObject {
    Q_OBJECT

  private slots:
    void servesOnlyTheTokenPath() {
        Served served(pattern(1000));
        QVERIFY(served.port > 0);
        // Finishing the file fixes its total size, on which the Content-Length values of 1000
        // below depend.
        served.server->markFinished();
        auto wrong = served.get("/other/vindrel.mp4");
        QVERIFY(wrong);
        QCOMPARE(wrong->status, 404);
        QVERIFY(!wrong->has_header("accept-ranges"));
        // A path that merely begins with the token is refused: the whole first segment has to
        // match.
        QCOMPARE(served.get("/tok3nX/vindrel.mp4")->status, 404);
        QCOMPARE(served.get("/")->status, 404);
        // Whatever follows the token names the same file: no request path
        // reaches the file system.
        auto any = served.get("/tok3n/../../etc/passwd");
        QCOMPARE(any->status, 200);
        QCOMPARE(body(any), pattern(1000));
        auto ok = served.get("/tok3n/vindrel.mp4");
        QCOMPARE(ok->status, 200);
        QCOMPARE(ok->get_header_value("content-type"), std::string("video/mp4"));
        QCOMPARE(ok->get_header_value("access-control-allow-origin"), std::string("*"));
        QCOMPARE(ok->get_header_value("cache-control"), std::string("no-store"));
        QCOMPARE(ok->get_header_value("accept-ranges"), std::string("bytes"));
        QCOMPARE(ok->get_header_value("transferMode.dlna.org"), std::string("Streaming"));
        QCOMPARE(ok->get_header_value("Content-Length"), std::string("1000"));

        auto client = served.client();
        QCOMPARE(client.Options("/tok3n/vindrel.mp4")->status, 204);
        QCOMPARE(client.Post("/tok3n/vindrel.mp4", "x", "text/plain")->status, 405);
        QCOMPARE(client.Delete("/tok3n/vindrel.mp4")->status, 405);
        // HEAD has to report the length that a GET of the finished file would have.
        auto head = client.Head("/tok3n/vindrel.mp4");
        QCOMPARE(head->status, 200);
        QCOMPARE(head->get_header_value("Content-Length"), std::string("1000"));

        // stop() returns a callable, which is run here at once. After both calls a new client must
        // get no response at all, not even an error status.
        served.server->stop()();
        QVERIFY(!served.client().Get("/tok3n/vindrel.mp4"));
    }

    // Ours and the library's would both be sent: a strict receiver refuses a
    // repeated header.
    void oneContentTypeOnEveryAnswer_data() {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // Left without the blank line that ends a head, so that rows can add a Range header; each
        // row that uses it supplies the final line break itself.
        const QByteArray get = "GET /tok3n/vindrel.mp4 HTTP/1.1\r\nHost: x\r\n";
        QTest::newRow("whole") << true << get + "\r\n" << 200;
        QTest::newRow("range") << true << get + "Range: bytes=0-99\r\n\r\n" << 206;
        QTest::newRow("growing") << false << get + "\r\n" << 200;
        // Bytes 10 to 99 are among the 1000 already on disk, so this range can be answered
        // although the total is still open.
        QTest::newRow("range while growing") << false << get + "Range: bytes=10-99\r\n\r\n" << 206;
        QTest::newRow("beyond the end") << true << get + "Range: bytes=5000-\r\n\r\n" << 416;
        QTest::newRow("head") << true << QByteArray("HEAD /tok3n/x HTTP/1.1\r\nHost: x\r\n\r\n")
                              << 200;
        QTest::newRow("head while growing")
            << false << QByteArray("HEAD /tok3n/x HTTP/1.1\r\nHost: x\r\n\r\n") << 200;
        QTest::newRow("options") << true
                                 << QByteArray("OPTIONS /tok3n/x HTTP/1.1\r\nHost: x\r\n\r\n")
                                 << 204;
    }
    // Reads the answer from a raw socket, because the check is about header lines as they were
    // sent: the client's get_header_value() would return one value and not show a repeat.
    void oneContentTypeOnEveryAnswer() {
        QFETCH(bool, finished);
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        Served served(pattern(1000));
        if (finished)
            served.server->markFinished();
        auto socket = rawRequest(served.port, request);
        QByteArray answer;
        // The expression is evaluated again on each retry and appends what has arrived since, so
        // the answer builds up across retries until the blank line after the head is in.
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket->readAll()).contains("\r\n\r\n"), 10000);
        // Splitting at '\n' leaves a '\r' at the end of the lines, which the prefix comparisons
        // below do not notice.
        const QList<QByteArray> lines = answer.left(answer.indexOf("\r\n\r\n")).split('\n');
        QVERIFY2(lines.first().startsWith("HTTP/1.1 " + QByteArray::number(status)),
                 lines.first().constData());
        const auto types = std::count_if(lines.begin(), lines.end(), [](const QByteArray& line) {
            // Header names are case-insensitive in HTTP, so the line is lowered before it is
            // compared.
            return line.toLower().startsWith("content-type:");
        });
        QCOMPARE(types, 1);
        // Searches the whole answer and not the cut head, so the line break after the value is
        // there even if this header comes last.
        QVERIFY(answer.toLower().contains("content-type: video/mp4\r\n"));
    }

    // from and count name the slice of pattern(1000) expected as the body. For a 206 the count is
    // last - first + 1: 0-99 gives 100 bytes, and 900-5000 is clipped to 900-999, again 100. A
    // suffix counts back from the end: -500 starts at 1000 - 500 = 500.
    void rangesOfACompleteFile_data() {
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("contentRange");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("count");
        QTest::newRow("first 100") << "bytes=0-99" << 206 << "bytes 0-99/1000" << 0 << 100;
        QTest::newRow("end past the file")
            << "bytes=900-5000" << 206 << "bytes 900-999/1000" << 900 << 100;
        QTest::newRow("open end") << "bytes=990-" << 206 << "bytes 990-999/1000" << 990 << 10;
        QTest::newRow("last 500") << "bytes=-500" << 206 << "bytes 500-999/1000" << 500 << 500;
        // A range that is malformed or in another unit is ignored rather than refused: the answer
        // is the whole file with 200 and no Content-Range.
        QTest::newRow("end before start") << "bytes=100-50" << 200 << "" << 0 << 1000;
        QTest::newRow("other unit") << "items=0-5" << 200 << "" << 0 << 1000;
        // The last byte of the file has offset 999, so 1000 is the first offset that cannot be
        // met. The answer names the real size after the asterisk.
        QTest::newRow("beyond the end") << "bytes=1000-" << 416 << "bytes */1000" << 0 << 0;
    }

    void rangesOfACompleteFile() {
        QFETCH(QString, range);
        QFETCH(int, status);
        QFETCH(QString, contentRange);
        QFETCH(int, from);
        QFETCH(int, count);
        Served served(pattern(1000));
        served.server->markFinished();
        auto r = served.get("/tok3n/vindrel.mp4", range.toStdString());
        QVERIFY(r);
        QCOMPARE(r->status, status);
        // A missing header reads as an empty string, so this one comparison also proves that the
        // 200 rows carry no Content-Range.
        QCOMPARE(QString::fromStdString(r->get_header_value("content-range")), contentRange);
        QCOMPARE(body(r), pattern(1000).mid(from, count));
        // The count of 0 in the 416 row describes the slice of the file, not a promised length, so
        // that row is left out here.
        if (status != 416)
            QCOMPARE(r->get_header_value("Content-Length"), std::to_string(count));
    }

    void offsetBeyondAGrowingFile() {
        // The file is not marked finished, so its final size is unknown. That is why the
        // Content-Range values below have an asterisk in place of the total.
        Served served(pattern(500));
        // 500 bytes that do not grow: the wait for byte 1000 runs out.
        auto r = served.get("/tok3n/vindrel.mp4", "bytes=1000-");
        QCOMPARE(r->status, 416);
        QCOMPARE(r->get_header_value("content-range"), std::string("bytes */*"));
        // A part already on disk is served with an open total.
        auto part = served.get("/tok3n/vindrel.mp4", "bytes=100-199");
        QCOMPARE(part->status, 206);
        QCOMPARE(part->get_header_value("content-range"), std::string("bytes 100-199/*"));
        QCOMPARE(body(part), pattern(500).mid(100, 100));
    }

    // The request asks for byte 600 of a file that holds 500. The append brings it to 800 bytes,
    // so the body must be the last 200, which are bytes 100 to 299 of the appended block. The
    // result is the same whether the request arrives before or after the append.
    void offsetReachedWhileWaiting() {
        Served served(pattern(500));
        auto pending = QtConcurrent::run([&served] {
            auto r = served.get("/tok3n/vindrel.mp4", "bytes=600-");
            return r ? std::make_pair(r->status, body(r)) : std::make_pair(-1, QByteArray());
        });
        served.append(pattern(300, 500));
        // Must follow the append: it declares the file complete, and at 500 bytes there would be
        // no byte 600 to serve.
        served.server->markFinished();
        // result() blocks until the worker has returned, which also keeps served alive for as long
        // as the lambda refers to it.
        const auto [status, bytes] = pending.result();
        QVERIFY(status == 206);
        QCOMPARE(bytes, (pattern(500) + pattern(300, 500)).mid(600));
    }

    // While the file grows, all three requests get the whole body with status 200. A suffix such
    // as -500 counts from an end that does not exist yet, so it cannot be turned into an offset.
    void growingBodyEndsWithTheCompleteFile_data() {
        QTest::addColumn<QString>("range");
        QTest::newRow("no range") << QString();
        QTest::newRow("from 0") << "bytes=0-";
        QTest::newRow("suffix while converting") << "bytes=-500";
    }

    void growingBodyEndsWithTheCompleteFile() {
        QFETCH(QString, range);
        Served served(pattern(4000));
        // Written by the worker as data arrives and polled by the test thread, hence atomic.
        std::atomic<qsizetype> received{0};
        auto pending = QtConcurrent::run([&served, &received, range] {
            httplib::Headers headers;
            if (!range.isEmpty())
                headers.emplace("Range", range.toStdString());
            QByteArray all;
            int status = -1;
            auto client = served.client();
            // The status is taken in the response handler, which runs before the body. The result
            // itself comes only when the transfer is over, and a body that was cut makes it false,
            // reported below as -1.
            auto r = client.Get(
                "/tok3n/vindrel.mp4", headers,
                [&status](const httplib::Response& res) {
                    status = res.status;
                    return true;
                },
                [&](const char* data, size_t n) {
                    all.append(data, qsizetype(n));
                    received = all.size();
                    return true;
                });
            return std::make_pair(r ? status : -1, all);
        });
        // The first bytes arrive before the file is complete.
        QTRY_COMPARE(received.load(), qsizetype(4000));
        served.append(pattern(70000, 4000));
        // 4000 + 70000 bytes: the second block must also reach the client while its request is
        // still open.
        QTRY_COMPARE(received.load(), qsizetype(74000));
        // These 10 bytes are followed by markFinished() at once, without waiting for them to
        // arrive. The server must still send a tail written just before the end, for a total of
        // 74010.
        served.append(pattern(10, 1));
        served.server->markFinished();
        const auto [status, bytes] = pending.result();
        QCOMPARE(status, 200);
        QCOMPARE(bytes, pattern(4000) + pattern(70000, 4000) + pattern(10, 1));
    }

    // The file is never marked finished, so the body has no end of its own and stop() is what ends
    // the transfer.
    void stopCutsAGrowingBody() {
        Served served(pattern(100));
        std::atomic<bool> started{false};
        auto pending = QtConcurrent::run([&served, &started] {
            auto client = served.client();
            auto r = client.Get("/tok3n/x", [&](const char*, size_t) {
                started = true;
                return true;
            });
            return bool(r);
        });
        // Stopping waits until body bytes have arrived; an earlier stop could hit the connection
        // before there was a body to cut.
        QTRY_VERIFY(started.load());
        served.server->stop()();
        // The body never completed: the client sees a cut response.
        QVERIFY(!pending.result());
    }

    void keepsAnsweringUnderAFlood_data() {
        QTest::addColumn<int>("dripping");
        QTest::addColumn<int>("idle");
        QTest::newRow("8 dripping, 200 idle") << 8 << 200;
        QTest::newRow("5000 idle") << 0 << 5000;
    }

    void keepsAnsweringUnderAFlood() {
        QFETCH(int, dripping);
        QFETCH(int, idle);
        Served served(pattern(1000));
        served.server->markFinished();
        // Peers dripping a head byte a second (no token needed) and idle
        // ones, from this one address, held open.
        test::FloodPlan plan;
        plan.dripping = dripping;
        plan.idle = idle;
        CastMediaServer* server = served.server.get();
        // The flood reads the server's accept count through this raw pointer. served is declared
        // before flood and so is destroyed after it, which keeps the pointer valid for the flood's
        // whole life.
        plan.serverAccepted = [server] { return server->counts().accepted; };
        test::LanFlood flood(quint16(served.port), plan);
        QTRY_VERIFY_WITH_TIMEOUT(flood.settled(), 60000);
        // The clock starts after the flood has settled, so the time to open thousands of
        // connections is not part of the result.
        QElapsedTimer elapsed;
        elapsed.start();
        // The blocking client runs on a worker, so that this thread can go on processing events
        // and give up after 10 s.
        auto pending = QtConcurrent::run([&served] {
            auto r = served.get("/tok3n/vindrel.mp4", "bytes=0-99");
            return r ? std::make_pair(r->status, body(r)) : std::make_pair(-1, QByteArray());
        });
        QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 10000);
        const qint64 ms = elapsed.elapsed();
        const lan::ConnectionCounts counts = served.server->counts();
        qInfo("flood of %d dripping and %d idle peers: range request answered in %lld ms; "
              "accepted %lld, dropped %lld, refused %lld, cut %lld",
              dripping, idle, ms, counts.accepted, counts.dropped, counts.refused, counts.cut);
        QCOMPARE(pending.result().first, 206);
        QCOMPARE(pending.result().second, pattern(1000).left(100));
        // Tens of milliseconds on a quiet machine; the margin is for a loaded one.
        QVERIFY(ms < 10000);
    }

    // Attackers that hold the token, from 8 other addresses, half as many as
    // the server takes connections, renewed as they end: a range request is
    // still answered in time.
    void servesARangeUnderFramingTricks_data() {
        QTest::addColumn<QByteArray>("attack");
        QTest::addColumn<int>("reading"); // test::AttackPlan::Reading
        QTest::addColumn<bool>("complete");
        const QByteArray get = "GET /tok3n/x HTTP/1.1\r\nHost: x\r\n";
        const QByteArray chunked = get + "Transfer-Encoding: chunked\r\n\r\n";
        const int all = int(test::AttackPlan::Reading::All);
        // The chunk announces 5 bytes and its data is "0", CR, LF, CR, LF, exactly what the end of
        // a chunked body looks like. The line break after it closes the chunk, and the real last
        // chunk is not sent.
        QTest::newRow("chunk data that ends a body") << chunked + "5\r\n0\r\n\r\n\r\n"
                                                     << all << true;
        // Here the 9 data bytes are "ab", a line break, "0" and two line breaks (2 + 2 + 1 + 4),
        // so the false end stands in the middle of the data.
        QTest::newRow("chunk data that holds an end") << chunked + "9\r\nab\r\n0\r\n\r\n\r\n"
                                                      << all << true;
        // The lengths contradict each other, 16000 against 0, and nothing follows the head.
        QTest::newRow("two lengths") << get + "Content-Length: 16000\r\nContent-Length: 0\r\n\r\n"
                                     << all << true;
        QTest::newRow("two codings")
            << get + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n"
            << all << true;
        QTest::newRow("readers that stop reading") << get + "\r\n"
                                                   << int(test::AttackPlan::Reading::None) << true;
        QTest::newRow("readers that take a little at a time")
            << get + "\r\n"
            << int(test::AttackPlan::Reading::Trickle) << true;
        QTest::newRow("readers that stop reading a growing file")
            << get + "\r\n"
            << int(test::AttackPlan::Reading::None) << false;
    }
    void servesARangeUnderFramingTricks() {
        QFETCH(QByteArray, attack);
        QFETCH(int, reading);
        QFETCH(bool, complete);
        const auto how = test::AttackPlan::Reading(reading);
        // The server's own limits; for peers that read slowly or not at all
        // the drain limit shortened from its 15 s. Bodies far larger than
        // what the system buffers for a peer.
        MediaServerLimits limits;
        if (how != test::AttackPlan::Reading::All)
            limits.ioTimeoutMs = 600;
        Served served(pattern(24 * 1024 * 1024), 300ms, limits);
        if (complete)
            served.server->markFinished();
        test::AttackPlan plan;
        // Half of the connection limit leaves slots open, so the test is about what the held
        // connections cost, not about a full server.
        plan.count = limits.maxConnections / 2;
        plan.sources = test::loopbackPeers(2, 9);
        plan.request = attack;
        plan.reading = how;
        // A trickle: 4 KiB every 200 ms in small segments, so that each wait
        // for the peer sees it take something, and 64 KiB take 3 s.
        plan.receiveBuffer = 16 * 1024;
        plan.maxSegment = 1400;
        plan.trickleBytes = 4096;
        // 200 ms is a third of the 600 ms set as ioTimeoutMs above, so a trickling peer takes
        // several portions within one such span.
        plan.trickleInterval = 200ms;
        test::RenewingAttack flood(quint16(served.port), plan);
        // accepted is a running total that goes on rising as connections are renewed, hence the
        // comparison with >= and not equality.
        QTRY_VERIFY_WITH_TIMEOUT(served.server->counts().accepted >= plan.count, 10000);

        QElapsedTimer elapsed;
        elapsed.start();
        auto pending = QtConcurrent::run([&served] {
            auto r = served.get("/tok3n/vindrel.mp4", "bytes=1000-1099");
            return r ? std::make_pair(r->status, body(r)) : std::make_pair(-1, QByteArray());
        });
        // The wait is looser than the 8 s check at the end, so an answer that takes, say, 12 s is
        // still logged with its time before the test fails.
        QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 20000);
        const qint64 ms = elapsed.elapsed();
        const lan::ConnectionCounts counts = served.server->counts();
        qInfo("%d renewed attackers: range answered in %lld ms; %d connections, malformed %lld",
              plan.count, ms, flood.opened(), counts.malformed);
        QCOMPARE(pending.result().first, 206);
        QCOMPARE(pending.result().second, pattern(24 * 1024 * 1024).mid(1000, 100));
        // Well within the receiver's patience; a few drain limits at most.
        QVERIFY2(ms < 8000, qPrintable(QString::number(ms)));
    }

    // Floods from other addresses: the receiver's range requests are all
    // answered at once. The test sets the server's deadlines (for a head,
    // for an answer to drain) far beyond the client's patience, so an answer
    // that comes never waited for a flood connection to be cut by time.
    void answersTheReceiverUnderFloodsFromOtherPeers_data() {
        QTest::addColumn<QByteArray>("attack");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<int>("requests");
        const QByteArray holder = "GET /tok3n/x HTTP/1.1\r\nHost: x\r\n\r\n";
        // The head breaks off inside a header line and has no closing blank line, so the server is
        // left waiting for the rest.
        QTest::newRow("300 unfinished heads from 8 addresses, without the token")
            << QByteArray("GET /x HTTP/1.1\r\nHost: x\r\nX-Slow: a") << 300
            << test::loopbackPeers(2, 9) << 20;
        QTest::newRow("16 token holders from 8 addresses that do not read")
            << holder << 16 << test::loopbackPeers(2, 9) << 4;
        QTest::newRow("16 token holders from one address that do not read")
            << holder << 16 << test::loopbackPeers(2, 2) << 4;
    }
    void answersTheReceiverUnderFloodsFromOtherPeers() {
        QFETCH(QByteArray, attack);
        QFETCH(int, count);
        QFETCH(QStringList, sources);
        QFETCH(int, requests);
        constexpr int kDeadlineMs = 120000;
        MediaServerLimits limits;
        limits.requestDeadlineMs = kDeadlineMs;
        limits.ioTimeoutMs = kDeadlineMs;
        Served served(pattern(24 * 1024 * 1024), 300ms, limits);
        served.server->markFinished();
        test::AttackPlan plan;
        plan.count = count;
        plan.request = attack;
        plan.reading = test::AttackPlan::Reading::None;
        plan.receiveBuffer = 16 * 1024;
        plan.sources = sources;
        test::RenewingAttack flood(quint16(served.port), plan);
        QTRY_VERIFY_WITH_TIMEOUT(served.server->counts().accepted >= count, 30000);

        int answered = 0;
        qint64 slowest = 0;
        QElapsedTimer elapsed;
        for (int i = 0; i < requests; ++i) {
            elapsed.restart();
            auto pending = QtConcurrent::run([&served] {
                httplib::Client client("127.0.0.1", served.port);
                // Dividing by 4000 turns milliseconds into seconds and takes a quarter at once:
                // 120000 / 4000 = 30 s. served.client() is not used here because its read timeout
                // is 10 s.
                client.set_connection_timeout(kDeadlineMs / 4000, 0);
                client.set_read_timeout(kDeadlineMs / 4000, 0);
                auto r = client.Get("/tok3n/vindrel.mp4", {{"Range", "bytes=1000-1099"}});
                return r ? std::make_pair(r->status, body(r)) : std::make_pair(-1, QByteArray());
            });
            // 60 s, enough for the client to use up both its 30 s to connect and its 30 s to read,
            // so the client's own limits decide first.
            QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), kDeadlineMs / 2);
            slowest = std::max(slowest, elapsed.elapsed());
            // A wrong or missing answer is merely not counted, so the loop goes on and the log
            // shows how many of the requests were met.
            if (pending.result().first == 206 &&
                pending.result().second == pattern(24 * 1024 * 1024).mid(1000, 100))
                ++answered;
        }
        const lan::ConnectionCounts counts = served.server->counts();
        qInfo("%d attackers: %d of %d range requests answered, slowest %lld ms; %d connections, "
              "accepted %lld, dropped %lld, refused %lld, cut %lld",
              count, answered, requests, slowest, flood.opened(), counts.accepted, counts.dropped,
              counts.refused, counts.cut);
        // Each within the client's patience, a quarter of the server's deadlines.
        QCOMPARE(answered, requests);
    }

    // A receiver that connects and asks only after the flood has come and
    // gone through every slot several times keeps its place: the flood's own
    // connections make room for each other.
    void keepsAReceiverThatAsksLateUnderAFlood() {
        MediaServerLimits limits;
        // The receiver below stays silent while the flood goes round; with 120 s for a head, its
        // silence alone does not get it cut.
        limits.requestDeadlineMs = 120000;
        Served served(pattern(1000), 300ms, limits);
        served.server->markFinished();
        test::AttackPlan plan;
        plan.count = 300;
        plan.request = "GET /x HTTP/1.1\r\nHost: x\r\nX-Slow: a";
        plan.sources = test::loopbackPeers(2, 9);
        test::RenewingAttack flood(quint16(served.port), plan);
        QTRY_VERIFY_WITH_TIMEOUT(served.server->counts().accepted >= plan.count, 30000);
        QTcpSocket receiver;
        receiver.connectToHost(QHostAddress::LocalHost, quint16(served.port));
        QVERIFY(receiver.waitForConnected(10000));
        // The count is read after the receiver has connected, so the further 4 * maxConnections
        // connections pass while it holds its place without having asked for anything.
        const long long after = served.server->counts().accepted + 4 * limits.maxConnections;
        QTRY_VERIFY_WITH_TIMEOUT(served.server->counts().accepted >= after, 60000);
        receiver.write("GET /tok3n/x HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9\r\n\r\n");
        QByteArray answer;
        // Ends on the ten expected bytes or on a lost connection, so a receiver that was dropped
        // fails right away and not after 30 s.
        QTRY_VERIFY_WITH_TIMEOUT((answer += receiver.readAll()).endsWith(pattern(10)) ||
                                     receiver.state() != QAbstractSocket::ConnectedState,
                                 30000);
        // Picks up what may have arrived between the last read and the change of state.
        answer += receiver.readAll();
        const lan::ConnectionCounts counts = served.server->counts();
        qInfo("a receiver that asked after %lld more connections: %s; dropped %lld, refused %lld",
              4LL * limits.maxConnections, answer.left(12).constData(), counts.dropped,
              counts.refused);
        QVERIFY2(answer.startsWith("HTTP/1.1 206"), answer.left(200).constData());
        QVERIFY(answer.endsWith(pattern(10)));
    }

    void receiversThatLeftFreeTheirThreads() {
        // The conversion stalls: growing bodies wait for bytes that never come.
        Served served(pattern(500));
        std::vector<std::unique_ptr<QTcpSocket>> left;
        for (int i = 0; i < 12; ++i)
            left.push_back(rawRequest(served.port, "GET /tok3n/x HTTP/1.1\r\nHost: x\r\n\r\n"));
        for (auto& socket : left) {
            // The body has started; then the receiver goes.
            QTRY_VERIFY_WITH_TIMEOUT(socket->bytesAvailable() > 0 || socket->waitForReadyRead(100),
                                     10000);
            // abort() closes the socket at once, without waiting for pending data, like a receiver
            // that vanishes.
            socket->abort();
        }
        // Bytes 100 to 199 are already on disk, so this request does not depend on the stalled
        // conversion but on the server still having capacity to answer.
        auto pending = QtConcurrent::run([&served] {
            auto r = served.get("/tok3n/vindrel.mp4", "bytes=100-199");
            return r ? r->status : -1;
        });
        QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 10000);
        QCOMPARE(pending.result(), 206);
    }

    void bodiesAreNotTakenIn() {
        Served served(pattern(1000));
        served.server->markFinished();
        // The mark only rises, so the later difference is the growth beyond the highest use up to
        // this point.
        const qint64 before = peakResidentKiB();
        // A POST that declares 400 MiB and sends 64 MiB of it.
        auto socket = rawRequest(served.port, "POST /tok3n/x HTTP/1.1\r\nHost: x\r\n"
                                              "Content-Length: 419430400\r\n\r\n");
        const QByteArray block(1024 * 1024, 'b');
        // Up to 64 blocks of 1 MiB; the loop ends early when the server closes the connection.
        for (int i = 0; i < 64 && socket->state() == QAbstractSocket::ConnectedState; ++i) {
            // What the server does not take stays in this process: stop there.
            if (socket->bytesToWrite() > 2 * block.size())
                break;
            socket->write(block);
            socket->waitForBytesWritten(2000);
        }
        QByteArray answer;
        while (!answer.contains("\r\n\r\n") && socket->waitForReadyRead(3000))
            answer += socket->readAll();
        const qint64 grown = peakResidentKiB() - before;
        qInfo("POST declaring 400 MiB: peak resident memory grew by %lld KiB", grown);
        // An empty answer is accepted as well, since the server may close the connection while the
        // body is still coming in. If there is an answer, it has to be the 405.
        QVERIFY2(answer.isEmpty() || answer.startsWith("HTTP/1.1 405"), answer.constData());
        // 32 MiB is half of the 64 MiB offered, so keeping the body would exceed it. The socket's
        // own queue stays at 3 MiB or less: a block is added only while no more than 2 MiB are
        // waiting.
        QVERIFY2(grown < 32 * 1024, qPrintable(QString::number(grown)));
        // The server answers on.
        auto after = served.get("/tok3n/vindrel.mp4", "bytes=0-9");
        QVERIFY(after);
        QCOMPARE(after->status, 206);
    }

    void stopDoesNotWaitForSlowClients() {
        // A receiver that stops reading a large body, one waiting for bytes
        // far ahead and one still sending its head.
        Served served(pattern(32 * 1024 * 1024), 60s);
        auto stuck = rawRequest(served.port, "GET /tok3n/x HTTP/1.1\r\nHost: x\r\n\r\n");
        QTRY_VERIFY_WITH_TIMEOUT(stuck->bytesAvailable() > 0 || stuck->waitForReadyRead(100),
                                 10000);
        auto ahead = rawRequest(
            served.port, "GET /tok3n/x HTTP/1.1\r\nHost: x\r\nRange: bytes=900000000-\r\n\r\n");
        auto heading = rawRequest(served.port, "GET /tok3n/x HTTP/1.1\r\nHo");
        // All three connections must have been accepted before the stop, or it would have fewer
        // slow clients to deal with.
        QTRY_COMPARE_WITH_TIMEOUT(served.server->counts().accepted, 3LL, 10000);
        QElapsedTimer elapsed;
        elapsed.start();
        served.server->stop()();
        qInfo("stop with three slow clients took %lld ms", elapsed.elapsed());
        QVERIFY(elapsed.elapsed() < 3000);
    }
};

// Runs under a QCoreApplication: the sockets and the QTRY macros need an event loop but no
// display.
QTEST_GUILESS_MAIN(TestCastMediaServer)
#include "tst_cast_media_server.moc"

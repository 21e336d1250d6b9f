// The server owner over real HTTP on 127.0.0.1: both kinds answer once start
// returns, a stop right after start is never lost, a chosen port is taken,
// and the join runs from any thread, more than once.
#include "lan/http_server_owner.h"

#include <QtTest>
#include <arpa/inet.h>
#include <httplib.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vindrel::lan;

namespace {

enum class Kind { plain, guarded };

HttpServerOwner makeOwner(Kind kind) {
    return kind == Kind::plain ? HttpServerOwner::plain(std::make_unique<httplib::Server>())
                               : HttpServerOwner::guarded({});
}

void addHello(HttpServerOwner& owner) {
    owner.http().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hi", "text/plain");
    });
}

httplib::Result get(int port, const char* path) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(10, 0);
    client.set_read_timeout(10, 0);
    return client.Get(path);
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class HttpServerOwnerTest : public QObject {
    Q_OBJECT
  private slots:
    void kinds_data() {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("plain") << Kind::plain;
        QTest::newRow("guarded") << Kind::guarded;
    }

    void answersOnAFreePort_data() { kinds_data(); }
    void answersOnAFreePort() {
        QFETCH(Kind, kind);
        HttpServerOwner owner = makeOwner(kind);
        addHello(owner);
        const int port = owner.listen("127.0.0.1");
        QVERIFY(port > 0);
        const auto result = get(port, "/hello");
        QVERIFY(result);
        QCOMPARE(result->status, 200);
        QCOMPARE(QByteArray::fromStdString(result->body), QByteArray("hi"));
        if (kind == Kind::guarded)
            QTRY_COMPARE(owner.counts().answered, 1); // counted once the answer is written
        owner.stop()();
        QVERIFY(!get(port, "/hello"));
    }

    // cpp-httplib's own stop does nothing before its loop runs: start must not
    // return before that, or this join would wait for ever.
    void stopRightAfterStartEnds_data() { kinds_data(); }
    void stopRightAfterStartEnds() {
        QFETCH(Kind, kind);
        for (int i = 0; i < 50; ++i) {
            HttpServerOwner owner = makeOwner(kind);
            QVERIFY(owner.listen("127.0.0.1") > 0);
            owner.stop()();
        }
    }

    void takesTheChosenPort_data() { kinds_data(); }
    void takesTheChosenPort() {
        QFETCH(Kind, kind);
        HttpServerOwner first = makeOwner(kind);
        addHello(first);
        const int port = first.listen("127.0.0.1");
        QVERIFY(port > 0);
        // cpp-httplib shares a port between listeners (SO_REUSEPORT); the guarded front never.
        if (kind == Kind::guarded) {
            HttpServerOwner second = makeOwner(kind);
            QCOMPARE(second.listen("127.0.0.1", port), -1);
        }
        first.stop()();

        HttpServerOwner third = makeOwner(kind);
        addHello(third);
        QCOMPARE(third.listen("127.0.0.1", port), port);
        const auto result = get(port, "/hello");
        QVERIFY(result);
        QCOMPARE(result->status, 200);
    }

    // The handlers' state lives until the threads are gone, even when the
    // owner itself is gone first; the join runs on another thread, twice.
    void joinsOffTheCallingThread_data() { kinds_data(); }
    void joinsOffTheCallingThread() {
        QFETCH(Kind, kind);
        auto state = std::make_shared<int>(7);
        std::weak_ptr<int> watch = state;
        std::function<void()> join;
        int port = -1;
        {
            HttpServerOwner owner = makeOwner(kind);
            owner.http().Get("/state", [state](const httplib::Request&, httplib::Response& res) {
                res.set_content(std::to_string(*state), "text/plain");
            });
            state.reset();
            port = owner.listen("127.0.0.1");
            QVERIFY(port > 0);
            const auto result = get(port, "/state");
            QVERIFY(result);
            QCOMPARE(QByteArray::fromStdString(result->body), QByteArray("7"));
            join = owner.stop();
            HttpServerOwner moved = std::move(owner);
        }
        QVERIFY(!watch.expired());
        std::thread joiner([join] { join(); });
        joiner.join();
        join();
        join = nullptr;
        QVERIFY(watch.expired());
    }

    // A peer that takes the answer steadily but too slowly: each wait sees it
    // take something, yet the answer's one write cannot leave within the
    // drain limit, so the thread is freed then, not when the body is done.
    void aSlowReaderIsCutAtTheDrainLimit() {
        ConnectionLimits limits;
        limits.connectionDeadlineMs = 0;
        limits.ioTimeoutMs = 500;
        HttpServerOwner owner = HttpServerOwner::guarded(limits);
        constexpr size_t kBody = 64 * 1024 * 1024;
        owner.http().Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(kBody, "application/octet-stream",
                                     [](size_t, size_t, httplib::DataSink& sink) {
                                         const std::string body(kBody, 'b');
                                         return sink.write(body.data(), body.size());
                                     });
        });
        const int port = owner.listen("127.0.0.1");
        QVERIFY(port > 0);

        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(port));
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const char request[] = "GET /big HTTP/1.1\r\nHost: x\r\n\r\n";
        ::send(fd, request, sizeof request - 1, MSG_NOSIGNAL);
        // 512 KiB every 50 ms: 64 MiB would take six seconds.
        qint64 received = 0;
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [fd, &received] {
            static char buffer[64 * 1024];
            for (int i = 0; i < 8; ++i) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n <= 0)
                    return;
                received += n;
            }
        });
        reader.start(50);
        QElapsedTimer elapsed;
        elapsed.start();
        QTRY_VERIFY_WITH_TIMEOUT(received > 0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(owner.counts().answered, 1LL, 4000);
        qInfo("a slow reader was cut after %lld ms with %lld of %zu bytes", elapsed.elapsed(),
              received, kBody);
        reader.stop();
        ::close(fd);
        QVERIFY(received < qint64(kBody));
        owner.stop(true)();
    }
};

QTEST_GUILESS_MAIN(HttpServerOwnerTest)
#include "tst_http_server_owner.moc"

// The LAN servers under the floods a hostile peer on the network can make, with
// their own limits: the cast media server against never-finished heads from 8
// addresses and against peers that hold the token and never read their answer
// (8, 16, and 8 renewing every 10 s), and the transfer receiver against 300
// never-finished heads from the sender's own address. Each prints how many of
// the real peer's requests were answered and how long the slowest took. The
// peers come from 127.0.0.1 to 127.0.0.9, which all reach the loopback.
#include "cast/cast_media_server.h"
#include "support/lan_flood.h"
#include "transfer/transfer_http_server.h"
#include "transfer/transfer_session_gate.h"

#include <QHostAddress>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <httplib.h>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Puts each server under a flood of connections and measures how well one well-behaved client is
// still served. Each scenario starts a server on the loopback, starts the flood, waits one or two
// seconds for it to build up, and then sends the client's requests in sequence while the flood
// object is still alive. ask and askLate collect the outcome in a Tally, and print writes it as
// one line. The figures are only reported: no result changes the exit code.
struct Tally {
    int answered = 0;
    int within1s = 0;
    int within10s = 0;
    long long slowestMs = 0;
};

// `count` requests one after another, each waiting up to 40 s for its answer.
Tally ask(int port, int count, const std::string& path, const httplib::Headers& headers,
          std::chrono::milliseconds spacing = 0ms) {
    Tally t;
    for (int i = 0; i < count; ++i) {
        // A new client for each request means a new connection, which has to compete with the
        // flood for a place; a kept connection would only have to do so once.
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(40, 0);
        client.set_read_timeout(40, 0);
        const auto start = Clock::now();
        auto r = client.Get(path, headers);
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        // Any HTTP status counts as answered, an error status included; what is measured is
        // whether the server got round to the request. Timeouts and broken connections are left
        // out of every field, slowestMs too.
        if (r && r->status > 0) {
            ++t.answered;
            // The limits are inclusive and nested: an answer after 800 ms counts in both fields,
            // one after 4,000 ms only in within10s.
            t.within1s += ms <= 1000 ? 1 : 0;
            t.within10s += ms <= 10000 ? 1 : 0;
            t.slowestMs = std::max(t.slowestMs, ms);
        }
        std::this_thread::sleep_for(spacing);
    }
    return t;
}

// `count` range requests one after another over raw connections, each
// sent `delay` after its connection was made; answered: a status line came.
Tally askLate(int port, int count, std::chrono::milliseconds delay) {
    Tally t;
    for (int i = 0; i < count; ++i) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(port));
        // Started before the connection is complete, so the time includes connecting and the
        // deliberate delay: with a delay of 50 ms no answer can show less than that.
        const auto start = Clock::now();
        if (!socket.waitForConnected(40000))
            continue;
        std::this_thread::sleep_for(delay);
        socket.write("GET /tok3n/x HTTP/1.1\r\nHost: x\r\nRange: bytes=0-9\r\n\r\n");
        // No event loop runs here, so the socket only makes progress inside the waitFor calls.
        socket.waitForBytesWritten(40000);
        QByteArray answer;
        // Stops at the end of the status line and leaves the rest unread. The 40 s apply to each
        // wait for data, not to the whole answer; a timeout or a closed connection ends the loop.
        while (!answer.contains("\r\n") && socket.waitForReadyRead(40000))
            answer += socket.readAll();
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (answer.startsWith("HTTP/1.1 ")) {
            ++t.answered;
            t.within1s += ms <= 1000 ? 1 : 0;
            t.within10s += ms <= 10000 ? 1 : 0;
            t.slowestMs = std::max(t.slowestMs, ms);
        }
    }
    return t;
}

void print(const char* what, int count, const Tally& t, long long flooded) {
    std::printf("%-58s answered %2d of %2d, within 1 s %2d, within 10 s %2d, slowest %6lld ms "
                "(%lld flood connections)\n",
                what, t.answered, count, t.within1s, t.within10s, t.slowestMs, flooded);
    // The scenarios take a while, so each line is pushed out at once, even when the output goes to
    // a pipe.
    std::fflush(stdout);
}

} // namespace

int main() {
    QTemporaryDir dir;
    const std::string file = dir.filePath(QStringLiteral("media.mp4")).toStdString();
    {
        // The inner scope closes the stream, so the whole file is written before a server gets its
        // path.
        std::ofstream out(file, std::ios::binary);
        const std::string block(1024 * 1024, 'm');
        // 64 blocks of 1 MiB are far more than socket buffers normally hold, so an answer with the
        // whole file cannot complete while its peer does not read.
        for (int i = 0; i < 64; ++i)
            out << block;
    }
    // Only 100 bytes, so the time shows the wait to be served rather than the transfer.
    const httplib::Headers range{{"Range", "bytes=1000-1099"}};
    // Ends inside a header line, without the blank line that would complete the head, so the
    // server is left waiting for more.
    const QByteArray head = "GET /x HTTP/1.1\r\nHost: x\r\nX-Slow: a";
    // A complete request with the token and no Range: it asks for the whole file, which the flood
    // then leaves unread.
    const QByteArray tokenGet = "GET /tok3n/x HTTP/1.1\r\nHost: x\r\n\r\n";
    {
        vindrel::cast::CastMediaServer server("tok3n", file);
        const int port = server.listen("127.0.0.1");
        server.markFinished();
        for (bool drip : {false, true}) {
            // Made anew on each turn and destroyed at its end, while the server stays the same for
            // both kinds of flood.
            vindrel::test::ThreadedFlood flood(quint16(port), 300, head,
                                               vindrel::test::loopbackPeers(2, 9), 0ms, drip);
            std::this_thread::sleep_for(2s);
            print(drip ? "media: 300 dripping heads from 8 addresses, no token"
                       : "media: 300 unfinished heads from 8 addresses, no token",
                  20, ask(port, 20, "/tok3n/vindrel.mp4", range), flood.opened());
            // Runs against the flood that is still open from the line above, so the two results
            // differ only in how the client asks.
            if (!drip)
                print("media: the same, the receiver asking 50 ms after connecting", 20,
                      askLate(port, 20, 50ms), flood.opened());
        }
    }
    for (int holders : {8, 16}) {
        // A new server for each number of holders, so connections left from the 8 cannot weigh on
        // the run with 16.
        vindrel::cast::CastMediaServer server("tok3n", file);
        const int port = server.listen("127.0.0.1");
        server.markFinished();
        vindrel::test::ThreadedFlood flood(quint16(port), holders, tokenGet,
                                           vindrel::test::loopbackPeers(2, 9));
        std::this_thread::sleep_for(1s);
        const std::string what =
            "media: " + std::to_string(holders) + " token holders that do not read";
        print(what.c_str(), 1, ask(port, 1, "/tok3n/vindrel.mp4", range), flood.opened());
    }
    {
        vindrel::cast::CastMediaServer server("tok3n", file);
        const int port = server.listen("127.0.0.1");
        server.markFinished();
        vindrel::test::ThreadedFlood flood(quint16(port), 8, tokenGet,
                                           vindrel::test::loopbackPeers(2, 9), 10s);
        std::this_thread::sleep_for(1s);
        // ask pauses 2 s after each request, so the sixth starts at least 11 s after the flood was
        // set up, beyond the first renewal at 10 s.
        print("media: 8 token holders renewing every 10 s, 6 requests", 6,
              ask(port, 6, "/tok3n/vindrel.mp4", range, 2s), flood.opened());
    }
    {
        auto gate = std::make_shared<vindrel::transfer::TransferSessionGate>();
        // A session is open during the flood, but the requests below carry no headers for it; they
        // only test whether the server answers at all.
        gate->open(QStringLiteral("session"), QByteArray(32, 's'));
        vindrel::transfer::TransferHttpServer server(gate, nullptr);
        const int port = server.bind(QStringLiteral("127.0.0.1"));
        server.startServing();
        for (bool drip : {false, true}) {
            vindrel::test::ThreadedFlood flood(
                quint16(port), 300, "POST /source-transfer HTTP/1.1\r\nHost: x\r\nX-Slow: a",
                QStringList(4, QStringLiteral("127.0.0.1")), 0ms, drip);
            std::this_thread::sleep_for(2s);
            print(drip ? "transfer: 300 dripping heads from the sender's address"
                       : "transfer: 300 unfinished heads from the sender's address",
                  10, ask(port, 10, "/source-transfer", {}), flood.opened());
        }
    }
    return 0;
}

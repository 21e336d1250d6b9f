// The receiver session and the sender over real HTTP on 127.0.0.1: the
// statuses in their order, the body and connection limits, one provider per
// session, expiry and close, and the sender's time limit.
#include "catalog/service/saved_provider_store.h"
#include "common/errors.h"
#include "support/fixture_server.h"
#include "support/lan_flood.h"
#include "support/run_task.h"
#include "transfer/pairing_offer.h"
#include "transfer/provider_transfer_receiver.h"
#include "transfer/provider_transfer_sender.h"
#include "transfer/sealed_box.h"
#include "transfer/transfer_codecs.h"
#include "transfer/transfer_errors.h"
#include "transfer/transfer_http_server.h"
#include "transfer/transfer_request.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <future>
#include <memory>

using namespace vindrel;
using namespace vindrel::transfer;
using catalog::SavedProvider;

namespace {

// SavedProvider compares by value, so a test sends one xtream() and checks the outcome against
// another built separately. The tests that need a provider the receiver accepts all use this one.
SavedProvider xtream() {
    return SavedProvider{QStringLiteral("abcDEF12_-"), QStringLiteral("Casa"),
                         catalog::XtreamConfig{QStringLiteral("http://tv.example:8080"),
                                               QStringLiteral("ana"), QStringLiteral("pw")}};
}

// The receiver advertises a LAN address; its server listens on loopback only.
ReceiverOptions loopbackOptions() {
    ReceiverOptions options;
    options.bindHost = QStringLiteral("127.0.0.1");
    options.listInterfaces = [] {
        return QList<NetworkInterfaceEntry>{
            {QStringLiteral("eth0"), {QStringLiteral("10.77.9.9")}}};
    };
    // Short limits keep a stuck connection from holding up the suite. Tests that keep connections
    // open on purpose raise these two values, and the flood tests put a default
    // TransferServerLimits in their place.
    options.serverLimits.ioTimeoutMs = 2000;
    options.serverLimits.connectionDeadlineMs = 4000;
    return options;
}

// The offer of a link, pointed at the loopback server instead of the LAN address.
PairingOffer loopbackOffer(const QString& link) {
    const PairingOffer offer = PairingOffer::parse(link);
    QUrl endpoint = offer.endpoint();
    // Only the host changes. Port, path, session id and secret stay those of the link, so a
    // request sealed for this offer still belongs to the receiver's session.
    endpoint.setHost(QStringLiteral("127.0.0.1"));
    return PairingOffer(endpoint, offer.sessionId(), offer.secret());
}

// Besides the real HTTP codes, status is -1 when no connection came about and 0 when one was made
// but no status line arrived. Callers that accept a closed server therefore test for status <= 0.
struct RawAnswer {
    int status = 0; // 0: the connection closed without an answer
    QByteArray head;
};

// One raw exchange: sends `request`, then waits for the answer's head.
RawAnswer exchange(int port, const QByteArray& request, int waitMs = 5000) {
    // The socket is local and driven by blocking waits, so this function needs no event loop and
    // may run on a std::async thread. On the test thread it holds back that thread's events, which
    // acceptedBeforeExpiryIsTheResult relies on.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!socket.waitForConnected(waitMs))
        return {-1, {}};
    socket.write(request);
    socket.waitForBytesWritten(waitMs);
    QByteArray data;
    // waitMs bounds each single wait, not the whole exchange. The loop ends at the blank line
    // after the head, so a body may be cut short, which does not matter as only the head is used.
    while (!data.contains("\r\n\r\n") && socket.waitForReadyRead(waitMs))
        data += socket.readAll();
    // When the peer answers and closes at once, the last wait can fail with bytes still buffered;
    // they are collected here.
    data += socket.readAll();
    RawAnswer answer;
    answer.head = data.left(data.indexOf("\r\n\r\n"));
    // "HTTP/1.1 413 ..." splits into "HTTP/1.1", "413" and so on, so the code is the second word.
    // Anything that does not begin as an HTTP/1.1 answer leaves status at 0.
    const QList<QByteArray> words = data.split(' ');
    if (data.startsWith("HTTP/1.1 ") && words.size() > 1)
        answer.status = words[1].toInt();
    return answer;
}

// The length is taken from the body, so requests built here are framed consistently; rows that
// need a contradictory framing write their bytes by hand. Each header line in extra has to bring
// its own line end.
QByteArray post(const QByteArray& target, const QByteArray& body, const QByteArray& extra = {}) {
    return "POST " + target + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + extra +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray chunked(const QByteArray& body, int chunk) {
    QByteArray out =
        "POST /source-transfer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Sizes are written in hex: 3000 bytes by 1000 give three chunks headed "3e8", and 20000 by
    // 4000 give five headed "fa0". mid() shortens the last piece when the division leaves a rest.
    // chunk must be above 0 or the loop would not advance.
    for (qsizetype i = 0; i < body.size(); i += chunk) {
        const QByteArray part = body.mid(i, chunk);
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    // The chunk of size 0 and the empty line after it end the body; an empty body consists of
    // these alone.
    return out + "0\r\n\r\n";
}

// A body of exactly n bytes that is a JSON object of another session.
QByteArray paddedBody(qsizetype n) {
    QByteArray body = "{\"session\":\"other\",\"pad\":\"";
    // The opening text is 26 bytes and the closing quote and brace are 2, so n = 16384 takes 16356
    // fill bytes. n must be at least 28, or the fill count would be negative.
    body += QByteArray(n - body.size() - 2, 'x');
    return body + "\"}";
}

// Tells whether something still listens on the port; no byte is sent. The socket closes on return,
// so repeated calls from QTRY_VERIFY leave no connections open.
bool canConnect(int port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(2000);
}

// VmHWM is the high-water mark of the process's resident memory, so the difference of two readings
// is how far the peak rose in between. Where the file does not exist both readings are -1 and the
// difference is 0.
qint64 peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // The file is read whole because files under /proc report a size of 0, which would end an
    // atEnd() loop at once. From "VmHWM:   12345 kB", dropping six characters and trimming leaves
    // "12345 kB", whose first word is the number.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

// Qt Test runs the private slots in this order and calls a slot ending in _data first to fill the
// rows of its namesake. The class has no fields: each test builds its own receiver, gate or
// fixture server, so none depends on what an earlier one left behind.
class TransferReceiverTest : public QObject {
    Q_OBJECT
  private slots:
    void sendsOneProvider();
    void statuses_data();
    void statuses();
    void oversizeAnsweredBeforeTheBody();
    void completedSessionAnswers410();
    void parallelBodiesStayBounded();
    void headerFloodIsCut();
    void startFailures();
    void expiryAndClose();
    void senderFailures();
    void senderStopsAtItsTimeLimit();
    void keepsServingUnderAFlood();
    void answersUnderHeadsFromTheSendersAddress();
    void acceptedBeforeExpiryIsTheResult();
    void gateDecidesAcceptOrExpiryOnce();
    void refusesUnsafeProviders_data();
    void refusesUnsafeProviders();
    void servesASenderUnderFramingTricks_data();
    void servesASenderUnderFramingTricks();
};

void TransferReceiverTest::sendsOneProvider() {
    // Room for the connection that waits across the whole exchange below.
    ReceiverOptions options = loopbackOptions();
    options.serverLimits.ioTimeoutMs = 15000;
    options.serverLimits.connectionDeadlineMs = 30000;
    ProviderTransferReceiver receiver(options);
    const QString link = test::runTask(receiver.start());
    const PairingOffer offer = loopbackOffer(link);
    // The link must carry the advertised address although the server is bound to loopback; this is
    // why the sender below gets the rewritten offer and not the link's own.
    QCOMPARE(PairingOffer::parse(link).endpoint().host(), QStringLiteral("10.77.9.9"));
    const int port = receiver.port();
    QVERIFY(port > 0);

    // A connection that is already open when the provider arrives.
    QTcpSocket early;
    // This socket has to be connected before the send, because the listener closes once the
    // provider is accepted. Its request stops after two header lines, without the blank line, so
    // the server cannot answer it yet.
    early.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(early.waitForConnected(2000));
    early.write("POST /source-transfer HTTP/1.1\r\nHost: x\r\n");
    QVERIFY(early.waitForBytesWritten(2000));

    test::runTask(ProviderTransferSender::send(offer, xtream()));
    QCOMPARE(test::runTask(receiver.result()), xtream());
    QVERIFY(receiver.completed());
    // The server closes once a provider was accepted.
    QTRY_VERIFY(!canConnect(port));

    // The request that was on its way is handled after completion: 410.
    early.write("Content-Length: 2\r\n\r\n{}");
    // New connections are refused by now, yet the one made earlier must still get an answer.
    // Closing the listener alone must not cut requests that are under way.
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && early.waitForReadyRead(5000))
        answer += early.readAll();
    QVERIFY2(answer.startsWith("HTTP/1.1 410"), answer.constData());
}

// Read together, the rows fix which check wins: method and path give 404 first, then a declared
// length over the limit gives 413, broken framing or JSON gives 400, and a well-formed body that
// is not for this session gives 403.
void TransferReceiverTest::statuses_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    QTest::newRow("GET") << QByteArray("GET /source-transfer HTTP/1.1\r\nHost: x\r\n\r\n") << 404;
    QTest::newRow("PUT")
        << QByteArray("PUT /source-transfer HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}")
        << 404;
    QTest::newRow("other path") << post("/source-transfer/x", "{}") << 404;
    // The path is compared without its query. The empty object then gets as far as the session
    // check, which is why this is 403 and not 404.
    QTest::newRow("query is ignored") << post("/source-transfer?a=1", "{}") << 403;
    // This row and the next pin the limit from both sides: 16384 bytes are read and judged by
    // content, one byte more is refused from the declared length.
    QTest::newRow("declared 16385") << post("/source-transfer", paddedBody(16385)) << 413;
    QTest::newRow("16384 is read") << post("/source-transfer", paddedBody(16384)) << 403;
    // A chunked body announces no total, so it cannot be refused by its declared length. Exceeding
    // the limit this way gives 400, where a declared length gives 413.
    QTest::newRow("chunked 20000") << chunked(paddedBody(20000), 4000) << 400;
    QTest::newRow("chunked small") << chunked(paddedBody(3000), 1000) << 403;
    QTest::newRow("not JSON") << post("/source-transfer", "{\"session\"") << 400;
    // Valid JSON of the wrong kind counts as a body that names no session, hence 403. The row
    // before it is cut off in the middle and cannot be parsed at all, hence 400.
    QTest::newRow("array") << post("/source-transfer", "[]") << 403;
    QTest::newRow("length not a number")
        << QByteArray("POST /source-transfer HTTP/1.1\r\nHost: x\r\nContent-Length: 1e3\r\n\r\n")
        << 400;
    // Framings that two readers could take apart are refused, never guessed at.
    const QByteArray head = "POST /source-transfer HTTP/1.1\r\nHost: x\r\n";
    // A reader that takes the first length sees "{}" as the body; one that takes the second sees
    // an empty body and "{}" as the start of another request. The next row shows that even two
    // equal lengths are refused.
    QTest::newRow("two lengths") << head + "Content-Length: 2\r\nContent-Length: 0\r\n\r\n{}"
                                 << 400;
    QTest::newRow("the same length twice")
        << head + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n{}" << 400;
    QTest::newRow("two codings")
        << head + "Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n\r\n0\r\n\r\n"
        << 400;
    // The five bytes of "0\r\n\r\n" match the declared length exactly, so both readings end at the
    // same byte. The request is refused all the same: the two headers together are enough.
    QTest::newRow("length and coding")
        << head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"
        << 400;
    QTest::newRow("coding other than chunked")
        << head + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n"
        << 400;
    QTest::newRow("blank before the colon") << head + "Content-Length : 2\r\n\r\n{}" << 400;
    QTest::newRow("folded line") << head + "X-A: a\r\n b\r\nContent-Length: 2\r\n\r\n{}" << 400;
    QTest::newRow("line feed alone") << head + "X-A: a\nContent-Length: 2\r\n\r\n{}" << 400;
    // "zz" stands where a hex size belongs, so there is no way to tell where the chunk ends.
    QTest::newRow("chunk size not hex")
        << head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n"
        << 400;
    // The size 2 covers "{}", and the next two bytes must be a line end. Here they are "xx", so
    // size and data disagree.
    QTest::newRow("chunk without its line end")
        << head + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}xx0\r\n\r\n"
        << 400;
    // What follows the semicolon is skipped and the size is still 2. The body "[]" is then read
    // and refused for its content, with the same 403 as the plain array above.
    QTest::newRow("chunk with an extension")
        << head + "Transfer-Encoding: chunked\r\n\r\n2;a=b\r\n[]\r\n0\r\n\r\n"
        << 403;
    // Whole, so handed over; the parser takes no trailer and refuses it at once.
    QTest::newRow("chunks with a trailer")
        << head + "Transfer-Encoding: chunked\r\n\r\n2\r\n[]\r\n0\r\nX-T: 1\r\n\r\n"
        << 400;
}

void TransferReceiverTest::statuses() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    ProviderTransferReceiver receiver(loopbackOptions());
    test::runTask(receiver.start());
    // exchange() blocks this thread and its events, so a refusal has to come from the server's own
    // threads without help from the receiver's thread.
    const RawAnswer answer = exchange(receiver.port(), request);
    QCOMPARE(answer.status, status);
    // contains() is case-sensitive, so both header names are spelled as the server writes them.
    // They are checked on every row because refusals must carry them too.
    QVERIFY(answer.head.contains("content-type: application/json"));
    QVERIFY(answer.head.contains("Cache-Control: no-store"));
    // A refused request leaves the session as it was.
    QVERIFY(receiver.serving());
    QVERIFY(!receiver.completed());
}

void TransferReceiverTest::oversizeAnsweredBeforeTheBody() {
    ProviderTransferReceiver receiver(loopbackOptions());
    test::runTask(receiver.start());
    // Only the head is sent: the answer must come without the body.
    const RawAnswer answer = exchange(
        receiver.port(),
        "POST /source-transfer HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n", 3000);
    QCOMPARE(answer.status, 413);
    // A sender that waits for "100 Continue" is refused instead.
    const RawAnswer expecting = exchange(receiver.port(),
                                         "POST /source-transfer HTTP/1.1\r\nHost: x\r\n"
                                         "Expect: 100-continue\r\nContent-Length: 20000\r\n\r\n",
                                         3000);
    // exchange() reports the first status line it sees, so an interim "100 Continue" would show up
    // here as 100. The declared 20000 bytes are over the limit, and the refusal has to be the
    // first thing sent.
    QVERIFY2(expecting.status == 413, expecting.head.constData());
    QVERIFY(expecting.head.contains("Cache-Control: no-store"));
}

void TransferReceiverTest::completedSessionAnswers410() {
    // A request that starts after the session completed, while the server is
    // still up; and one after the secret was dropped.
    for (const bool completed : {true, false}) {
        // The gate is shared with the server, and the test works on it directly. A full receiver
        // closes its server on completion, which would leave no time to send a request afterwards.
        auto gate = std::make_shared<TransferSessionGate>();
        gate->open(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEF"), QByteArray(32, 'k'));
        // These are the two ways a session can end: a provider was accepted, or the secret was
        // dropped without one. The sender must get the same answer in both.
        if (completed)
            gate->accept(xtream());
        else
            gate->dropSecret();
        TransferHttpServer server(gate, {});
        // bind() yields the port before any request is handled; startServing() then begins the
        // handling. A port that is not positive means the bind failed.
        const int port = server.bind(QStringLiteral("127.0.0.1"));
        QVERIFY(port > 0);
        server.startServing();
        // The same "{}" gets 403 from an open session. Getting 410 here shows that the end of the
        // session is checked before the body's content.
        QCOMPARE(exchange(port, post("/source-transfer", "{}")).status, 410);
        // 404 still comes first.
        QCOMPARE(exchange(port, "GET /source-transfer HTTP/1.1\r\nHost: x\r\n\r\n").status, 404);
    }
}

void TransferReceiverTest::parallelBodiesStayBounded() {
    ProviderTransferReceiver receiver(loopbackOptions());
    test::runTask(receiver.start());
    const int port = receiver.port();
    // The largest body that is still read whole, so each connection costs the server as much as an
    // accepted length can.
    const QByteArray request = post("/source-transfer", paddedBody(16384));
    const qint64 before = peakResidentKiB();
    // exchange() blocks, so each request gets a thread of its own and the twenty overlap. Their
    // bodies add up to 20 x 16 KiB = 320 KiB, against a bound of 16384 KiB.
    std::vector<std::future<int>> answers;
    for (int i = 0; i < 20; ++i)
        answers.push_back(std::async(
            std::launch::async, [port, request] { return exchange(port, request, 10000).status; }));
    // get() waits for each request in turn, so all twenty are finished before the second reading.
    // The 403 shows that each body was read and judged, not dropped under load.
    for (auto& answer : answers)
        QCOMPARE(answer.get(), 403);
    const qint64 after = peakResidentKiB();
    qInfo("twenty parallel 16 KiB bodies: peak resident memory grew by %lld KiB", after - before);
    // Twenty bodies of 16 KiB through four server threads: far below 16 MiB
    // of growth, whatever the test threads themselves take.
    QVERIFY2(after - before < 16 * 1024, qPrintable(QString::number(after - before)));
}

void TransferReceiverTest::headerFloodIsCut() {
    // Time limits far beyond the wait below: only the byte budget can end it.
    ReceiverOptions options = loopbackOptions();
    options.serverLimits.ioTimeoutMs = 60000;
    options.serverLimits.connectionDeadlineMs = 60000;
    ProviderTransferReceiver receiver(options);
    test::runTask(receiver.start());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(receiver.port()));
    QVERIFY(socket.waitForConnected(2000));
    QByteArray flood = "POST /source-transfer HTTP/1.1\r\nHost: x\r\n";
    // Each filler line is 1012 bytes and the opening 41, so the loop stops after 259 lines at
    // 262149 bytes. The blank line that would end the head is left out.
    while (flood.size() < 256 * 1024)
        flood += "X-Filler: " + QByteArray(1000, 'f') + "\r\n";
    socket.write(flood);
    // The result is ignored because the server may close before everything is written. For the
    // same reason the state is looked at first below: waitForDisconnected() returns false on a
    // socket that is already disconnected.
    socket.waitForBytesWritten(2000);
    // Header lines without end: the server stops reading after its budget
    // and closes the connection.
    QVERIFY(socket.state() != QAbstractSocket::ConnectedState || socket.waitForDisconnected(5000));
    // Cutting one connection must not end the session; a proper sender can still connect.
    QVERIFY(receiver.serving());
}

void TransferReceiverTest::startFailures() {
    {
        ProviderTransferReceiver receiver(loopbackOptions());
        test::runTask(receiver.start());
        // The exception is caught by hand because its text is compared as well as its type. QFAIL
        // covers the case that nothing was thrown.
        try {
            test::runTask(receiver.start());
            QFAIL("a second start succeeded");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("El emparejamiento ya está activo."));
        }
    }
    {
        ProviderTransferReceiver receiver(loopbackOptions());
        // Closing a receiver that was never started is allowed, and it is final: the start that
        // follows must fail with its own message, not the one for a session already running.
        test::runTask(receiver.close());
        try {
            test::runTask(receiver.start());
            QFAIL("a start after close succeeded");
        } catch (const StateError& e) {
            QCOMPARE(e.text(), QStringLiteral("El emparejamiento se ha cerrado."));
        }
    }
    {
        ReceiverOptions options = loopbackOptions();
        options.listInterfaces = [] {
            return QList<NetworkInterfaceEntry>{
                {QStringLiteral("Ethernet"), {QStringLiteral("172.32.0.1")}}};
        };
        ProviderTransferReceiver receiver(options);
        try {
            test::runTask(receiver.start());
            QFAIL("a start without a LAN address succeeded");
        } catch (const TransferNetworkError& e) {
            QCOMPARE(e.text(), QStringLiteral("Conecta los dos dispositivos a la misma red Wi-Fi e "
                                              "inténtalo de nuevo."));
        }
        // A failed start must leave nothing listening.
        QVERIFY(!receiver.serving());
    }
}

void TransferReceiverTest::expiryAndClose() {
    ReceiverOptions options = loopbackOptions();
    // 50 ms makes the session expire by its own timer while result() is waiting, with no call to
    // expire().
    options.lifetimeMs = 50;
    ProviderTransferReceiver expiring(options);
    const QString link = test::runTask(expiring.start());
    const int port = expiring.port();
    try {
        test::runTask(expiring.result());
        QFAIL("an expired session yielded a provider");
    } catch (const TimeoutError& e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("El QR ha caducado. Genera uno nuevo para continuar."));
    }
    // The port may close a little after result() has thrown, so it is polled here. After an
    // awaited close(), further down, a single check has to suffice.
    QTRY_VERIFY(!canConnect(port));

    ProviderTransferReceiver closing(loopbackOptions());
    const PairingOffer offer = loopbackOffer(test::runTask(closing.start()));
    test::runTask(closing.close());
    // A second close() must end normally, so callers need not keep track of whether they have
    // closed already.
    test::runTask(closing.close());
    QVERIFY(!canConnect(offer.endpoint().port()));
    // The session id can still be read after closing and is the one that was in the link.
    QCOMPARE(closing.sessionId(), std::optional<QString>(offer.sessionId()));
}

void TransferReceiverTest::senderFailures() {
    ProviderTransferReceiver receiver(loopbackOptions());
    const PairingOffer offer = loopbackOffer(test::runTask(receiver.start()));
    // This send succeeds and completes the session. It is needed only because completion closes
    // the listener, which turns the offer's port into one where nobody answers.
    test::runTask(ProviderTransferSender::send(offer, xtream()));
    const QString refused = QStringLiteral(
        "No se pudo enviar el proveedor. Comprueba que el QR siga activo y que ambos dispositivos "
        "estén en la misma red.");

    // A receiver that answers 410, and one that is gone.
    test::FixtureServer finished;
    finished.on(QStringLiteral("/source-transfer"), test::FixtureReply::json("", 410));
    QUrl gone = offer.endpoint();
    // Without this wait the second case could still reach the finished receiver and get a 410 from
    // it, which would only repeat the first case.
    QTRY_VERIFY(!canConnect(gone.port()));
    QUrl answered = offer.endpoint();
    answered.setPort(finished.port());
    // Both failures must give the same text, so what the user reads does not depend on whether the
    // receiver refused or was unreachable.
    for (const QUrl& endpoint : {answered, gone}) {
        try {
            test::runTask(ProviderTransferSender::send(
                PairingOffer(endpoint, offer.sessionId(), offer.secret()), xtream()));
            QFAIL("the send succeeded");
        } catch (const TransferNetworkError& e) {
            QCOMPARE(e.text(), refused);
        }
    }
}

void TransferReceiverTest::senderStopsAtItsTimeLimit() {
    test::FixtureServer drip;
    // Sixty-four bytes at one a second make a reply of about a minute. The gaps of 1000 ms are
    // shorter than the 1500 ms limit below, so a limit on silence alone would never fire; only one
    // on the whole exchange can.
    test::FixtureReply reply = test::FixtureReply::json(QByteArray(64, ' '), 202);
    reply.chunkSize = 1;
    reply.chunkDelay = std::chrono::milliseconds(1000);
    reply.chunked = true;
    drip.on(QStringLiteral("/source-transfer"), reply);
    QUrl endpoint(QStringLiteral("http://127.0.0.1/source-transfer"));
    endpoint.setPort(drip.port());
    const PairingOffer offer(endpoint, QString(32, u's'), QByteArray(32, 'k'));
    SenderOptions options;
    options.timeoutMs = 1500;
    QElapsedTimer elapsed;
    elapsed.start();
    QVERIFY_THROWS_EXCEPTION(TimeoutError,
                             test::runTask(ProviderTransferSender::send(offer, xtream(), options)));
    // The lower bound leaves 100 ms of slack for timer granularity and shows that the sender did
    // wait. The upper one is generous to a slow machine yet far below the minute the reply would
    // take.
    QVERIFY(elapsed.elapsed() >= 1400);
    QVERIFY(elapsed.elapsed() < 6000);
}

void TransferReceiverTest::keepsServingUnderAFlood() {
    // The receiver's own limits, the sender's own 8 s.
    ReceiverOptions options = loopbackOptions();
    options.serverLimits = TransferServerLimits();
    ProviderTransferReceiver receiver(options);
    const PairingOffer offer = loopbackOffer(test::runTask(receiver.start()));
    const int port = receiver.port();

    // Eight peers dripping a head byte a second and two hundred idle ones,
    // all from this one address, held open across the sends below.
    test::LanFlood flood(quint16(port), {});
    // Measuring starts only once the flood stands; otherwise the first requests could slip through
    // before there is any pressure.
    QTRY_VERIFY_WITH_TIMEOUT(flood.settled(), 20000);

    // Requests of other sessions first: each is answered, one after another.
    const QByteArray other = post("/source-transfer", paddedBody(600));
    QElapsedTimer elapsed;
    qint64 slowest = 0;
    for (int i = 0; i < 5; ++i) {
        elapsed.restart();
        // A 403 leaves the session open, so these five requests do not use up the one provider the
        // real send needs.
        QCOMPARE(exchange(port, other, SenderOptions::kSendTimeoutMs).status, 403);
        slowest = std::max(slowest, elapsed.elapsed());
    }
    // Read before the real send, so that the logged numbers describe the flood and the five
    // refusals alone.
    const lan::ConnectionCounts counts = receiver.serverCounts();
    // Then the real send, within the sender's limit.
    elapsed.restart();
    test::runTask(ProviderTransferSender::send(offer, xtream()));
    const qint64 send = elapsed.elapsed();
    QCOMPARE(test::runTask(receiver.result()), xtream());
    qInfo("flood of 8 dripping and 200 idle peers: slowest of 5 refusals %lld ms, send %lld ms; "
          "accepted %lld, dropped %lld, refused %lld, cut %lld",
          slowest, send, counts.accepted, counts.dropped, counts.refused, counts.cut);
    QVERIFY(send < SenderOptions::kSendTimeoutMs);
    // Shows that the flood really pushed the server into dropping connections. Without it the test
    // could pass with no load on the server at all.
    QVERIFY(counts.dropped > 0);
}

void TransferReceiverTest::answersUnderHeadsFromTheSendersAddress() {
    // The receiver's own limits but for the deadlines, set far beyond the
    // probes' patience: an answer that comes never waited for a flood
    // connection to be cut by time.
    constexpr int kDeadlineMs = 120000;
    ReceiverOptions options = loopbackOptions();
    options.serverLimits = TransferServerLimits();
    options.serverLimits.requestDeadlineMs = kDeadlineMs;
    options.serverLimits.connectionDeadlineMs = kDeadlineMs;
    ProviderTransferReceiver receiver(options);
    const PairingOffer offer = loopbackOffer(test::runTask(receiver.start()));
    const int port = receiver.port();
    // 300 heads that never end from 127.0.0.1, the sender's own address,
    // made again as fast as the receiver drops them.
    test::ThreadedFlood flood(quint16(port), 300,
                              "POST /source-transfer HTTP/1.1\r\nHost: x\r\nX-Slow: a",
                              QStringList(4, QStringLiteral("127.0.0.1")));
    // The count passes 300 only when the server has taken in as many connections as the flood
    // holds, so the probes meet it at full strength.
    QTRY_VERIFY_WITH_TIMEOUT(receiver.serverCounts().accepted >= 300, 30000);

    // Probes from the same address while the flood renews itself. Until its request
    // has come, a probe's connection looks like one more of the flood's heads: a probe
    // held up between its handshake and its request on a loaded machine may be dropped
    // as one, and asks once more, as its user would.
    int answered = 0;
    int askedAgain = 0;
    for (int i = 0; i < 10; ++i) {
        // Two attempts at most for each of the ten probes, so a receiver that dropped them
        // regularly would still fail the final count.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The probe blocks on its own thread while QTRY_VERIFY keeps this thread's events
            // running. Each of its waits is at most 30 s and the wait around it 60 s, both well
            // short of the 120 s after which flood connections would be cut by time.
            auto probe = std::async(std::launch::async, [port] {
                return exchange(port, "GET /source-transfer HTTP/1.1\r\nHost: x\r\n\r\n",
                                kDeadlineMs / 4)
                    .status;
            });
            QTRY_VERIFY_WITH_TIMEOUT(probe.wait_for(std::chrono::seconds(0)) ==
                                         std::future_status::ready,
                                     kDeadlineMs / 2);
            const int status = probe.get();
            if (status == 404) {
                ++answered;
                break;
            }
            // Only a connection closed unanswered is asked again; any other answer fails.
            if (status > 0)
                break;
            // Reached for 0, a connection closed without an answer, and for -1, one that was never
            // made.
            ++askedAgain;
        }
    }
    const lan::ConnectionCounts counts = receiver.serverCounts();
    test::runTask(ProviderTransferSender::send(offer, xtream()));
    QCOMPARE(test::runTask(receiver.result()), xtream());
    qInfo("300 unfinished heads from the sender's address: %d of 10 probes answered, %d asked "
          "again; %lld connections, accepted %lld, dropped %lld, refused %lld, cut %lld",
          answered, askedAgain, flood.opened(), counts.accepted, counts.dropped, counts.refused,
          counts.cut);
    // Checked last, so that the line with the counts is logged even when a probe went unanswered.
    QCOMPARE(answered, 10);
}

void TransferReceiverTest::acceptedBeforeExpiryIsTheResult() {
    ProviderTransferReceiver receiver(loopbackOptions());
    const QString link = test::runTask(receiver.start());
    // The offer keeps its LAN address, since only its id and secret are used here; exchange() goes
    // to loopback by itself.
    const PairingOffer offer = PairingOffer::parse(link);
    // The request is sealed and posted by hand because the normal sender runs through runTask(),
    // which could process events and deliver the hand-over too early for this test.
    const QByteArray body = sealedTransferRequest(offer.sessionId(), offer.secret(), xtream());
    // The request is accepted on a server thread while this thread runs no
    // events: its hand-over waits here as the expiry comes first.
    QCOMPARE(exchange(receiver.port(), post("/source-transfer", body)).status, 202);
    // The provider is accepted but not yet delivered. The expiry must find it in the gate and let
    // it stand, or the sender would have its 202 while the user sees an expired code.
    receiver.expire();
    QCOMPARE(test::runTask(receiver.result()), xtream());
    QVERIFY(receiver.completed());

    // Expired first: the next valid request is told the session is over.
    ProviderTransferReceiver late(loopbackOptions());
    const PairingOffer lateOffer = PairingOffer::parse(test::runTask(late.start()));
    const int port = late.port();
    late.expire();
    const QByteArray lateBody =
        sealedTransferRequest(lateOffer.sessionId(), lateOffer.secret(), xtream());
    const int status = exchange(port, post("/source-transfer", lateBody)).status;
    // Expiry also shuts the server down, and the request may arrive before or after that: 410 if
    // it is still answered, 0 or -1 if not. A 202 is what must not happen.
    QVERIFY2(status == 410 || status <= 0, qPrintable(QString::number(status)));
    QVERIFY_THROWS_EXCEPTION(TimeoutError, test::runTask(late.result()));
}

void TransferReceiverTest::gateDecidesAcceptOrExpiryOnce() {
    // An accept on another thread racing the expiry: whichever wins, the
    // sender's answer and the session's outcome agree.
    int accepts = 0;
    for (int round = 0; round < 300; ++round) {
        // A gate decides only once, so each round needs a new one.
        TransferSessionGate gate;
        gate.open(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEF"), QByteArray(32, 'k'));
        // Two flags make the start close: ready shows that the other thread is running, go
        // releases it. Without them the time to start a thread would let the expiry win nearly
        // every round.
        std::atomic<bool> ready{false};
        std::atomic<bool> go{false};
        auto accepted = std::async(std::launch::async, [&gate, &ready, &go] {
            ready = true;
            while (!go) {
            }
            return gate.accept(xtream());
        });
        while (!ready) {
        }
        go = true;
        // A varying head start for the accept, so that both orders occur.
        std::atomic<int> spun{0};
        // The delay runs from 0 to 29 x 200 = 5800 steps and repeats every 30 rounds, ten times in
        // all. The atomic counter makes each step real work.
        for (int spin = 0; spin < (round % 30) * 200; ++spin)
            spun.fetch_add(1, std::memory_order_relaxed);
        // expire() returns the provider if one was accepted before it and nothing otherwise. Its
        // result and that of accept() are the two views that have to agree.
        const std::optional<SavedProvider> expiredWith = gate.expire();
        // get() also waits for the other thread, which must be done with the gate before the round
        // ends and the gate is destroyed.
        const bool wasAccepted = accepted.get();
        QCOMPARE(expiredWith.has_value(), wasAccepted);
        QCOMPARE(gate.completed(), wasAccepted);
        // Either way the session is over for any later provider.
        QVERIFY(!gate.accept(xtream()));
        QVERIFY(!gate.credentials());
        accepts += wasAccepted ? 1 : 0;
    }
    // The split is only logged: which side wins depends on the scheduler, so a required share
    // would fail at random.
    qInfo("accept won %d of 300 races against the expiry", accepts);
}

void TransferReceiverTest::refusesUnsafeProviders_data() {
    QTest::addColumn<QByteArray>("plaintext");
    QTest::addColumn<QString>("text"); // empty: accepted
    const QString invalid = QStringLiteral("El proveedor recibido no es válido.");
    const QString content = QStringLiteral("Contenido no válido.");
    // The arguments go into the JSON text as they are. A row that writes \\n therefore puts the
    // JSON escape \n into the document, and the line feed appears only when it is decoded.
    const auto xtreamJson = [](const QByteArray& id, const QByteArray& name,
                               const QByteArray& server, const QByteArray& user = "ana",
                               const QByteArray& password = "pw") {
        return "{\"id\":\"" + id + "\",\"name\":\"" + name +
               "\",\"source\":{\"type\":\"xtream\",\"serverUrl\":\"" + server +
               "\",\"username\":\"" + user + "\",\"password\":\"" + password + "\"}}";
    };
    // An m3u provider has two names. The outer one is always "Casa" here and the argument is the
    // inner one, so these rows show that the inner name has to meet the rules as well.
    const auto m3uJson = [](const QByteArray& name, const QByteArray& playlist,
                            const QByteArray& guide) {
        return "{\"id\":\"abcDEF12_-\",\"name\":\"Casa\",\"source\":{\"type\":\"m3u\","
               "\"name\":\"" +
               name + "\",\"playlistUrl\":\"" + playlist + "\",\"epgUrl\":\"" + guide + "\"}}";
    };
    const QByteArray ok = xtreamJson("abcDEF12_-", "Casa", "http://tv.example:8080");
    QTest::newRow("valid") << ok << QString();
    QTest::newRow("host and port without scheme")
        << xtreamJson("abcDEF12_-", "Casa", "tv.example:8080/") << QString();
    QTest::newRow("https in capitals")
        << xtreamJson("abcDEF12_-", "Casa", "HTTPS://tv.example") << QString();
    QTest::newRow("valid m3u") << m3uJson("Lista", "https://x.example/a.m3u",
                                          "http://x.example/guide.xml")
                               << QString();
    QTest::newRow("id with a final line feed")
        << xtreamJson("abcDEF12_-\\n", "Casa", "http://tv.example") << invalid;
    // The mark stands before the JSON, so the document itself is refused, with the other message.
    // Further down the same mark inside a name is valid JSON and fails the check of the values.
    QTest::newRow("leading byte order mark") << "\xEF\xBB\xBF" + ok << content;
    QTest::newRow("not JSON") << QByteArray("{\"id\"") << content;
    QTest::newRow("file server") << xtreamJson("abcDEF12_-", "Casa", "file:///etc/passwd")
                                 << invalid;
    QTest::newRow("javascript server")
        << xtreamJson("abcDEF12_-", "Casa", "javascript:alert(1)") << invalid;
    QTest::newRow("data playlist")
        << m3uJson("Lista", "data:text/plain,#EXTM3U", "http://x.example/g.xml") << invalid;
    QTest::newRow("file guide") << m3uJson("Lista", "http://x.example/a.m3u", "FILE:/etc/passwd")
                                << invalid;
    QTest::newRow("line break in the server")
        << xtreamJson("abcDEF12_-", "Casa", "http://tv.example\\r\\nX-A: b") << invalid;
    QTest::newRow("line feed in the guide")
        << m3uJson("Lista", "http://x.example/a.m3u", "http://x.example/\\ng") << invalid;
    QTest::newRow("NUL in the name")
        << xtreamJson("abcDEF12_-", "Ca\\u0000sa", "http://tv.example") << invalid;
    QTest::newRow("override mark in the name")
        << xtreamJson("abcDEF12_-", "Casa\\u202Egpj.exe", "http://tv.example") << invalid;
    QTest::newRow("isolate mark in the list name")
        << m3uJson("Li\\u2067sta", "http://x.example/a.m3u", "http://x.example/g.xml") << invalid;
    QTest::newRow("line feed in the user")
        << xtreamJson("abcDEF12_-", "Casa", "http://tv.example", "ana\\nroot") << invalid;
    // The form's rules: what it would not save is not saved from elsewhere.
    const auto server = [&](const QByteArray& url) {
        return xtreamJson("abcDEF12_-", "Casa", url);
    };
    const auto named = [&](const QByteArray& name) {
        return xtreamJson("abcDEF12_-", name, "http://tv.example");
    };
    const auto login = [&](const QByteArray& user, const QByteArray& password) {
        return xtreamJson("abcDEF12_-", "Casa", "http://tv.example", user, password);
    };
    QTest::newRow("empty server") << server("") << invalid;
    QTest::newRow("blank server") << server("  ") << invalid;
    QTest::newRow("path without a host") << server("/etc/passwd") << invalid;
    QTest::newRow("two slashes without a scheme") << server("//tv.example/x") << invalid;
    QTest::newRow("javascript with digits") << server("javascript:80/alert(1)") << invalid;
    QTest::newRow("file with digits") << server("file:80/etc/passwd") << invalid;
    QTest::newRow("line separator in the server")
        << server("http://tv.example/\\u2028x") << invalid;
    QTest::newRow("zero-width space in the server")
        << server("http://tv.\\u200Bexample") << invalid;
    QTest::newRow("local host and port") << server("localhost:8080") << QString();
    QTest::newRow("address and port") << server("192.168.1.9:25461/") << QString();
    QTest::newRow("tab in the user") << login("ana\\tx", "pw") << invalid;
    // Percent-encoded line breaks are refused in the user name, though they are harmless
    // characters as written. A password may contain the same "%0d", as a row below shows.
    QTest::newRow("encoded line break in the user") << login("ana%0d%0aX-A:%20b", "pw") << invalid;
    QTest::newRow("line separator in the user") << login("ana\\u2028x", "pw") << invalid;
    QTest::newRow("line separator in the password") << login("ana", "p\\u2029w") << invalid;
    QTest::newRow("empty user") << login("", "pw") << invalid;
    QTest::newRow("encoded percent in a password") << login("ana", "p%0dw") << QString();
    QTest::newRow("only a zero-width space") << named("\\u200B") << invalid;
    QTest::newRow("only soft hyphens") << named("\\u00AD \\u00AD") << invalid;
    // The two surrogate pairs are U+E0041 and U+E0042, which have no visible form. Checking each
    // half by itself would not reveal that the name shows nothing.
    QTest::newRow("only tag characters") << named("\\uDB40\\uDC41\\uDB40\\uDC42") << invalid;
    QTest::newRow("left-to-right mark") << named("Casa\\u200E") << invalid;
    QTest::newRow("arabic letter mark") << named("\\u061CCasa") << invalid;
    QTest::newRow("byte order mark inside the name") << named("Ca\\uFEFFsa") << invalid;
    QTest::newRow("annotation anchor in the name") << named("Casa\\uFFF9x") << invalid;
    QTest::newRow("annotated inner name")
        << m3uJson("Li\\uFFF9sta\\uFFFAx\\uFFFB", "http://x.example/a.m3u",
                   "http://x.example/g.xml")
        << invalid;
    QTest::newRow("line separator in the name") << named("Ca\\u2028sa") << invalid;
    // The limit is 80 characters: 81 are refused here, and an inner name of exactly 80 is accepted
    // below.
    QTest::newRow("name of 81") << named(QByteArray(81, 'n')) << invalid;
    // Combining marks and accented letters belong to ordinary names, so the checks for invisible
    // characters must leave them alone.
    QTest::newRow("name with an accent and a mark") << named("Cafe\\u0301 \\u00F1") << QString();
    QTest::newRow("inner name of 10000")
        << m3uJson(QByteArray(10000, 'l'), "http://x.example/a.m3u", "http://x.example/g.xml")
        << invalid;
    QTest::newRow("inner name of 80")
        << m3uJson(QByteArray(80, 'l'), "http://x.example/a.m3u", "http://x.example/g.xml")
        << QString();
    QTest::newRow("invisible inner name")
        << m3uJson("\\u200B", "http://x.example/a.m3u", "http://x.example/g.xml") << invalid;
    QTest::newRow("empty playlist") << m3uJson("Lista", "", "http://x.example/g.xml") << invalid;
    // Unlike a server address, a playlist address must state its scheme.
    QTest::newRow("playlist without a scheme")
        << m3uJson("Lista", "x.example/a.m3u", "http://x.example/g.xml") << invalid;
    QTest::newRow("data guide with digits")
        << m3uJson("Lista", "http://x.example/a.m3u", "data:1/x") << invalid;
    // The guide is optional, so an empty one is accepted where an empty playlist is refused.
    QTest::newRow("empty guide is none")
        << m3uJson("Lista", "http://x.example/a.m3u", "") << QString();
}

void TransferReceiverTest::refusesUnsafeProviders() {
    QFETCH(QByteArray, plaintext);
    QFETCH(QString, text);
    // The decoder is called directly first, as only there can the exact text be compared; the
    // exchange over HTTP below shows just a status.
    try {
        decodeReceivedProvider(plaintext);
        QVERIFY2(text.isEmpty(), "refused nothing");
    } catch (const TransferFormatError& e) {
        QCOMPARE(e.text(), text);
    }
    // Over HTTP: 400 for a refused provider, and the session stays open.
    ProviderTransferReceiver receiver(loopbackOptions());
    const PairingOffer offer = PairingOffer::parse(test::runTask(receiver.start()));
    // The plaintext is sealed with the right secret and session id, so opening the box succeeds
    // and the outcome depends on the provider alone.
    const QByteArray body = transferRequestJson(
        offer.sessionId(), sealBox(offer.secret(), plaintext, offer.sessionId().toUtf8()));
    const int status = exchange(receiver.port(), post("/source-transfer", body)).status;
    QCOMPARE(status, text.isEmpty() ? 202 : 400);
    QCOMPARE(receiver.completed(), text.isEmpty());
}

void TransferReceiverTest::servesASenderUnderFramingTricks_data() {
    QTest::addColumn<QByteArray>("attack");
    QTest::addColumn<int>("reading"); // test::AttackPlan::Reading
    // Only a head; each row that uses it adds its own chunks.
    const QByteArray chunked =
        "POST /source-transfer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    const int all = int(test::AttackPlan::Reading::All);
    // Chunk data that looks like the end of a body: the size says more follows.
    QTest::newRow("chunk data that ends a body") << chunked + "5\r\n0\r\n\r\n\r\n" << all;
    // The nine bytes "ab\r\n0\r\n\r\n" are the chunk's data, not its end, just as the five in the
    // row above are. No chunk of size 0 follows, so a server that counts correctly goes on
    // waiting, while one that searches for the ending would stop too early.
    QTest::newRow("chunk data that holds an end") << chunked + "9\r\nab\r\n0\r\n\r\n\r\n" << all;
    QTest::newRow("two lengths") << QByteArray("POST /source-transfer HTTP/1.1\r\nHost: x\r\n"
                                               "Content-Length: 16000\r\nContent-Length: 0\r\n\r\n")
                                 << all;
    QTest::newRow("two codings")
        << QByteArray("POST /source-transfer HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                      "Transfer-Encoding: identity\r\n\r\n")
        << all;
    // A complete request of another session, so the server has an answer to write to a peer that
    // does not take it.
    QTest::newRow("a peer that reads nothing")
        << post("/source-transfer", paddedBody(600)) << int(test::AttackPlan::Reading::None);
}

void TransferReceiverTest::servesASenderUnderFramingTricks() {
    QFETCH(QByteArray, attack);
    QFETCH(int, reading);
    // The receiver's own limits (four threads), the sender's own 8 s.
    ReceiverOptions options = loopbackOptions();
    options.serverLimits = TransferServerLimits();
    ProviderTransferReceiver receiver(options);
    const PairingOffer offer = loopbackOffer(test::runTask(receiver.start()));
    // Three times as many as the server has threads, renewed as they end.
    test::AttackPlan plan;
    // Three for each worker, so there is one for every thread and more waiting behind.
    plan.count = 3 * options.serverLimits.workers;
    plan.request = attack;
    plan.reading = test::AttackPlan::Reading(reading);
    // The flood lives until the end of the test, so it is still renewing its connections while the
    // provider is sent.
    test::RenewingAttack flood(quint16(receiver.port()), plan);
    // The send starts only when the server has taken in at least as many connections as the plan
    // holds, so it has to compete with all of them.
    QTRY_VERIFY_WITH_TIMEOUT(receiver.serverCounts().accepted >= plan.count, 10000);

    QElapsedTimer elapsed;
    elapsed.start();
    test::runTask(ProviderTransferSender::send(offer, xtream()));
    const qint64 send = elapsed.elapsed();
    QCOMPARE(test::runTask(receiver.result()), xtream());
    const lan::ConnectionCounts counts = receiver.serverCounts();
    qInfo("%d renewed attackers: send took %lld ms; %d connections, malformed %lld, cut %lld",
          plan.count, send, flood.opened(), counts.malformed, counts.cut);
    QVERIFY(send < SenderOptions::kSendTimeoutMs);
}

// The tests need an event loop for timers and sockets but no display, so they run under
// QCoreApplication and work on machines without a screen.
QTEST_GUILESS_MAIN(TransferReceiverTest)
#include "tst_transfer_receiver.moc"

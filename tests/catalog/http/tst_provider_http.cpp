// Provider HTTP access against the fixture server: download texts, friendly texts, redirects,
// streamed bodies, stalls, gzip and deflate, size cap, closing, and use from a background worker.
#include "catalog/http/provider_http.h"
#include "common/await_task.h"
#include "common/translation.h"
#include "common/worker_pool.h"
#include "support/fixture_server.h"
#include "support/raw_http_server.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <mutex>
#include <zlib.h>

using namespace vindrel;
using namespace vindrel::catalog;
using namespace vindrel::test;
using namespace std::chrono_literals;

namespace {

// The expected texts are the literal Spanish wordings that m3uErrorTexts() must yield, so they
// only match while the app language is the one initTestCase sets.
const QString kM3uInvalid = QStringLiteral("La dirección de la lista M3U no es válida.");
const QString kM3uTimedOut =
    QStringLiteral("La lista M3U no ha respondido a tiempo. Inténtalo de nuevo.");
const QString kM3uUnavailable = QStringLiteral("La lista M3U no está disponible ahora mismo.");
const QString kM3uCannotConnect =
    QStringLiteral("No se pudo conectar con la lista M3U. Revisa la dirección y tu conexión.");

// From here on, the texts are those that guardProviderRequest and friendlyProviderError choose for
// API requests; they speak of the provider instead of the playlist.
const QString kTimedOut =
    QStringLiteral("Tu proveedor no ha respondido a tiempo. Inténtalo de nuevo.");
const QString kRejected =
    QStringLiteral("Tu proveedor ha rechazado el acceso. Revisa el usuario y la contraseña.");
const QString kUnavailable =
    QStringLiteral("Tu proveedor no está disponible ahora mismo. Inténtalo más tarde.");
const QString kUnreadable = QStringLiteral("Tu proveedor ha enviado datos que no se pueden leer.");
const QString kCannotConnect =
    QStringLiteral("No se pudo conectar con tu proveedor. Revisa la dirección y tu conexión.");

// The stream is taken by value, so the coroutine frame owns it across every suspension. A failure
// in the middle of the body leaves through nextChunk and passes on to the caller.
QCoro::Task<QByteArray> drain(DownloadStream stream) {
    QByteArray all;
    // Only an empty optional ends the loop. A chunk that is present but holds no bytes would just
    // add nothing.
    while (std::optional<QByteArray> chunk = co_await stream.nextChunk())
        all += *chunk;
    co_return all;
}

// The URL is copied into the coroutine, but the client is only referenced, so it must outlive the
// task. The limit covers the wait for the head alone; the body is governed by the client's
// inactivity time-out.
QCoro::Task<QByteArray> download(ProviderHttpClient& client, QString url,
                                 std::chrono::milliseconds limit = kDownloadHeadTimeout) {
    DownloadStream stream = co_await downloadStream(client, url, m3uErrorTexts(), limit);
    co_return co_await drain(std::move(stream));
}

// The failure text of a task that must fail with UserFacingError.
template <class T> QString userError(QCoro::Task<T> task) {
    // Any outcome is turned into a string. A wrong kind of exception, or none at all, therefore
    // shows up as a readable difference in QCOMPARE instead of ending the test run.
    try {
        waitForTask(std::move(task));
    } catch (const UserFacingError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("unexpected failure: ") + QString::fromUtf8(e.what());
    }
    // Reached when the task finishes normally; its result is thrown away.
    return QStringLiteral("no failure");
}

// The status is given twice: inside the message and as its own argument. friendlyProviderError
// must go by the argument alone, which guardKeepsOwnTexts checks.
RequestException statusFailure(const QUrl& url, int status) {
    return RequestException(QStringLiteral("Request to ") + url.toString() +
                                QStringLiteral(" failed with status code ") +
                                QString::number(status) + u'.',
                            status);
}

// A provider API request the way the Xtream layer makes one: status 200 or RequestException.
QCoro::Task<QByteArray> apiRequest(ProviderHttpClient& client, QUrl url,
                                   std::chrono::milliseconds limit,
                                   qint64 cap = kMaxProviderBodyBytes) {
    ProviderRequest request;
    request.url = url;
    request.headTimeout = limit;
    ProviderBody body = co_await client.fetch(request, cap);
    // Anything but 200 is a failure here, even another success status such as 204, which
    // downloadStream accepts in downloadSuccesses.
    if (body.status != 200)
        throw statusFailure(url, body.status);
    co_return body.body;
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort() {
    // Port 0 lets the system pick a free port. Its number has to be read before close(), because a
    // server that no longer listens reports port 0.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// Warnings logged while a test collects them (any thread).
std::mutex warningsMutex;
// Points into the living WarningCollector, or is null when nothing collects. There is a single
// slot, so two collectors must not exist at the same time.
QStringList* collectedWarnings = nullptr;
QtMessageHandler previousHandler = nullptr;

// Runs on whichever thread logs. Warnings are copied into the list and every message is still
// handed on, so the normal test output stays complete.
void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    {
        std::lock_guard lock(warningsMutex);
        if (collectedWarnings && type == QtWarningMsg)
            collectedWarnings->append(message);
    }
    // The mutex is already released here, so other threads that log need not wait for this message
    // to be written out.
    if (previousHandler)
        previousHandler(type, context, message);
}

// Collects for as long as the object lives. Its address is published in the constructor, and no
// copy would be registered in its place.
struct WarningCollector {
    QStringList warnings;
    WarningCollector() {
        std::lock_guard lock(warningsMutex);
        // The target is set before the handler is installed, so the first message that reaches the
        // handler already has a list to go to.
        collectedWarnings = &warnings;
        previousHandler = qInstallMessageHandler(collectWarnings);
    }
    ~WarningCollector() {
        // The old handler comes back first; then the pointer is cleared under the lock, before the
        // list it points to is destroyed.
        qInstallMessageHandler(previousHandler);
        std::lock_guard lock(warningsMutex);
        collectedWarnings = nullptr;
    }
    // The copy is made while the lock is held, so a warning arriving from another thread cannot
    // change the list during the copy.
    QStringList taken() {
        std::lock_guard lock(warningsMutex);
        return warnings;
    }
};

} // namespace

// Qt Test runs each private slot as a test, and one with a _data twin once per row. Tests that
// need a server start their own, so request counts begin at zero.
class ProviderHttpTest : public QObject {
    Q_OBJECT
  private slots:
    // Runs once before all tests. Without it the literal Spanish comparisons would depend on the
    // language that happens to be set.
    void initTestCase() { appLanguageNotifier().setValue(AppLanguage::es); }

    void downloadTexts_data() {
        // Routes with a leading slash are served by the fixture server. The words "refused" and
        // "ftp" are replaced in the test by built addresses, and "not a url" is passed on as it
        // stands.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("expected");
        QTest::newRow("404") << "/404" << kM3uUnavailable;
        QTest::newRow("500") << "/500" << kM3uUnavailable;
        QTest::newRow("head too late") << "/late" << kM3uTimedOut;
        QTest::newRow("refused connection") << "refused" << kM3uCannotConnect;
        QTest::newRow("ftp") << "ftp" << kM3uInvalid;
        QTest::newRow("no URL") << "not a url" << kM3uInvalid;
        QTest::newRow("cut mid-body") << "/cut" << kM3uCannotConnect;
    }
    void downloadTexts() {
        QFETCH(QString, route);
        QFETCH(QString, expected);
        FixtureServer server;
        server.on(QStringLiteral("/404"), FixtureReply::text("missing", 404));
        server.on(QStringLiteral("/500"), FixtureReply::text("boom", 500));
        FixtureReply late = FixtureReply::text("#EXTM3U\n");
        // Ten times the 200 ms limit used for this row, so the time-out is certain to come before
        // the head.
        late.headDelay = 2s;
        server.on(QStringLiteral("/late"), late);
        FixtureReply cut = FixtureReply::text(QByteArray(10000, 'x'));
        // Closes after 100 of 10000 bytes. The head is a good 200, so this row covers a failure
        // that comes after the answer has begun.
        cut.closeAfter = 100;
        server.on(QStringLiteral("/cut"), cut);

        QString url = server.baseUrl() + route;
        if (route == u"refused")
            url = QStringLiteral("http://127.0.0.1:%1/list.m3u").arg(closedPort());
        else if (route == u"ftp")
            url = QStringLiteral("ftp://127.0.0.1:%1/list.m3u").arg(server.port());
        else if (!route.startsWith(u'/'))
            url = route;

        ProviderHttpClient client;
        // Only the late head is about the time limit; the other answers may come slowly.
        const std::chrono::milliseconds limit = expected == kM3uTimedOut ? 200ms : 10s;
        QCOMPARE(userError(download(client, url, limit)), expected);
        // An address that is not valid must be turned down before anything is sent, not after a
        // failed attempt.
        if (expected == kM3uInvalid)
            QCOMPARE(server.requests().size(), 0);
    }

    void failedAnswersEndQuietly_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<bool>("chunked");
        // The rows differ in what is left unread when the status is refused: a few bytes, nothing,
        // a body of 300000 bytes, and one sent in chunks.
        QTest::newRow("404, a line") << 404 << 9 << false;
        QTest::newRow("404, nothing") << 404 << 0 << false;
        QTest::newRow("404, a page") << 404 << 300000 << false;
        QTest::newRow("503, chunked") << 503 << 2000 << true;
    }
    // A guide or playlist that is not there: the failure text, and the transfer dropped
    // without the network layer complaining about how it was ended.
    void failedAnswersEndQuietly() {
        QFETCH(int, status);
        QFETCH(int, bodyBytes);
        QFETCH(bool, chunked);
        FixtureServer server;
        FixtureReply reply = FixtureReply::text(QByteArray(bodyBytes, 'x'), status);
        reply.chunked = chunked;
        server.on(QStringLiteral("/missing.xml"), reply);
        // Declared outside the loop, so it outlives every client and also catches warnings logged
        // while a client is being destroyed.
        WarningCollector collector;
        for (int i = 0; i < 25; ++i) {
            // A fresh client each round means that dropping the transfer and tearing down the
            // client are both exercised 25 times per row.
            ProviderHttpClient client;
            QCOMPARE(userError(download(client, server.baseUrl() + "/missing.xml")),
                     kM3uUnavailable);
        }
        const QStringList warnings = collector.taken();
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(u'\n')));
    }

    void downloadSuccesses() {
        FixtureServer server;
        server.on(QStringLiteral("/list.m3u"),
                  FixtureReply::text("#EXTM3U\n").header("X-Provider", "Fixture"));
        server.on(QStringLiteral("/empty"), FixtureReply::text("", 204));
        ProviderHttpClient client;

        // Blanks around and the scheme in capitals are accepted.
        const QString url = QStringLiteral("  HTTP://127.0.0.1:%1/list.m3u ").arg(server.port());
        // downloadStream finishes once the head is there, so status and headers can be checked
        // before the body is read. That has to happen before drain takes the stream over.
        DownloadStream stream = waitForTask(downloadStream(client, url, m3uErrorTexts()));
        QCOMPARE(stream.status(), 200);
        // Sent as X-Provider and looked up in small letters: header names must be found regardless
        // of their case.
        QCOMPARE(stream.headers().value(QStringLiteral("x-provider")), QStringLiteral("Fixture"));
        QCOMPARE(waitForTask(drain(std::move(stream))), QByteArray("#EXTM3U\n"));

        // A 204 with no body is a success for a download and gives empty bytes, not an error.
        QCOMPARE(waitForTask(download(client, server.baseUrl() + QStringLiteral("/empty"))),
                 QByteArray());
    }

    void friendlyTexts_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("expected");
        QTest::newRow("401") << "/401" << kRejected;
        QTest::newRow("403") << "/403" << kRejected;
        QTest::newRow("404") << "/404" << kUnavailable;
        QTest::newRow("500") << "/500" << kUnavailable;
        QTest::newRow("head too late") << "/late" << kTimedOut;
        QTest::newRow("refused connection") << "refused" << kCannotConnect;
        QTest::newRow("invalid address") << "invalid" << kCannotConnect;
        QTest::newRow("body over the cap") << "/big" << kUnreadable;
    }
    void friendlyTexts() {
        QFETCH(QString, route);
        QFETCH(QString, expected);
        FixtureServer server;
        for (int status : {401, 403, 404, 500})
            server.on(u'/' + QString::number(status), FixtureReply::json("{}", status));
        FixtureReply late = FixtureReply::json("[]");
        late.headDelay = 2s;
        server.on(QStringLiteral("/late"), late);
        // 5002 bytes against the cap of 1000 passed below. It is valid JSON all the same, so only
        // its size can make it unreadable.
        server.on(QStringLiteral("/big"), FixtureReply::json(QByteArray(5000, ' ') + "[]"));
        // The same cap without a declared length: a chunked body that keeps growing.
        FixtureReply growing = FixtureReply::json(QByteArray(5000, ' ') + "[]");
        growing.chunked = true;
        // With pieces of 1000 bytes the first one just reaches the cap and the second goes past
        // it, so the limit has to be checked while the body arrives.
        growing.chunkSize = 1000;
        server.on(QStringLiteral("/growing"), growing);

        QUrl url = server.url(route);
        if (route == u"refused")
            url = QUrl(QStringLiteral("http://127.0.0.1:%1/player_api.php").arg(closedPort()));
        else if (route == u"invalid")
            url = QUrl(QStringLiteral("http://"));

        ProviderHttpClient client;
        // Only the late head is about the time limit; the other answers may come slowly.
        const std::chrono::milliseconds limit = expected == kTimedOut ? 200ms : 10s;
        // The cap of 1000 applies to every row, but the other bodies are only two bytes long, so
        // it decides nothing there.
        QCOMPARE(userError(guardProviderRequest(apiRequest(client, url, limit, 1000))), expected);
        if (route == u"/big")
            QCOMPARE(userError(guardProviderRequest(
                         apiRequest(client, server.url(QStringLiteral("/growing")), 1s, 1000))),
                     kUnreadable);
    }

    void guardKeepsOwnTexts() {
        auto own = []() -> QCoro::Task<int> {
            // The co_return after the throw is never reached, but it makes the lambda a coroutine.
            // Without it the exception would leave the call itself, before guardProviderRequest
            // had a task to wait for.
            throw UserFacingError(QStringLiteral("Texto propio."));
            co_return 0;
        };
        QCOMPARE(userError(guardProviderRequest(own())), QStringLiteral("Texto propio."));
        auto format = []() -> QCoro::Task<int> {
            // A format error means that the provider answered with something unusable, so it must
            // get the text for unreadable data and not the one for a failed connection.
            throw FormatError(QStringLiteral("bad UTF-8"));
            co_return 0;
        };
        QCOMPARE(userError(guardProviderRequest(format())), kUnreadable);
        QCOMPARE(friendlyProviderError(statusFailure(QUrl(QStringLiteral("http://h/x")), 403)),
                 kRejected);
        // The status decides, never the words of the message.
        QCOMPARE(friendlyProviderError(
                     RequestException(QStringLiteral("failed with status code 401"), 500)),
                 kUnavailable);
        // No status is passed here, so the 403 in the words must not count and the general text is
        // expected.
        QCOMPARE(friendlyProviderError(RequestException(QStringLiteral("status code 403"))),
                 kUnavailable);
    }

    void redirectChains_data() {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("absolute");
        QTest::addColumn<bool>("works");
        // The limit lies between the rows: five redirects are followed, a sixth is refused.
        QTest::newRow("5 relative") << 5 << false << true;
        QTest::newRow("5 absolute") << 5 << true << true;
        QTest::newRow("6") << 6 << false << false;
    }
    void redirectChains() {
        QFETCH(int, hops);
        QFETCH(bool, absolute);
        QFETCH(bool, works);
        FixtureServer server;
        server.on(QStringLiteral("/list.m3u"), FixtureReply::text("#EXTM3U\n"));
        server.addRedirectChain(QStringLiteral("/r"), hops, QStringLiteral("/list.m3u"),
                                absolute ? FixtureServer::RedirectStyle::absolute
                                         : FixtureServer::RedirectStyle::relative);
        ProviderHttpClient client;
        const QString url = server.baseUrl() + QStringLiteral("/r");
        if (works) {
            QCOMPARE(waitForTask(download(client, url)), QByteArray("#EXTM3U\n"));
            // Each hop is one request and the list itself one more: 5 hops make 6 requests.
            QCOMPARE(server.requests().size(), hops + 1);
        } else {
            QCOMPARE(userError(download(client, url)), kM3uCannotConnect);
            // The chain must be given up before its target is asked for.
            QCOMPARE(server.requestCount(QStringLiteral("/list.m3u")), 0);
        }
    }

    void redirectFromHttpsToHttpIsRefused() {
        FixtureServer plain;
        plain.on(QStringLiteral("/player_api.php"), FixtureReply::json("{}"));
        FixtureServer secure(FixtureServer::Tls::on);
        secure.on(QStringLiteral("/player_api.php"), FixtureReply::json("{\"secure\":1}"));
        secure.on(QStringLiteral("/down"),
                  FixtureReply::redirect(
                      plain.url(QStringLiteral("/player_api.php?password=p")).toEncoded()));
        // A redirect that stays on HTTPS is the counter-check: it works with the same client and
        // certificate, so the refusal of /down is due to the change to plain HTTP.
        secure.addRedirectChain(QStringLiteral("/up"), 1, QStringLiteral("/player_api.php"));

        ProviderHttpClient client;
        client.setSslConfiguration(secure.trustingSslConfiguration());
        QCOMPARE(waitForTask(apiRequest(client, secure.url(QStringLiteral("/up")), 5s)),
                 QByteArray("{\"secure\":1}"));
        QCOMPARE(userError(guardProviderRequest(
                     apiRequest(client, secure.url(QStringLiteral("/down")), 5s))),
                 kCannotConnect);
        // An error text alone would not be enough. The redirect target carries a password in its
        // query, so the plain server must not have been contacted at all.
        QCOMPARE(plain.requests().size(), 0);
    }

    void slowBodyOutlivesHeadLimit() {
        FixtureServer server;
        FixtureReply slow = FixtureReply::text(QByteArray("0123456789").repeated(8));
        slow.chunkSize = 10;
        // About 4 s in all, twice the head limit below; the head limit itself leaves a
        // loaded machine room to send the head, and no gap comes near the body's limit.
        slow.chunkDelay = 500ms;
        server.on(QStringLiteral("/slow.m3u"), slow);
        ProviderHttpClient client;
        client.setBodyInactivityTimeout(5s);
        // A limit of 2 s on the whole transfer would stop it about halfway, so getting all 80
        // bytes shows that it ends with the head.
        QCOMPARE(waitForTask(download(client, server.baseUrl() + QStringLiteral("/slow.m3u"), 2s)),
                 QByteArray("0123456789").repeated(8));
    }

    void stalledBodyTimesOut() {
        FixtureServer server;
        FixtureReply stall = FixtureReply::text(QByteArray(5000, 'g'));
        // The server falls silent after 1000 of 5000 bytes, so the head and some chunks arrive
        // well and only the wait for the next bytes can time out.
        stall.stallAfter = 1000;
        server.on(QStringLiteral("/guide.xml"), stall);
        ProviderHttpClient client;
        client.setBodyInactivityTimeout(300ms);
        // The coroutine reaches its captures through the lambda object, so that object must live
        // until the task is done; the named variable takes care of it.
        auto run = [&]() -> QCoro::Task<qsizetype> {
            DownloadStream stream = co_await downloadStream(
                client, server.baseUrl() + QStringLiteral("/guide.xml"), guideErrorTexts());
            qsizetype got = 0;
            while (std::optional<QByteArray> chunk = co_await stream.nextChunk())
                got += chunk->size();
            co_return got;
        };
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(userError(run()), QStringLiteral("La guía no ha respondido a tiempo."));
        // The lower bound shows that the client really waited, with some room below 300 ms for an
        // early timer. The upper one shows that the shortened limit was used.
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(clock.elapsed() < 5000);
    }

    // The inactivity limit is the server's silence while the reader waits for bytes: a reader
    // that is busy elsewhere for longer (writing what it got) while the body keeps coming
    // is no time-out, though the transfer itself stands still once the read buffer is full.
    void busyReaderIsNoTimeOut() {
        FixtureServer server;
        // The body must be larger than the buffers between server and reader can hold; otherwise
        // it would all have arrived during the pause and the transfer would not stand still.
        FixtureReply big = FixtureReply::text(QByteArray(32 * 1024 * 1024, 'b'));
        big.chunkSize = 256 * 1024;
        server.on(QStringLiteral("/big.m3u"), big);
        ProviderHttpClient client;
        // Long enough that the fixture server's own thread, starved on a loaded
        // machine, does not trip it; the reader is busy for three times as long.
        client.setBodyInactivityTimeout(1500ms);
        auto run = [&]() -> QCoro::Task<qsizetype> {
            DownloadStream stream = co_await downloadStream(
                client, server.baseUrl() + QStringLiteral("/big.m3u"), m3uErrorTexts());
            qsizetype got = 0;
            bool paused = false;
            while (std::optional<QByteArray> chunk = co_await stream.nextChunk()) {
                got += chunk->size();
                // Pauses once, after the first chunk, while most of the body is still to come.
                if (!paused) {
                    paused = true;
                    // Busy for three times the limit: the time itself is what is tested.
                    co_await QCoro::sleepFor(4500ms);
                }
            }
            co_return got;
        };
        QCOMPARE(waitForTask(run()), qsizetype(32 * 1024 * 1024));
    }

    // A reader that stops reading holds the transfer back: the body waits in the server and
    // the socket, never in the client as a whole.
    void unreadBodyHoldsTheServerBack() {
        const QByteArray piece(64 * 1024, 'x');
        // The body has no end: no closing chunk is sent, and the loop runs until a send fails. The
        // piece is captured by value, so the handler has its own copy.
        RawHttpServer server([piece](RawConnection& c) {
            if (!c.send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
                return;
            const QByteArray chunk = RawHttpServer::chunk(piece);
            while (c.send(chunk)) {
            }
        });
        {
            // This scope ends the stream first and then the client, so the check after it sees
            // what the server notices once both are gone.
            ProviderHttpClient client;
            DownloadStream stream = waitForTask(
                downloadStream(client, server.url(QStringLiteral("/list.m3u")), m3uErrorTexts()));
            // One chunk is read first, so the body is known to be flowing before the reader stops.
            QVERIFY(waitForTask(stream.nextChunk()).has_value());
            // Held back for a whole second: the client takes nothing while nobody reads.
            QTRY_VERIFY_WITH_TIMEOUT(server.longestWriteWaitMs() >= 1000, 30000);
            qInfo() << "sent before the client held back:" << server.bytesSent() << "bytes";
            // 32 MiB is 512 pieces of 64 KiB. A client that kept reading would run past it, since
            // the server has no other reason to stop.
            QVERIFY(server.bytesSent() < 32LL * 1024 * 1024);
        }
        QTRY_VERIFY_WITH_TIMEOUT(server.clientsGone(), 10000);
    }

    void gzipInflatedOnce_data() {
        QTest::addColumn<bool>("contentEncoding");
        QTest::addColumn<bool>("gzipFile"); // the body is itself a .gz file
        // Without the header the gzip bytes must be recognised by themselves and still be
        // inflated.
        QTest::newRow("gzip bytes, no Content-Encoding") << false << false;
        QTest::newRow("Content-Encoding gzip") << true << false;
        QTest::newRow("gz file sent with Content-Encoding gzip") << true << true;
    }
    void gzipInflatedOnce() {
        QFETCH(bool, contentEncoding);
        QFETCH(bool, gzipFile);
        QByteArray xml;
        for (int i = 0; i < 20000; ++i)
            xml += "<programme channel=\"c" + QByteArray::number(i) + "\"/>\n";
        FixtureServer server;
        // In the .gz file row the text is compressed here and again by the reply, so exactly one
        // of two layers must come off.
        FixtureReply reply = FixtureReply::text(gzipFile ? FixtureServer::gzipCompress(xml) : xml);
        reply.gzip = true;
        reply.gzipContentEncoding = contentEncoding;
        reply.chunkSize = 4096;
        server.on(QStringLiteral("/guide.xml.gz"), reply);
        ProviderHttpClient client;
        const QByteArray got =
            waitForTask(download(client, server.baseUrl() + QStringLiteral("/guide.xml.gz")));
        // Once inflated, the .gz file sent with Content-Encoding is the file itself.
        QCOMPARE(got, gzipFile ? FixtureServer::gzipCompress(xml) : xml);
    }

    // A body the server declares as deflate is inflated as gzip is, in either form sent
    // under that name (zlib-wrapped or raw), also when it really is gzip; one cut short fails
    // like a plain body shorter than its length.
    void deflateInflated_data() {
        // The value picks the wrapping when deflateInit2 builds the body. The reply says "deflate"
        // in every row, so the client has to find out the real form from the bytes.
        QTest::addColumn<int>("windowBits"); // zlib's: 15 zlib-wrapped, -15 raw, 31 gzip
        QTest::addColumn<bool>("cut");       // the stream's last 8 bytes left out
        for (const auto& [name, bits] :
             {std::pair{"zlib-wrapped", 15}, std::pair{"raw", -15}, std::pair{"gzip", 31}}) {
            QTest::addRow("%s", name) << bits << false;
            QTest::addRow("%s, cut short", name) << bits << true;
        }
    }
    void deflateInflated() {
        QFETCH(int, windowBits);
        QFETCH(bool, cut);
        QByteArray xml;
        for (int i = 0; i < 20000; ++i)
            xml += "<programme channel=\"c" + QByteArray::number(i) + "\"/>\n";
        // The room must hold the whole result, because the single deflate call below has to finish
        // in one go. The extra 64 bytes cover a wrapping larger than the one compressBound counts
        // on.
        QByteArray body(int(compressBound(uLong(xml.size()))) + 64, Qt::Uninitialized);
        z_stream z{};
        QCOMPARE(deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
        z.next_in = reinterpret_cast<Bytef*>(xml.data());
        z.avail_in = uInt(xml.size());
        z.next_out = reinterpret_cast<Bytef*>(body.data());
        z.avail_out = uInt(body.size());
        QCOMPARE(deflate(&z, Z_FINISH), Z_STREAM_END);
        // The 8 bytes weigh differently per form. For gzip they are just the trailer of checksum
        // and length, so all the text could still be inflated; for zlib they are the 4-byte
        // checksum and 4 bytes of data; for raw they are all data.
        body.truncate(qsizetype(z.total_out) - (cut ? 8 : 0));
        deflateEnd(&z);
        FixtureServer server;
        FixtureReply reply = FixtureReply::text(body).header("Content-Encoding", "deflate");
        reply.chunkSize = 4096;
        server.on(QStringLiteral("/guide.xml"), reply);
        ProviderHttpClient client;
        const QString url = server.baseUrl() + QStringLiteral("/guide.xml");
        if (cut)
            QCOMPARE(userError(download(client, url)), kM3uCannotConnect);
        else
            QCOMPARE(waitForTask(download(client, url)), xml);
    }

    void closingAbortsAndRefuses() {
        FixtureServer server;
        FixtureReply stall = FixtureReply::text(QByteArray(5000, 's'));
        // Ten bytes and then silence keep the transfer open, so there is something to abort when
        // the timer fires.
        stall.stallAfter = 10;
        server.on(QStringLiteral("/stall.m3u"), stall);
        ProviderHttpClient client;
        // Fires from the event loop while the download is being waited for, so close() meets a
        // running transfer.
        QTimer::singleShot(200ms, [&] { client.close(); });
        QCOMPARE(userError(download(client, server.baseUrl() + QStringLiteral("/stall.m3u"))),
                 kM3uCannotConnect);
        client.close(); // repeatable
        QCOMPARE(userError(download(client, server.baseUrl() + QStringLiteral("/stall.m3u"))),
                 kM3uCannotConnect);
        // Only the first download reached the server; the one after close() was refused without a
        // request.
        QCOMPARE(server.requests().size(), 1);
    }

    void noCookiesKept() {
        FixtureServer server;
        // Path=/ makes the cookie valid for /next as well, so a client with a cookie store would
        // send it back there.
        server.on(QStringLiteral("/login"),
                  FixtureReply::json("{}").header("Set-Cookie", "session=abc; Path=/"));
        server.on(QStringLiteral("/next"), FixtureReply::json("{}"));
        ProviderHttpClient client;
        waitForTask(apiRequest(client, server.url(QStringLiteral("/login")), 5s));
        waitForTask(apiRequest(client, server.url(QStringLiteral("/next")), 5s));
        QCOMPARE(server.requestsTo(QStringLiteral("/next")).at(0).header("cookie"), QByteArray());
    }

    void clientOfABackgroundWorker() {
        FixtureServer server;
        FixtureReply reply =
            FixtureReply::text(QByteArray("#EXTINF:-1,A\nhttp://a\n").repeated(500));
        reply.chunkSize = 1000;
        server.on(QStringLiteral("/list.m3u"), reply);
        const QString url = server.baseUrl() + QStringLiteral("/list.m3u");
        // The URL is captured by value for the other thread. result() then blocks the test thread,
        // so the download has to run on the event loop that waitForTask provides in the pool
        // thread.
        QFuture<qsizetype> job = WorkerPool::shared().run([url] {
            ProviderHttpClient client; // made and used in the pool thread only
            return waitForTask(download(client, url)).size();
        });
        // One entry is 13 + 9 = 22 bytes, so 500 of them make 11000, sent in 11 pieces.
        QCOMPARE(job.result(), qsizetype(500 * 22));

        QFuture<QString> failing = WorkerPool::shared().run([] {
            ProviderHttpClient client;
            // The exception is caught inside the pool thread and only its text travels back
            // through the future.
            return userError(download(client, QStringLiteral("ftp://x")));
        });
        QCOMPARE(failing.result(), kM3uInvalid);
    }
};

// Gives the tests an application object with an event loop, which sockets and timers need, but no
// display.
QTEST_GUILESS_MAIN(ProviderHttpTest)
#include "tst_provider_http.moc"

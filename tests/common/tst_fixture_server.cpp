// The test fixture server seen from a plain Qt HTTP client.
#include "support/fixture_server.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

using namespace vindrel::test;
using namespace std::chrono_literals;

namespace {

struct Outcome {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    qint64 headMs = -1; // time until the response head arrived
    qint64 totalMs = 0;
    QUrl finalUrl;
    QUrl location; // resolved Location of a redirect
};

Outcome fetch(QNetworkAccessManager& nam, QNetworkRequest request, int giveUpMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    QNetworkReply* reply = nam.get(request);
    Outcome out;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, [&] {
        if (out.headMs < 0 && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            out.headMs = clock.elapsed();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { out.body += reply->readAll(); });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(giveUpMs, &loop, &QEventLoop::quit);
    loop.exec();
    out.body += reply->readAll();
    out.error = reply->error();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.finalUrl = reply->url();
    if (reply->hasRawHeader("Location"))
        out.location = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
    out.totalMs = clock.elapsed();
    delete reply;
    return out;
}

} // namespace

class FixtureServerTest : public QObject {
    Q_OBJECT
  private slots:
    void delayedHead() {
        FixtureServer server;
        FixtureReply reply = FixtureReply::text("late");
        reply.headDelay = 300ms;
        server.on(QStringLiteral("/late"), reply);
        QNetworkAccessManager nam;
        const Outcome out =
            fetch(nam, QNetworkRequest(server.url(QStringLiteral("/late?a=1+2&b=%26"))));
        QCOMPARE(out.error, QNetworkReply::NoError);
        QCOMPARE(out.body, QByteArray("late"));
        QVERIFY2(out.headMs >= 250, qPrintable(QString::number(out.headMs)));

        const QList<RecordedRequest> seen = server.requestsTo(QStringLiteral("/late"));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].method, QByteArray("GET"));
        QCOMPARE(seen[0].rawQuery, QByteArray("a=1+2&b=%26"));
        QCOMPARE(seen[0].queryValue(QStringLiteral("a")), QStringLiteral("1 2"));
        QCOMPARE(seen[0].queryValue(QStringLiteral("b")), QStringLiteral("&"));
        QVERIFY(!seen[0].header("user-agent").isEmpty());
    }

    void redirectChain_data() {
        QTest::addColumn<bool>("absolute");
        QTest::newRow("relative") << false;
        QTest::newRow("absolute") << true;
    }
    void redirectChain() {
        QFETCH(bool, absolute);
        FixtureServer server;
        server.on(QStringLiteral("/end"), FixtureReply::text("arrived"));
        server.addRedirectChain(QStringLiteral("/hop"), 4, QStringLiteral("/end"),
                                absolute ? FixtureServer::RedirectStyle::absolute
                                         : FixtureServer::RedirectStyle::relative);
        // Followed by hand, the way the provider client does it.
        QNetworkAccessManager nam;
        QUrl next = server.url(QStringLiteral("/hop"));
        Outcome out;
        for (int hop = 0; hop < 10; ++hop) {
            QNetworkRequest request(next);
            request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                 QNetworkRequest::ManualRedirectPolicy);
            out = fetch(nam, request);
            if (out.status != 302)
                break;
            next = out.location;
        }
        QCOMPARE(out.error, QNetworkReply::NoError);
        QCOMPARE(out.body, QByteArray("arrived"));
        QCOMPARE(out.finalUrl.path(), QStringLiteral("/end"));
        QCOMPARE(server.requests().size(), 5);
        QCOMPARE(server.requests()[3].path, QStringLiteral("/hop/3"));
    }

    void gzipBody_data() {
        QTest::addColumn<bool>("contentEncoding");
        QTest::newRow("with Content-Encoding") << true;
        QTest::newRow("bare gzip bytes") << false;
    }
    void gzipBody() {
        QFETCH(bool, contentEncoding);
        const QByteArray plain = QByteArray("<tv>").repeated(1000);
        FixtureServer server;
        FixtureReply reply = FixtureReply::text(plain);
        reply.gzip = true;
        reply.gzipContentEncoding = contentEncoding;
        server.on(QStringLiteral("/guide"), reply);
        // A JSON route must never be compressed by the server on its own.
        server.on(QStringLiteral("/plain.json"), FixtureReply::json(plain));
        QNetworkAccessManager nam;
        const Outcome out = fetch(nam, QNetworkRequest(server.url(QStringLiteral("/guide"))));
        QCOMPARE(out.error, QNetworkReply::NoError);
        if (contentEncoding) {
            QCOMPARE(out.body, plain); // the client inflated it
        } else {
            QVERIFY(out.body.startsWith("\x1f\x8b"));
            QCOMPARE(out.body, FixtureServer::gzipCompress(plain));
        }
        QNetworkRequest raw(server.url(QStringLiteral("/plain.json")));
        raw.setRawHeader("Accept-Encoding", "gzip");
        QCOMPARE(fetch(nam, raw).body, plain);
    }

    void tlsWithTrustedCertificate() {
        FixtureServer server(FixtureServer::Tls::on);
        server.on(QStringLiteral("/secure"), FixtureReply::json("{\"ok\":1}"));
        QVERIFY(!server.certificate().isNull());
        QVERIFY(server.certificatePem().startsWith("-----BEGIN CERTIFICATE-----"));
        QNetworkAccessManager nam;

        QNetworkRequest trusted(server.url(QStringLiteral("/secure")));
        trusted.setSslConfiguration(server.trustingSslConfiguration());
        const Outcome out = fetch(nam, trusted);
        QCOMPARE(out.error, QNetworkReply::NoError);
        QCOMPARE(out.status, 200);
        QCOMPARE(out.body, QByteArray("{\"ok\":1}"));

        QNetworkAccessManager fresh;
        QNetworkRequest untrusted(server.url(QStringLiteral("/secure")));
        QCOMPARE(fetch(fresh, untrusted).error, QNetworkReply::SslHandshakeFailedError);
    }

    void stalledBodyEndsWhenServerStops() {
        auto server = std::make_unique<FixtureServer>();
        FixtureReply reply = FixtureReply::text(QByteArray(4096, 'x'));
        reply.stallAfter = 1000;
        server->on(QStringLiteral("/stall"), reply);
        QNetworkAccessManager nam;
        QNetworkReply* r = nam.get(QNetworkRequest(server->url(QStringLiteral("/stall"))));
        QByteArray got;
        connect(r, &QNetworkReply::readyRead, [&] { got += r->readAll(); });
        QTRY_COMPARE(got.size(), 1000);
        QTest::qWait(100);
        QCOMPARE(got.size(), 1000);
        QVERIFY(!r->isFinished());

        QElapsedTimer clock;
        clock.start();
        server.reset(); // stop with a client stuck on the stalled body
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QTRY_VERIFY(r->isFinished());
        // Qt does not always flag a connection closed before Content-Length as an error;
        // the body is short either way (the provider client checks the length itself).
        got += r->readAll();
        QVERIFY(r->error() != QNetworkReply::NoError || got.size() < 4096);
        delete r;
    }

    void abruptCloseMidBody() {
        FixtureServer server;
        FixtureReply reply = FixtureReply::text(QByteArray(4096, 'y'));
        reply.closeAfter = 100;
        reply.chunkSize = 50;
        server.on(QStringLiteral("/cut"), reply);
        QNetworkAccessManager nam;
        const Outcome out = fetch(nam, QNetworkRequest(server.url(QStringLiteral("/cut"))));
        // As above: Qt may or may not flag the early close; the body stops at the cut.
        QCOMPARE(out.body.size(), 100);
    }

    void dynamicHandlerAndChunks() {
        FixtureServer server;
        server.onPrefix(QStringLiteral("/api/"), [](const RecordedRequest& r) {
            FixtureReply reply = FixtureReply::text(r.path.toUtf8() + ' ' + r.body);
            reply.chunked = true;
            reply.chunkSize = 3;
            reply.chunkDelay = 5ms;
            return reply;
        });
        QNetworkAccessManager nam;
        QNetworkRequest post(server.url(QStringLiteral("/api/echo")));
        post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/plain"));
        QNetworkReply* r = nam.post(post, QByteArray("payload"));
        QTRY_VERIFY(r->isFinished());
        QCOMPARE(r->error(), QNetworkReply::NoError);
        QCOMPARE(r->readAll(), QByteArray("/api/echo payload"));
        QCOMPARE(server.requests().at(0).method, QByteArray("POST"));
        QCOMPARE(server.requests().at(0).body, QByteArray("payload"));
        delete r;
        const Outcome missing = fetch(nam, QNetworkRequest(server.url(QStringLiteral("/nope"))));
        QCOMPARE(missing.status, 404);
    }
};

QTEST_GUILESS_MAIN(FixtureServerTest)
#include "tst_fixture_server.moc"

// Support requests and ratings against the maker service over HTTPS on
// 127.0.0.1: what is refused before sending, the body that is sent, the
// service's own failure texts, and a send in flight that ignores new input.
#include "common/translation.h"
#include "shell/settings/support_messages.h"
#include "support/fixture_server.h"

#include <QSignalSpy>
#include <QTest>

using namespace vindrel;
using namespace vindrel::shell;
using test::FixtureReply;
using test::FixtureServer;

// Runs SupportScreenState against a local TLS server and checks both ends: the error, text, rating
// and sending flag of the state, and the requests that the server recorded. A submit is either
// refused at once, with nothing sent, or ends later in the sent signal or an error text, so the
// tests wait on the event loop for those. init() makes a new server and client for each data row,
// and each state only gets a raw pointer to the client, which therefore has to outlive it. The
// expected texts are Spanish because initTestCase() fixes the device language.
class SupportMessagesTest : public QObject {
    Q_OBJECT
    std::unique_ptr<FixtureServer> server_;
    std::unique_ptr<BackendClient> client_;

  private slots:
    void initTestCase() { setDeviceLanguageOverride(QStringLiteral("es")); }
    // The server has to come first, as the client is built from its address and certificate.
    void init() {
        server_ = std::make_unique<FixtureServer>(FixtureServer::Tls::on);
        client_ = std::make_unique<BackendClient>(
            ServiceClientOptions{server_->baseUrl(), {server_->certificate()}});
    }
    // The order matters: the client is closed, objects queued with deleteLater are destroyed by
    // the explicit DeferredDelete delivery, and then the client goes while its server still
    // exists.
    void cleanup() {
        client_->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        client_.reset();
        server_.reset();
    }

    // The error column is compared only in rows with an empty body; rows that are sent leave it
    // empty.
    void submitting_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("rating");
        // The body sent, or empty when the screen refuses before sending.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        const QString tooShort = QStringLiteral("Describe tu consulta con al menos 5 caracteres.");
        const QString noStars = QStringLiteral("Selecciona una valoración de 1 a 5 estrellas.");
        // Eight characters as typed, but "Hola" after trimming: one short of the minimum of 5.
        QTest::newRow("support, 4 characters after trimming")
            << "support"
            << "  Hola  " << 0 << QByteArray() << tooShort;
        QTest::newRow("support, only blanks") << "support"
                                              << "     " << 0 << QByteArray() << tooShort;
        // The smallest message accepted. The body carries the trimmed text, and no rating key for
        // this kind.
        QTest::newRow("support, 5 characters")
            << "support"
            << " Hola! " << 0 << QByteArray("{\"kind\":\"support\",\"message\":\"Hola!\"}")
            << QString();
        // U+FEFF is trimmed like white space, and counts for nothing inside.
        QTest::newRow("support, five byte-order marks")
            << "support" << QString(5, QChar(0xFEFF)) << 0 << QByteArray() << tooShort;
        // QString::trimmed() does not take U+FEFF for white space, so by itself it would stop at
        // the outer marks and leave 8 characters. All four must go to reach "Hola" and the
        // refusal.
        QTest::newRow("support, 4 characters between marks and no-break spaces")
            << "support" << QStringLiteral("\uFEFF\u00A0Hola\u3000\uFEFF") << 0 << QByteArray()
            << tooShort;
        QTest::newRow("support, 5 characters between marks")
            << "support" << QStringLiteral("\uFEFFHola!\u2003") << 0
            << QByteArray("{\"kind\":\"support\",\"message\":\"Hola!\"}") << QString();
        QTest::newRow("support ignores a rating")
            << "support"
            << "No carga la guía" << 4
            << QByteArray("{\"kind\":\"support\",\"message\":\"No carga la guía\"}") << QString();
        // The comment is long enough, so the rating of 0, meaning no stars, is the sole reason for
        // the refusal.
        QTest::newRow("feedback without stars") << "feedback"
                                                << "Me gusta mucho" << 0 << QByteArray() << noStars;
        // An empty comment is no obstacle here: a fixed sentence takes its place, so the message
        // sent is not empty.
        QTest::newRow("feedback, 3 stars, no comment")
            << "feedback"
            << "" << 3
            << QByteArray("{\"kind\":\"feedback\",\"message\":\"Valoración sin "
                          "comentario.\",\"rating\":3}")
            << QString();
        // The minimum of 5 characters holds for support requests; the same length as "Hola" passes
        // as a comment.
        QTest::newRow("feedback, 4-character comment")
            << "feedback"
            << "Bien" << 5
            << QByteArray("{\"kind\":\"feedback\",\"message\":\"Bien\",\"rating\":5}") << QString();
    }
    void submitting() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(int, rating);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        server_->on(kSupportMessagesPath, FixtureReply::json("{}", 201));
        SupportScreenState state;
        state.setClient(client_.get());
        state.setKindName(kind);
        state.setMessage(message);
        state.setRating(rating);
        // Attached before submit(), so that the signal cannot be missed.
        QSignalSpy sent(&state, &SupportScreenState::sent);
        state.submit();
        // A refusal is synchronous: its text is set and sending() is false as soon as submit()
        // returns, without a wait.
        if (body.isEmpty()) {
            QCOMPARE(state.errorText(), error);
            QVERIFY(!state.sending());
            QCOMPARE(server_->requests().size(), 0);
            return;
        }
        QVERIFY(sent.wait());
        QCOMPARE(sent.first().first().toString(),
                 kind == QLatin1String("feedback")
                     ? QStringLiteral("Gracias por compartir tu valoración.")
                     : QStringLiteral("Mensaje enviado al equipo de soporte."));
        const auto requests = server_->requestsTo(kSupportMessagesPath);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        // Compared byte for byte, so the order of the keys and the lack of blanks between them
        // count too.
        QCOMPARE(requests[0].body, body);
        QCOMPARE(requests[0].header("content-type"), QByteArray("application/json"));
        QVERIFY(requests[0].header("authorization").isEmpty());
    }

    // Status 0 is no HTTP status; it tells the test to stop the server so that the connection
    // fails. A message in the service's JSON is shown word for word, while the HTML page, which
    // holds none, gives the general text.
    void failuresKeepTheScreen_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        QTest::newRow("daily limit")
            << 429
            << QByteArray("{\"code\":\"RATE_LIMITED\",\"message\":\"Has alcanzado el límite diario "
                          "de mensajes. Inténtalo más tarde.\"}")
            << QStringLiteral("Has alcanzado el límite diario de mensajes. Inténtalo más tarde.");
        QTest::newRow("server error page") << 500 << QByteArray("<html>oops</html>")
                                           << QStringLiteral("No se pudo completar la operación.");
        QTest::newRow("no service")
            << 0 << QByteArray() << QStringLiteral("No hay conexión. Inténtalo de nuevo.");
    }
    void failuresKeepTheScreen() {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        if (status == 0)
            server_->stop();
        else
            server_->on(kSupportMessagesPath, FixtureReply::json(answer, status));
        SupportScreenState state;
        state.setClient(client_.get());
        state.setKindName(QStringLiteral("feedback"));
        state.setMessage(QStringLiteral("Va genial"));
        state.setRating(4);
        QSignalSpy errors(&state, &SupportScreenState::errorTextChanged);
        QSignalSpy sent(&state, &SupportScreenState::sent);
        state.submit();
        // The failure comes back through the event loop, so the text is polled; by then the
        // sending flag must be down again to allow another try.
        QTRY_COMPARE(state.errorText(), error);
        QVERIFY(!state.sending());
        QCOMPARE(sent.size(), 0);
        // The text and the stars are kept for another try.
        QCOMPARE(state.message(), QStringLiteral("Va genial"));
        QCOMPARE(state.rating(), 4);
    }

    void inputIsIgnoredWhileSending() {
        FixtureReply slow = FixtureReply::json("{}");
        // Holding back the response head for 800 ms keeps the first send in flight while the
        // second rating and submit come in.
        slow.headDelay = std::chrono::milliseconds(800);
        server_->on(kSupportMessagesPath, slow);
        SupportScreenState state;
        state.setClient(client_.get());
        state.setKindName(QStringLiteral("feedback"));
        state.setRating(2);
        QSignalSpy sent(&state, &SupportScreenState::sent);
        state.submit();
        QVERIFY(state.sending());
        // Both calls must have no effect: the rating stays 2, and one request reaches the server
        // instead of two.
        state.setRating(5);
        state.submit();
        QCOMPARE(state.rating(), 2);
        QVERIFY(sent.wait());
        QCOMPARE(server_->requestsTo(kSupportMessagesPath).size(), 1);
    }

    // A refusal goes once the user has mended what it asks for; a send failure
    // stays until the next attempt.
    void refusalClearsWhenMended() {
        // No kind is set here, yet the support refusal appears, so support is the kind a new state
        // starts with.
        SupportScreenState state;
        state.setClient(client_.get());
        state.setMessage(QStringLiteral("Hola"));
        state.submit();
        QCOMPARE(state.errorText(),
                 QStringLiteral("Describe tu consulta con al menos 5 caracteres."));
        // This trims back to "Hola", still 4 characters, so the refusal has to stay; the "!" below
        // makes it 5 and clears it.
        state.setMessage(QStringLiteral("Hola\uFEFF "));
        QVERIFY(!state.errorText().isEmpty());
        state.setMessage(QStringLiteral("Hola!"));
        QCOMPARE(state.errorText(), QString());

        SupportScreenState rating;
        rating.setClient(client_.get());
        rating.setKindName(QStringLiteral("feedback"));
        rating.submit();
        QCOMPARE(rating.errorText(),
                 QStringLiteral("Selecciona una valoración de 1 a 5 estrellas."));
        // A long comment does not mend missing stars: the refusal clears only when its own cause
        // is gone.
        rating.setMessage(QStringLiteral("Un comentario largo"));
        QVERIFY(!rating.errorText().isEmpty());
        rating.setRating(4);
        QCOMPARE(rating.errorText(), QString());
    }

    // Text beyond the limit is cut, not refused: 3200 letters leave 3000. No client is set because
    // nothing is submitted.
    void messageStopsAtTheLimit() {
        SupportScreenState state;
        state.setMessage(QString(3200, u'a'));
        QCOMPARE(state.message().size(), 3000);
        QCOMPARE(state.counterText(), QStringLiteral("3000/3000"));
    }

    // The counter and the limit count characters: an emoji (two UTF-16 units)
    // is one, and the cut never splits it.
    void emojiCountsAsOneCharacter() {
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // U+1F600
        QCOMPARE(emoji.size(), 2);
        SupportScreenState state;
        state.setMessage(QStringLiteral("Hola ") + emoji);
        // Five characters in "Hola " plus one emoji make 6, although the string holds 7 UTF-16
        // units.
        QCOMPARE(state.counterText(), QStringLiteral("6/3000"));
        QString many;
        for (int i = 0; i < 3001; ++i)
            many += emoji;
        // 3001 emoji are 6002 units. The cut leaves 3000 characters, which are 6000 units, so a
        // limit counted in units would stop at half of that.
        state.setMessage(many);
        QCOMPARE(state.counterText(), QStringLiteral("3000/3000"));
        QCOMPARE(state.message().size(), 6000);
        // 2999 letters and two emoji are 3001 characters. The first emoji is the 3000th and stays
        // whole, both units of it; the second is dropped.
        state.setMessage(QString(2999, u'a') + emoji + emoji);
        QCOMPARE(state.message(), QString(2999, u'a') + emoji);
    }
};

QTEST_GUILESS_MAIN(SupportMessagesTest)
#include "tst_support_messages.moc"
